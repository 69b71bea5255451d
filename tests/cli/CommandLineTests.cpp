// The arguments of quillmere-collect and the choices they make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "Nanoseconds.h"

namespace {

using Args = std::vector<std::string>;

// Passes a fixed moment as the current time, so that no result depends on when the tests run.
ParsedCommandLine Parse(const Args& args) { return ParseCommandLine(args, 1797381000 * kSecond); }

TEST(CommandLine, TakesTheTwoDirectoriesAndTheOptionsInAnyOrder) {
    // Options stand before, between and after the names: the first word that is neither an option
    // nor an option's value becomes the target, the second the result.
    ParsedCommandLine p = Parse({"--once", "src", "--since=@100", "out", "-v"});
    // An assertion that ends the test here, since the options of a refused command line would say
    // nothing.
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.target, "src");
    EXPECT_EQ(p.options.result, "out");
    EXPECT_TRUE(p.options.once);
    EXPECT_TRUE(p.options.hasSince);
    EXPECT_EQ(p.options.since, 100 * kSecond);
    EXPECT_EQ(p.options.output, OutputLevel::verbose);

    // The value may also be the next word. '@-7' is seven seconds before 1970, so a negative time
    // is valid and hasSince, not the sign, tells whether one was given.
    p = Parse({"--since", "@-7", "-q", "src", "out"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.since, -7 * kSecond);
    EXPECT_EQ(p.options.output, OutputLevel::quiet);
    EXPECT_FALSE(p.options.once);

    p = Parse({"src", "out"});
    ASSERT_EQ(p.error, "");
    EXPECT_FALSE(p.options.hasSince);
    EXPECT_EQ(p.options.output, OutputLevel::normal);
}

TEST(CommandLine, PollTakesWholeSecondsInBothFormsAndDefaultsToTheDetectedParts) {
    // -1 stands for no --poll at all. It has to differ from 0, which a user may ask for.
    EXPECT_EQ(Parse({"src", "out"}).options.pollSeconds, -1);
    // Leading zeros are accepted, and 2147483647 is the largest value a 32-bit int holds; one more
    // is refused among the wrong arguments below.
    const struct {
        Args args;
        int seconds;
    } cases[] = {
        {{"--poll", "5", "src", "out"}, 5},
        {{"--poll=5", "src", "out"}, 5},
        {{"src", "--poll", "0", "out"}, 0},
        {{"--poll=007", "src", "out"}, 7},
        {{"--poll", "2147483647", "src", "out"}, 2147483647},
    };
    for (const auto& c : cases) {
        ParsedCommandLine p = Parse(c.args);
        ASSERT_EQ(p.error, "") << c.args[0];
        EXPECT_EQ(p.options.pollSeconds, c.seconds) << c.args[0];
        EXPECT_EQ(p.options.target, "src");
        EXPECT_EQ(p.options.result, "out");
    }
}

TEST(CommandLine, AfterADoubleDashEverythingIsADirectory) {
    // The '--' itself is dropped. Without it '--once' would set the option and leave RESULT
    // missing.
    ParsedCommandLine p = Parse({"--", "-src", "--once"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.target, "-src");
    EXPECT_EQ(p.options.result, "--once");
    EXPECT_FALSE(p.options.once);
    // A lone dash is a name, too.
    EXPECT_EQ(Parse({"-", "out"}).options.target, "-");
}

TEST(CommandLine, HelpAndVersionNeedNoDirectories) {
    EXPECT_TRUE(Parse({"--help"}).options.help);
    // Three names would otherwise be one too many, yet the request for help is still recognised.
    EXPECT_TRUE(Parse({"-h", "one", "two", "three"}).options.help);
    EXPECT_TRUE(Parse({"--version"}).options.version);
    // Short options can share one dash, so V has to be found behind q.
    EXPECT_TRUE(Parse({"-qV"}).options.version);
    EXPECT_EQ(Parse({"-V"}).error, "");
}

struct WrongCase {
    Args args;
    const char* reason;  // part of the message
};

class WrongArguments : public testing::TestWithParam<WrongCase> {};

TEST_P(WrongArguments, AreNamedInTheError) {
    ParsedCommandLine p = Parse(GetParam().args);
    // An accepted command line leaves the error empty, where no reason can be found, so wrongly
    // accepting a case fails here as well.
    EXPECT_NE(p.error.find(GetParam().reason), std::string::npos) << p.error;
}

// In '-vx' the valid v is passed over and just '-x' is named. 2147483648 is one above the largest
// int and the twenty nines exceed even 64 bits, so neither may wrap round to a usable number. The
// last case is a single character of three UTF-8 bytes, which the message must name whole and not
// by its first byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongArguments,
    testing::Values(WrongCase{{}, "Missing TARGET and RESULT"}, WrongCase{{"src"}, "Missing RESULT"},
                    WrongCase{{"src", "out", "more"}, "Unexpected argument 'more'"},
                    WrongCase{{"--onse", "src", "out"}, "Unknown option '--onse'"},
                    WrongCase{{"-x", "src", "out"}, "Unknown option '-x'"},
                    WrongCase{{"-vx", "src", "out"}, "Unknown option '-x'"},
                    WrongCase{{"--once=yes", "src", "out"}, "'--once' takes no value"},
                    WrongCase{{"src", "out", "--since"}, "'--since' needs a time"},
                    WrongCase{{"--since", "noon", "src", "out"}, "Invalid time 'noon'"},
                    WrongCase{{"--since=2026-02-30", "src", "out"}, "no such date"},
                    WrongCase{{"-v", "--quiet", "src", "out"}, "cannot be used together"},
                    WrongCase{{"", "out"}, "cannot be empty"},
                    WrongCase{{"src", "out", "--poll"}, "'--poll' needs a number of seconds"},
                    WrongCase{{"--poll=-1", "src", "out"}, "Invalid interval '-1' for --poll"},
                    WrongCase{{"--poll", "1.5", "src", "out"}, "Invalid interval '1.5'"},
                    WrongCase{{"--poll=", "src", "out"}, "Invalid interval '' for --poll"},
                    WrongCase{{"--poll", "5s", "src", "out"}, "Invalid interval '5s'"},
                    WrongCase{{"--poll", "2147483648", "src", "out"}, "too long"},
                    WrongCase{{"--poll", "99999999999999999999", "src", "out"}, "too long"},
                    WrongCase{{"--once", "--poll", "1", "src", "out"}, "--poll cannot be used with --once"},
                    WrongCase{{"-\xe7\x9b\xa3", "src", "out"}, "Unknown option '-\xe7\x9b\xa3'"}));

}  // namespace
