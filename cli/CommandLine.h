// The arguments of quillmere-collect, read into the choices they make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class OutputLevel { normal, verbose, quiet };

struct CollectOptions {
    std::string target;  // as given; made absolute later
    std::string result;
    bool once = false;
    bool hasSince = false;
    int64_t since = 0;  // nanoseconds since 1970
    // --poll: -1 polls the parts the kernel cannot see, 0 nothing, more
    // the whole tree at that interval.
    int pollSeconds = -1;
    bool hasPoll = false;
    // --exclude, in the order given; each can match something.
    std::vector<std::string> excludes;
    // --state: where the watch keeps what a restart needs; empty for none.
    std::string stateFile;
    OutputLevel output = OutputLevel::normal;
    bool json = false;  // --json: JSON lines on standard output
    bool help = false;
    bool version = false;
};

struct ParsedCommandLine {
    CollectOptions options;
    std::string error;  // empty when the arguments were understood
};

// Reads the arguments after the program's name. now is the moment a time of
// day alone in --since refers to.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, int64_t now);

// The text of --help.
std::string HelpText();
