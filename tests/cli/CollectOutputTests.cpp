// quillmere-collect's output as its own process sees it: a FIFO nobody
// reads, a full disk, a pipe or a terminal whose other end is gone, a
// descriptor it was started without, and names and arguments that carry
// bytes a terminal would obey.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CollectProcess.h"
#include "CollectTrees.h"
#include "TempTree.h"

namespace {

using fixture::CollectProcess;
using fixture::CollectRun;
using fixture::ProcessSetup;
using fixture::RunCollect;
using fixture::TempTree;
using std::chrono::milliseconds;

// A descriptor closed when the test is done with it.
class Descriptor {
public:
    // A negative number stands for "holds nothing", so a default object owns no descriptor.
    // Copying is deleted because two owners would close the same number twice, and the second
    // close could hit an unrelated file opened since.
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    // Takes ownership of fd. The old descriptor is closed first, so fd must not be the one already
    // held.
    void Reset(int fd) {
        Close();
        m_fd = fd;
    }
    // Setting the number back to -1 lets Close run again, as it does from the destructor, without
    // closing anything twice.
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// A FIFO with a reader that reads nothing until told, filled to the brim
// before the command writes into it.
class FullFifo {
public:
    // The order of the opens matters: a blocking open for writing waits for a reader, so the
    // reader comes first, and with O_NONBLOCK it needs no writer to open. The filler is an open of
    // its own because O_NONBLOCK belongs to the open file description: set on m_writer, it would
    // make the command's write fail with EAGAIN instead of blocking.
    explicit FullFifo(const std::string& path) {
        if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
        m_reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_writer = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        const int filler = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_reader < 0 || m_writer < 0 || filler < 0) throw std::runtime_error("open " + path);
        // A nonblocking write of at most PIPE_BUF bytes, 4096 on Linux, goes in whole or not at
        // all. The loop thus ends when no further page fits, and m_filler is the exact count of
        // bytes before the command's own. With a pipe capacity of 65536 that is 16 pages.
        const std::string page(4096, 'x');
        ssize_t n;
        while ((n = write(filler, page.data(), page.size())) > 0) m_filler += static_cast<size_t>(n);
        close(filler);
    }
    ~FullFifo() {
        close(m_reader);
        close(m_writer);
    }
    FullFifo(const FullFifo&) = delete;
    FullFifo& operator=(const FullFifo&) = delete;

    // The end the command writes to.
    int WriteEnd() const { return m_writer; }
    // What has come through since the filler, read now without waiting.
    std::string ReadAfterFiller() {
        // The nonblocking reader stops with an error once the FIFO is empty. It gets no end of
        // file in between, since m_writer stays open as long as this object lives.
        char buffer[65536];
        ssize_t n;
        while ((n = read(m_reader, buffer, sizeof buffer)) > 0) m_read.append(buffer, static_cast<size_t>(n));
        // Returns everything since the filler, not just what is new in this call, because m_read
        // keeps growing. With 65536 bytes of filler and 65600 read so far, the result is the last
        // 64 bytes; while filler is still coming out it is empty.
        return m_read.size() > m_filler ? m_read.substr(m_filler) : std::string();
    }

private:
    int m_reader = -1;
    int m_writer = -1;
    size_t m_filler = 0;
    // Everything read so far, filler included; m_filler is the offset at which the command's
    // output begins in it.
    std::string m_read;
};

enum class Blocked { standardOutput, standardError };

struct BlockedCase {
    const char* name;
    Blocked stream;
    int signalNumber;
};

class BlockedOutput : public testing::TestWithParam<BlockedCase> {};

// The stream under test is the full FIFO, so the command's first write to it hangs. The signal has
// to get it out of that write, and the exit status is still 0, as for a watch stopped in the
// ordinary way.
TEST_P(BlockedOutput, AStopSignalEndsTheCommandAtOnceWithNoLineCut) {
    TempTree tree;
    const std::string target = tree.Path("src");
    fixture::MakeDir(target);
    // The file is dated one second after the --since bound, so it counts as changed. Both times
    // lie well in the past, away from the moment the command starts.
    const int64_t t = fixture::Now() - 100;
    fixture::WriteFileAt(target + "/one.txt", "one", t + 1);
    FullFifo fifo(tree.Path("fifo"));

    // On standard output the line that the watch is armed blocks; on
    // standard error the notice that the result does not exist yet.
    ProcessSetup setup;
    std::string result = tree.Path("out");
    if (GetParam().stream == Blocked::standardOutput) {
        fixture::MakeDir(result);
        setup.stdoutFd = fifo.WriteEnd();
    } else {
        result = tree.Path("not-yet");
        setup.stderrFd = fifo.WriteEnd();
    }
    CollectProcess collect({"--since=@" + std::to_string(t), target, result}, setup);
    // The signal may be sent only once the write is really blocked. Sent earlier, it could end the
    // command before it wrote anything, and the test would pass without having tried the case.
    ASSERT_TRUE(collect.WaitUntilBlockedWriting()) << collect.Err();

    const auto signalled = std::chrono::steady_clock::now();
    collect.Signal(GetParam().signalNumber);
    // The wait allows five seconds although one is the limit, so a command that ends late, say
    // after two seconds, fails on the measured time below and not as one that never ended.
    EXPECT_EQ(collect.WaitForExit(std::chrono::seconds(5)), 0) << "the blocked write held the command";
    const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - signalled);
    EXPECT_LT(took.count(), 1000);
    // Nothing reached the FIFO after it was full, so no part of a line.
    EXPECT_EQ(fifo.ReadAfterFiller(), "");
}

// The name field becomes the end of the test's name, so it must be unique within the suite and
// made of characters googletest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, BlockedOutput,
                         testing::Values(BlockedCase{"StdoutSIGTERM", Blocked::standardOutput, SIGTERM},
                                         BlockedCase{"StdoutSIGINT", Blocked::standardOutput, SIGINT},
                                         BlockedCase{"StdoutSIGHUP", Blocked::standardOutput, SIGHUP},
                                         BlockedCase{"StderrSIGTERM", Blocked::standardError, SIGTERM}),
                         [](const testing::TestParamInfo<BlockedCase>& info) { return std::string(info.param.name); });

TEST(SlowReader, GetsEveryLineWholeAlsoOneLongerThanAPipeTakesAtOnce) {
    TempTree tree;
    const std::string target = tree.Path("src"), result = tree.Path("out");
    fixture::MakeDir(target);
    fixture::MakeDir(result);
    const int64_t t = fixture::Now() - 100;
    // A path of control characters: each byte is printed as four, so its
    // line is three times longer than PIPE_BUF.
    std::string deep = target;
    // Each name stays below the 255 bytes a file name may have, and the twelve levels add 12 * 251
    // = 3012 bytes, which leaves room for the rest of the path within PATH_MAX. Printed, they take
    // 12 * (1 + 250 * 4) = 12012 bytes, against a PIPE_BUF of 4096.
    for (int level = 0; level < 12; ++level) {
        deep += "/" + std::string(250, '\x01');
        fixture::MakeDir(deep);
    }
    fixture::WriteFileAt(deep + "/deep.txt", "deep", t + 1);
    // These 40 files and deep.txt make the 41 that the pass line and the count of verbose lines
    // must show.
    for (int i = 0; i < 40; ++i) fixture::WriteFileAt(target + "/f" + std::to_string(i), "f", t + 1);
    FullFifo fifo(tree.Path("fifo"));
    ProcessSetup setup;
    setup.stdoutFd = fifo.WriteEnd();

    CollectProcess collect({"-v", "--since=@" + std::to_string(t), target, result}, setup);
    ASSERT_TRUE(collect.WaitUntilBlockedWriting()) << collect.Err();
    // Read only now, until the pass line has come.
    std::string out;
    // Each check drains the FIFO and so makes room for the blocked command to go on. The out
    // string is replaced by the whole output up to then, so a line that arrives in pieces is found
    // once it is complete.
    ASSERT_TRUE(
        fixture::WaitUntil([&] { return (out = fifo.ReadAfterFiller()).find(" copied 41 files") != std::string::npos; },
                           [&] { collect.ReadOutput(milliseconds(20)); }))
        << out.size();
    // What the command prints on being stopped is not in out, which was filled before the signal.
    // The checks below therefore meet no totals line.
    collect.Signal(SIGTERM);
    EXPECT_EQ(collect.WaitForExit(), 0) << collect.Err();

    std::string escapedDeep = target;
    for (int level = 0; level < 12; ++level) {
        escapedDeep += "/";
        for (int i = 0; i < 250; ++i) escapedDeep += "\\x01";
    }
    std::vector<std::string> lines = fixture::Lines(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(fixture::IsWatchingLine(lines[0], target, result)) << lines[0];
    // The line that the watch is armed comes first and is checked by itself; the loop then has to
    // tell just two kinds of line apart.
    lines.erase(lines.begin());
    int verbose = 0;
    for (const std::string& line : lines) {
        // A verbose line is known by its beginning, two spaces included, since a pass line also
        // contains " copied ". That beginning is nine characters long, as is the ending " (1
        // byte)", so size() - 9 below cannot wrap around.
        if (line.rfind("  copied ", 0) == 0) {
            ++verbose;
            if (line.find("deep.txt") != std::string::npos)
                EXPECT_EQ(line, "  copied " + escapedDeep + "/deep.txt (4 bytes)");
            else
                EXPECT_EQ(line.substr(line.size() - 9), " (1 byte)") << line.substr(0, 200);
        } else {
            EXPECT_TRUE(fixture::IsPassLine(line)) << line.substr(0, 200);
        }
    }
    EXPECT_EQ(verbose, 41);
    // A final newline shows that the last line was not cut either.
    EXPECT_EQ(out.back(), '\n');
}

// Where standard output goes in a write error case.
enum class Sink { fullDisk, pipeWithoutReader, terminalWithoutMaster };

struct WriteErrorCase {
    const char* name;
    std::vector<std::string> args;  // "@T", "@R" and "@S" stand for target, result and --since=@t
    Sink sink;
    // An ignored signal stays ignored across exec, so the command's write then fails with EPIPE
    // and it can report the error. At the default, SIGPIPE kills it before it can say anything.
    bool sigpipeIgnored;
    // Death by a signal is given as 128 plus its number: SIGPIPE is 13 on Linux, which makes 141.
    int status;
    const char* message;  // on standard error; "" for none
};

class WriteErrors : public testing::TestWithParam<WriteErrorCase> {};

TEST_P(WriteErrors, EndTheCommandWithAMessageAndStatusOne) {
    TempTree tree;
    const std::string target = tree.Path("src"), result = tree.Path("out");
    fixture::MakeDir(target);
    fixture::MakeDir(result);
    const int64_t t = fixture::Now() - 100;
    for (int i = 0; i < 3; ++i) fixture::WriteFileAt(target + "/f" + std::to_string(i), "content", t + 1);

    Descriptor sink;
    switch (GetParam().sink) {
    case Sink::fullDisk:
        // Opening /dev/full succeeds, and every write to it fails with ENOSPC.
        sink.Reset(open("/dev/full", O_WRONLY | O_CLOEXEC));
        break;
    case Sink::pipeWithoutReader: {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        // With the one reading end closed before the command starts, its very first write already
        // finds no reader, whatever the timing.
        close(fds[0]);
        sink.Reset(fds[1]);
        break;
    }
    case Sink::terminalWithoutMaster: {
        // O_NOCTTY, here and on the other end, keeps the terminal from becoming the controlling
        // terminal of the test process, which would get a hangup when the master closes.
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        // The terminal end must be opened while the master still exists, and after grantpt and
        // unlockpt. Closing the master afterwards hangs the terminal up, and writes to it fail
        // with EIO.
        sink.Reset(open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC));
        close(master);
        break;
    }
    }
    ASSERT_GE(sink.Get(), 0);
    ProcessSetup setup;
    setup.stdoutFd = sink.Get();
    if (GetParam().sigpipeIgnored) setup.ignoredSignals = {SIGPIPE};
    std::vector<std::string> args;
    // The cases are built before any test has a tree, so the paths are filled in here: "@S" with t
    // = 1000 becomes "--since=@1000". Other arguments pass unchanged.
    for (const std::string& a : GetParam().args)
        args.push_back(a == "@T" ? target : a == "@R" ? result : a == "@S" ? "--since=@" + std::to_string(t) : a);

    // No signal: a watch whose output fails ends by itself.
    CollectRun run = RunCollect(args, setup, std::chrono::seconds(20));
    EXPECT_EQ(run.status, GetParam().status);
    // An empty message means that standard error must be empty too, as when SIGPIPE ends the
    // command.
    EXPECT_EQ(run.err, *GetParam().message ? std::string("quillmere-collect: Write error: ") + GetParam().message + "\n"
                                           : std::string());
    // Whatever was copied is whole.
    for (const std::string& name : fixture::SortedNames(result))
        EXPECT_EQ(fixture::ReadFile(result + "/" + name), "content") << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteErrors,
    testing::Values(
        WriteErrorCase{"WatchFullDisk", {"@S", "@T", "@R"}, Sink::fullDisk, false, 1, "No space left on device"},
        WriteErrorCase{
            "WatchVerboseFullDisk", {"-v", "@S", "@T", "@R"}, Sink::fullDisk, false, 1, "No space left on device"},
        WriteErrorCase{
            "OnceFullDisk", {"--once", "@S", "@T", "@R"}, Sink::fullDisk, false, 1, "No space left on device"},
        WriteErrorCase{"HelpFullDisk", {"--help"}, Sink::fullDisk, false, 1, "No space left on device"},
        WriteErrorCase{"VersionFullDisk", {"--version"}, Sink::fullDisk, false, 1, "No space left on device"},
        WriteErrorCase{"WatchPipeWithoutReader", {"@S", "@T", "@R"}, Sink::pipeWithoutReader, true, 1, "Broken pipe"},
        WriteErrorCase{
            "OncePipeWithoutReader", {"--once", "@S", "@T", "@R"}, Sink::pipeWithoutReader, true, 1, "Broken pipe"},
        // With SIGPIPE at its default the signal ends the command, as it
        // ends any filter whose reader went away.
        WriteErrorCase{
            "WatchPipeWithoutReaderSigpipe", {"@S", "@T", "@R"}, Sink::pipeWithoutReader, false, 128 + SIGPIPE, ""},
        WriteErrorCase{"WatchTerminalWithoutMaster",
                       {"@S", "@T", "@R"},
                       Sink::terminalWithoutMaster,
                       false,
                       1,
                       "Input/output error"}),
    [](const testing::TestParamInfo<WriteErrorCase>& info) { return std::string(info.param.name); });

TEST(ClosedDescriptors, StandardOutputStartedClosedTakesNoFileOfTheCommand) {
    TempTree tree;
    const std::string target = tree.Path("src"), result = tree.Path("out");
    fixture::MakeDir(target);
    fixture::MakeDir(result);
    const int64_t t = fixture::Now() - 100;
    for (int i = 0; i < 5; ++i) fixture::WriteFileAt(target + "/f" + std::to_string(i), "whole content", t + 1);
    ProcessSetup setup;
    // Starts the command with descriptor 1 closed. A new file gets the lowest free number, so the
    // first one the command opens could become its standard output, and the printed lines would
    // land in a copy.
    setup.stdoutFd = -2;
    // The lines it would print go nowhere, and into no copy.
    CollectRun run = RunCollect({"--once", "-v", "--since=@" + std::to_string(t), target, result}, setup);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The count is checked first, because the loop over the contents would pass on an empty
    // directory.
    ASSERT_EQ(fixture::SortedNames(result).size(), 5u);
    for (const std::string& name : fixture::SortedNames(result))
        EXPECT_EQ(fixture::ReadFile(result + "/" + name), "whole content") << name;
}

TEST(Escaping, NamesThatATerminalWouldObeyOrShowTurnedAreShownEscaped) {
    TempTree tree;
    const std::string target = tree.Path("src"), result = tree.Path("out");
    fixture::MakeDir(target);
    fixture::MakeDir(result);
    const int64_t t = fixture::Now() - 100;
    const struct {
        std::string name, shown;
    } files[] = {
        {"csi\xc2\x9b"
         "31m.txt",
         "csi\\u009b31m.txt"},  // U+009B, the C1 form of ESC [
        {"\xe2\x80\xae"
         "txt.exe",
         "\\u202etxt.exe"},                                                // RIGHT-TO-LEFT OVERRIDE
        {"bad\xff\xfe.txt", "bad\\xff\\xfe.txt"},                          // no UTF-8
        {"\xe7\x9b\xa3\xe8\xa6\x96.txt", "\xe7\x9b\xa3\xe8\xa6\x96.txt"},  // 監視, printable
    };
    for (const auto& f : files) fixture::WriteFileAt(target + "/" + f.name, "x", t + 1);

    CollectRun run = RunCollect({"--once", "-v", "--since=@" + std::to_string(t), target, result});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& f : files)
        EXPECT_NE(run.out.find("  copied " + target + "/" + f.shown + " (1 byte)\n"), std::string::npos)
            << f.shown << "\n"
            << run.out;
    // Finding the escaped form does not rule out the raw bytes elsewhere in the output, so their
    // absence is checked separately.
    for (const char* raw : {"\xc2\x9b", "\xe2\x80\xae", "\xff"}) EXPECT_EQ(run.out.find(raw), std::string::npos);
    // The copies keep their names byte for byte.
    for (const auto& f : files) EXPECT_TRUE(fixture::Exists(result + "/" + f.name)) << f.shown;
}

TEST(Escaping, ArgumentsAreShownEscapedInTheirErrors) {
    TempTree tree;
    fixture::MakeDir(tree.Path("src"));
    // ESC ] 0 ; up to BEL is the sequence that sets a terminal's title. The path is never created,
    // so the error has to quote it.
    const std::string missing = tree.Path("gone\x1b]0;owned\x07");
    // firstLine need be no more than the beginning of the line: the entries that end in ": " leave
    // open the explanation that follows.
    const struct {
        std::vector<std::string> args;
        std::string firstLine;
    } cases[] = {
        {{"--\x1b[31m", "a", "b"}, "quillmere-collect: Unknown option '--\\x1b[31m'"},
        {{"-\xc2\x9b", "a", "b"}, "quillmere-collect: Unknown option '-\\u009b'"},
        {{"--since",
          "\xe2\x80\xae"
          "9:30",
          "a", "b"},
         "quillmere-collect: Invalid time '\\u202e9:30': "},
        {{"--poll=1\x1b", "a", "b"}, "quillmere-collect: Invalid interval '1\\x1b' for --poll: "},
        {{"a", "b", "c\nd"}, "quillmere-collect: Unexpected argument 'c\\nd'"},
        {{missing, tree.Path("out")},
         "quillmere-collect: '" + tree.Path("gone\\x1b]0;owned\\x07") + "': No such file or directory"},
    };
    for (const auto& c : cases) {
        CollectRun run = RunCollect(c.args);
        // Errors in the arguments, a missing target among them, end with 2, unlike the 1 of a
        // write error.
        EXPECT_EQ(run.status, 2);
        const std::vector<std::string> lines = fixture::Lines(run.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].substr(0, c.firstLine.size()), c.firstLine);
        // This covers all of standard error, so a line after the first may not repeat the argument
        // raw either.
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    }
}

}  // namespace
