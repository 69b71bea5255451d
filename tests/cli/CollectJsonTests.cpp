// --json as a script reads it: every line of standard output one JSON
// object, parsed line by line; the events of a real watch and of --once on
// real trees, errors on both outputs, names that are not UTF-8 carried to
// the byte, and the report's events for what a real tree cannot be made to
// give on demand (memory, a refusal, files that cannot be read).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "CollectProcess.h"
#include "CollectTrees.h"
#include "CollectWatch.h"
#include "JsonLines.h"
#include "Nanoseconds.h"
#include "TempTree.h"

namespace {

using fixture::CollectProcess;
using fixture::CollectRun;
using fixture::ProcessSetup;
using fixture::RunCollect;
using fixture::TempTree;
using nlohmann::json;
using std::chrono::milliseconds;

// Every line of text as a JSON object; a line that is not one fails.
std::vector<json> Objects(const std::string& text) {
    std::vector<json> objects;
    for (const std::string& line : fixture::Lines(text)) {
        json object = json::parse(line, nullptr, false);
        EXPECT_TRUE(object.is_object()) << "not a JSON object: " << line;
        if (object.is_object()) objects.push_back(std::move(object));
    }
    return objects;
}

std::vector<json> EventsOf(const std::vector<json>& objects, const char* event) {
    std::vector<json> found;
    for (const json& o : objects)
        if (o.value("event", "") == event) found.push_back(o);
    return found;
}

std::string Base64Decoded(const std::string& text) {
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        buffer = buffer << 6 | static_cast<unsigned>(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return bytes;
}

// RFC 3339, local, to the nanosecond.
const std::regex kTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{9}[+-]\d\d:\d\d)");

struct Directories {
    explicit Directories(TempTree& tree) : target(tree.Path("tree")), result(tree.Path("collected")) {
        fixture::MakeDir(target);
        fixture::MakeDir(result);
    }
    std::string target, result;
};

TEST(Json, AWatchTellsItsArmEachCopyEachFileNotKeptEachPassAndItsStop) {
    TempTree tree;
    Directories dirs(tree);
    CollectProcess collect({"--json", dirs.target, dirs.result});
    ASSERT_TRUE(collect.WaitForLine("\"event\":\"watching\"")) << collect.Out() << collect.Err();
    ASSERT_TRUE(collect.WaitUntilIdle());
    // Made beside the tree and moved in whole, so that one pass finds all.
    const std::string batch = tree.Path("batch");
    for (const char* d : {"", "/old", "/new"}) fixture::MakeDir(batch + d);
    const int64_t now = fixture::Now();
    fixture::WriteFileAt(batch + "/old/note.txt", "older", now + 1);
    fixture::WriteFileAt(batch + "/new/note.txt", "the newer", now + 2);
    fixture::WriteFileAt(batch + "/a.bin", "abc", now + 1);
    ASSERT_EQ(rename(batch.c_str(), (dirs.target + "/batch").c_str()), 0);
    ASSERT_TRUE(collect.WaitForLine("\"event\":\"pass\"")) << collect.Out() << collect.Err();
    ASSERT_TRUE(collect.WaitUntilIdle());
    collect.Signal(SIGTERM);
    EXPECT_EQ(collect.WaitForExit(), 0);
    EXPECT_EQ(collect.Err(), "");

    const std::vector<json> objects = Objects(collect.Out());
    ASSERT_GE(objects.size(), 4u) << collect.Out();
    const json& watching = objects.front();
    EXPECT_EQ(watching["event"], "watching");
    EXPECT_EQ(watching["target"], dirs.target);
    EXPECT_EQ(watching["result"], dirs.result);
    EXPECT_TRUE(std::regex_match(watching["since"].get<std::string>(), kTime)) << watching;
    EXPECT_EQ(objects.back()["event"], "stopped");

    // Each copy once, with its bare name, its source and its size; the older
    // note not kept, for the newer.
    std::vector<std::string> copied;
    uint64_t bytes = 0;
    for (const json& c : EventsOf(objects, "copied")) {
        copied.push_back(c["name"]);
        bytes += c["bytes"].get<uint64_t>();
        EXPECT_EQ(fixture::ReadFile(dirs.result + "/" + c["name"].get<std::string>()).size(),
                  c["bytes"].get<uint64_t>());
        EXPECT_EQ(c["source"].get<std::string>().rfind(dirs.target + "/batch/", 0), 0u) << c;
    }
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"a.bin", "note.txt"})) << collect.Out();
    EXPECT_EQ(fixture::ReadFile(dirs.result + "/note.txt"), "the newer");
    const std::vector<json> notKept = EventsOf(objects, "not-kept");
    ASSERT_EQ(notKept.size(), 1u) << collect.Out();
    EXPECT_EQ(notKept[0], (json{{"event", "not-kept"},
                                {"name", "note.txt"},
                                {"source", dirs.target + "/batch/old/note.txt"},
                                {"kept", dirs.target + "/batch/new/note.txt"}}));

    // The passes' figures add up to the copies and to the totals.
    int passCopies = 0, passes = 0, passNotCollected = 0;
    uint64_t passBytes = 0;
    for (const json& p : EventsOf(objects, "pass")) {
        ++passes;
        passCopies += p["copied"].get<int>();
        passBytes += p["bytes"].get<uint64_t>();
        passNotCollected += p["not_collected"].get<int>();
        EXPECT_TRUE(std::regex_match(p["time"].get<std::string>(), kTime)) << p;
        EXPECT_EQ(p["stopped"], false);
        EXPECT_EQ(p["errors"], 0);
    }
    EXPECT_GE(passes, 1);
    EXPECT_EQ(passCopies, 2);
    EXPECT_EQ(passBytes, bytes);
    const json& stopped = objects.back();
    EXPECT_EQ(stopped["copied"], 2);
    EXPECT_EQ(stopped["bytes"], bytes);
    EXPECT_GE(stopped["passes"].get<int>(), passes);
    EXPECT_EQ(passNotCollected, 1);
    EXPECT_EQ(stopped["not_collected"], 1);
}

// A name of bytes that are not UTF-8 keeps its bytes in "_base64" beside
// the readable text; a UTF-8 name has no such field.
TEST(Json, NamesThatAreNotUtf8AreCarriedToTheByte) {
    TempTree tree;
    Directories dirs(tree);
    const std::string latin1 = "caf\xe9 \xff.txt", japanese = "日本語.txt";
    const int64_t t = fixture::Now() - 10;
    fixture::WriteFileAt(dirs.target + "/" + latin1, "latin-1", t);
    fixture::WriteFileAt(dirs.target + "/" + japanese, "utf-8", t);
    const CollectRun run = RunCollect({"--once", "--json", "--since=@" + std::to_string(t), dirs.target, dirs.result});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> objects = Objects(run.out);
    ASSERT_EQ(objects.size(), 4u) << run.out;
    EXPECT_EQ(objects[0]["event"], "watching");
    EXPECT_EQ(objects[3]["event"], "pass");
    EXPECT_EQ(objects[3]["copied"], 2);
    bool sawLatin1 = false, sawJapanese = false;
    for (const json& c : EventsOf(objects, "copied")) {
        if (c["bytes"] == 7) {
            sawLatin1 = true;
            EXPECT_EQ(c["name"], "caf\xef\xbf\xbd \xef\xbf\xbd.txt");
            EXPECT_EQ(c["name_base64"], "Y2Fm6SD/LnR4dA==");
            EXPECT_EQ(Base64Decoded(c["name_base64"]), latin1);
            EXPECT_EQ(Base64Decoded(c["source_base64"]), dirs.target + "/" + latin1);
        } else {
            sawJapanese = true;
            EXPECT_EQ(c["name"], japanese);
            EXPECT_FALSE(c.contains("name_base64"));
            EXPECT_FALSE(c.contains("source_base64"));
        }
    }
    EXPECT_TRUE(sawLatin1 && sawJapanese) << run.out;
    EXPECT_EQ(fixture::ReadFile(dirs.result + "/" + latin1), "latin-1");
    // The lines themselves are UTF-8 throughout.
    EXPECT_FALSE(json::parse(fixture::Lines(run.out)[1], nullptr, false).is_discarded());
}

// A copy that cannot be written is an error event on standard output, with
// its kind, path and errno, and the same line a person reads on standard
// error; --quiet keeps the errors and nothing else.
TEST(Json, ACopyErrorIsAnEventAndStillALineOnStandardError) {
    TempTree tree;
    Directories dirs(tree);
    const int64_t t = fixture::Now() - 10;
    fixture::WriteFileAt(dirs.target + "/f.txt", "f", t);
    chmod(dirs.target.c_str(), 0755);
    chmod(tree.Root().c_str(), 0755);
    ProcessSetup setup;
    setup.unprivileged = true;
    setup.program = fixture::CopyOfTheCommand(tree.Root());
    // RESULT belongs to root: nobody cannot write into it.
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--quiet"}}) {
        std::vector<std::string> args = {"--once", "--json", "--since=@" + std::to_string(t)};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(dirs.target);
        args.push_back(dirs.result);
        const CollectRun run = RunCollect(args, setup);
        EXPECT_EQ(run.status, 1) << run.err;
        const std::vector<json> errors = EventsOf(Objects(run.out), "error");
        ASSERT_EQ(errors.size(), 1u) << run.out;
        EXPECT_EQ(errors[0]["kind"], "file");
        EXPECT_EQ(errors[0]["errno"], "EACCES");
        EXPECT_NE(errors[0]["path"].get<std::string>().find("f.txt"), std::string::npos) << errors[0];
        EXPECT_EQ(run.err, "quillmere-collect: " + errors[0]["reason"].get<std::string>() + "\n");
        EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
        if (options.empty()) {
            const std::vector<json> passes = EventsOf(Objects(run.out), "pass");
            ASSERT_EQ(passes.size(), 1u) << run.out;
            EXPECT_EQ(passes[0]["copied"], 0);
            EXPECT_EQ(passes[0]["errors"], 1);
        } else {
            EXPECT_EQ(Objects(run.out).size(), 1u) << "--quiet: the error alone\n" << run.out;
        }
    }
}

// The events of what a real tree cannot be made to give on demand, told by
// a stand-in for the collector's pass.
class StandInWatch : public CollectWatch {
public:
    using CollectWatch::CollectWatch;
    PassOutcome outcome;
    PassOutcome RunPass(const PassRequest&, PassProgress*) override { return outcome; }
};

class JsonReport : public testing::Test {
protected:
    JsonReport() {
        if (pipe2(m_out, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(m_err, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("pipe2");
    }
    ~JsonReport() override {
        for (int fd : {m_out[0], m_out[1], m_err[0], m_err[1]}) close(fd);
    }
    static std::string Take(int fd) {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
        return text;
    }
    // The JSON lines and the standard error of one pass with outcome.
    std::pair<std::vector<json>, std::string> PassWith(const PassOutcome& outcome,
                                                       OutputLevel level = OutputLevel::normal) {
        StopSignals stop;
        Output out(m_out[1]), err(m_err[1]);
        PassReport report(level, stop, out, err, -1);
        report.SetDirectories("/srv/data", "/srv/out");
        report.SayJson(true);
        StandInWatch watch(0, stop, report);
        watch.outcome = outcome;
        watch.RunPassNow();
        return {Objects(Take(m_out[0])), Take(m_err[0])};
    }
    int m_out[2];
    int m_err[2];
};

TEST_F(JsonReport, UnreadableFilesMemoryAndRefusalsAreErrorEventsOfTheirKind) {
    PassOutcome unreadable;
    unreadable.notKept = 1;
    unreadable.unreadable = {{PassError::file, EACCES, "/srv/data/locked.txt", false},
                             {PassError::file, EACCES, "/srv/data/said-before.txt", true}};
    PassOutcome memory;
    memory.ending = PassOutcome::failed;
    memory.errors = {{PassError::file, EIO, "/srv/data/bad.bin", false}, {PassError::memory, 0, "", false}};
    PassOutcome refused;
    refused.ending = PassOutcome::resultRefused;
    PassOutcome quiet;  // a pass that told nothing says nothing

    auto [events, err] = PassWith(unreadable);
    ASSERT_EQ(events.size(), 2u) << err;
    EXPECT_EQ(events[0]["kind"], "unreadable");
    EXPECT_EQ(events[0]["path"], "/srv/data/locked.txt");
    EXPECT_EQ(events[0]["errno"], "EACCES");
    EXPECT_EQ(events[1]["event"], "pass");
    // The file a newer one keeps out and the unreadable file told now; the
    // one told before is neither counted again nor told again.
    EXPECT_EQ(events[1]["not_collected"], 2);
    EXPECT_EQ(events[1]["errors"], 1);

    std::tie(events, err) = PassWith(memory);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], (json{{"event", "error"},
                               {"kind", "file"},
                               {"path", "/srv/data/bad.bin"},
                               {"reason",
                                "The hardware reported an I/O error while accessing '/srv/data/bad.bin' "
                                "(Input/output error)."},
                               {"errno", "EIO"}}));
    EXPECT_EQ(events[1]["kind"], "memory");
    EXPECT_TRUE(events[1]["path"].is_null());
    EXPECT_EQ(events[1]["errno"], "ENOMEM");
    EXPECT_EQ(events[2]["event"], "pass");
    EXPECT_EQ(err, "quillmere-collect: " + events[0]["reason"].get<std::string>() +
                       "\nquillmere-collect: " + events[1]["reason"].get<std::string>() + "\n");

    std::tie(events, err) = PassWith(refused);
    ASSERT_EQ(events.size(), 1u) << "a refused pass scanned nothing: no pass event";
    EXPECT_EQ(events[0]["kind"], "refused");
    EXPECT_EQ(events[0]["path"], "/srv/out");
    EXPECT_FALSE(events[0].contains("errno"));

    std::tie(events, err) = PassWith(quiet);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(err, "");
    std::tie(events, err) = PassWith(memory, OutputLevel::quiet);
    ASSERT_EQ(events.size(), 2u) << "--quiet: the errors alone";
    EXPECT_EQ(events[1]["kind"], "memory");
}

TEST(JsonLines, TimesAreLocalToTheNanosecondWithTheirOffset) {
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    EXPECT_EQ(Rfc3339LocalTime(1797381000 * kSecond + 5), "2026-12-16T09:30:00.000000005+09:00");
    EXPECT_EQ(Rfc3339LocalTime(-1), "1970-01-01T08:59:59.999999999+09:00");
    setenv("TZ", "America/St_Johns", 1);
    tzset();
    EXPECT_EQ(Rfc3339LocalTime(1797381000 * kSecond), "2026-12-15T21:00:00.000000000-03:30");
    unsetenv("TZ");
    tzset();
}

}  // namespace
