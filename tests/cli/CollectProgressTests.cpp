// The progress line of a long pass, as a person at a terminal sees it: the
// command's standard error on a pseudo-terminal, and a pass made long for
// certain by holding the FUSE file system that part of its tree lies on
// (its daemon stopped with SIGSTOP) until the pass has run for more than a
// second. Into a pipe nothing of it is written.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CollectProcess.h"
#include "CollectTrees.h"
#include "DirectoryArguments.h"
#include "ProgressLine.h"
#include "TempTree.h"
#include "TestMounts.h"

namespace {

using fixture::CollectProcess;
using fixture::ProcessSetup;
using fixture::TempTree;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The process of ours named comm (bindfs runs as our child); -1 for none.
pid_t ChildNamed(const std::string& comm) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return -1;
    pid_t found = -1;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
        if (line.substr(open + 1, close - open - 1) == comm && ppid == getpid()) found = pid;
    }
    closedir(proc);
    return found;
}

// A FUSE daemon stopped until the object goes (or Resume), so that whoever
// touches its file system waits.
class HeldDaemon {
public:
    explicit HeldDaemon(pid_t pid) : m_pid(pid) {
        if (m_pid <= 0 || kill(m_pid, SIGSTOP) != 0) throw std::runtime_error("cannot stop the FUSE daemon");
    }
    ~HeldDaemon() { Resume(); }
    HeldDaemon(const HeldDaemon&) = delete;
    HeldDaemon& operator=(const HeldDaemon&) = delete;
    void Resume() {
        if (m_pid > 0) kill(m_pid, SIGCONT);
        m_pid = -1;
    }

private:
    pid_t m_pid;
};

bool IsWaitingForFuse(pid_t pid) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    wchan >> where;
    return where == "request_wait_answer";
}

// A pseudo-terminal of so many columns; the test reads its master.
class Terminal {
public:
    explicit Terminal(unsigned short columns) {
        struct winsize size = {};
        size.ws_row = 24;
        size.ws_col = columns;
        if (openpty(&m_master, &m_slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
        fcntl(m_master, F_SETFD, FD_CLOEXEC);
        fcntl(m_slave, F_SETFD, FD_CLOEXEC);
        fcntl(m_master, F_SETFL, O_NONBLOCK);
    }
    ~Terminal() {
        close(m_master);
        if (m_slave >= 0) close(m_slave);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int Slave() const { return m_slave; }
    // What has come through so far.
    const std::string& Read() {
        char buffer[4096];
        ssize_t n;
        while ((n = read(m_master, buffer, sizeof buffer)) > 0) m_read.append(buffer, static_cast<size_t>(n));
        return m_read;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_read;
};

// The screen's lines after text is shown on a terminal: a carriage return
// goes back to the line's start, a line break to the next line; each
// character takes one cell. Trailing blanks are dropped.
std::vector<std::string> Screen(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1);
    size_t column = 0;
    for (size_t pos = 0; pos < text.size();) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        const size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
        const std::string ch = text.substr(pos, length);
        pos += length;
        if (ch == "\r") {
            column = 0;
        } else if (ch == "\n") {
            rows.emplace_back();
            column = 0;
        } else {
            std::vector<std::string>& row = rows.back();
            if (row.size() <= column) row.resize(column + 1, " ");
            row[column++] = ch;
        }
    }
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line;
        for (const std::string& cell : row) line += cell;
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The frames drawn: what stands after each carriage return, blanks dropped.
std::vector<std::string> Frames(const std::string& text) {
    std::vector<std::string> frames;
    for (size_t at = text.find('\r'); at != std::string::npos;) {
        const size_t next = text.find_first_of("\r\n", at + 1);
        std::string frame = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        frame.erase(frame.find_last_not_of(' ') + 1);
        if (!frame.empty()) frames.push_back(frame);
        at = next == std::string::npos ? next : text.find('\r', next);
    }
    return frames;
}

enum class Sink { terminal, terminalForBoth, pipe };

struct ProgressCase {
    const char* name;
    const char* locale;
    unsigned short columns;
    Sink sink;
    const char* frame;  // the line drawn once the tree is listed
};

class Progress : public testing::TestWithParam<ProgressCase> {};

TEST_P(Progress, OfAPassLongerThanASecondIsDrawnInPlaceOnATerminalAndWipedBeforeAnyLine) {
    TempTree tree;
    std::string root, error;
    ASSERT_TRUE(ResolvePath(tree.Root(), root, error)) << error;
    const std::string target = root + "/src", result = root + "/out";
    fixture::MakeDir(target);
    fixture::MakeDir(result);
    fixture::MakeDir(root + "/source");
    const int64_t t = fixture::Now() - 100;
    fixture::WriteFileAt(target + "/a.txt", "one", t + 1);
    fixture::WriteFileAt(root + "/source/m.txt", "mirror", t + 1);
    fixture::FuseMirror mirror(root + "/source", target + "/mnt");
    HeldDaemon held(ChildNamed("bindfs"));

    Terminal terminal(GetParam().columns);
    ProcessSetup setup;
    setup.environment = {{"LC_ALL", GetParam().locale}, {"LANGUAGE", ""}};
    if (GetParam().sink != Sink::pipe) setup.stderrFd = terminal.Slave();
    if (GetParam().sink == Sink::terminalForBoth) setup.stdoutFd = terminal.Slave();
    CollectProcess collect({"--once", "--since=@" + std::to_string(t), target, result}, setup);

    // The pass waits for the mirror; once it has waited for more than a
    // second, the mirror answers.
    ASSERT_TRUE(fixture::WaitUntil([&] { return IsWaitingForFuse(collect.Pid()); },
                                   [&] { collect.ReadOutput(milliseconds(5)); }))
        << collect.Err();
    const Clock::time_point waiting = Clock::now();
    ASSERT_TRUE(fixture::WaitUntil([&] { return Clock::now() - waiting > milliseconds(1200); },
                                   [&] { collect.ReadOutput(milliseconds(20)); }));
    held.Resume();
    EXPECT_EQ(collect.WaitForExit(), 0) << collect.Err();
    const std::string shown = terminal.Read();

    const std::string passLine =
        GetParam().locale[0] == 'j' ? " 2 個のﾌｧｲﾙ (9 ﾊﾞｲﾄ) をｺﾋﾟｰしました" : " copied 2 files, 9 bytes";
    if (GetParam().sink == Sink::pipe) {
        EXPECT_EQ(collect.Err(), "") << "progress into a pipe";
        EXPECT_EQ(shown, "");
        EXPECT_NE(collect.Out().find(passLine + "\n"), std::string::npos) << collect.Out();
        return;
    }
    const std::vector<std::string> frames = Frames(shown);
    EXPECT_NE(std::find(frames.begin(), frames.end(), GetParam().frame), frames.end()) << shown;
    for (const std::string& frame : frames) {
        if (frame.find(passLine) != std::string::npos || frame.find("/src") != std::string::npos) continue;
        EXPECT_LT(DisplayWidth(frame), GetParam().columns) << frame;
    }

    if (GetParam().sink == Sink::terminal) {
        // Drawn and wiped in place: nothing is left on the screen, and the
        // lines went to standard output alone.
        EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
        EXPECT_EQ(Screen(shown), std::vector<std::string>{}) << shown;
        EXPECT_EQ(collect.Out().find('\r'), std::string::npos) << collect.Out();
        EXPECT_NE(collect.Out().find(passLine + "\n"), std::string::npos) << collect.Out();
    } else {
        // The pass line comes right after the wipe, and the screen holds the
        // two lines of --once alone.
        const size_t line = shown.find(passLine);
        ASSERT_NE(line, std::string::npos) << shown;
        const size_t lineStart = shown.rfind('\n', line) + 1;
        // From the line before to the pass line's own text: frames, the
        // wipe, and the pass line's time.
        const std::string drawn = shown.substr(lineStart, line - lineStart);
        const size_t lastReturn = drawn.rfind('\r');
        ASSERT_TRUE(lastReturn != std::string::npos && lastReturn > 0) << shown;
        const size_t wipeStart = drawn.rfind('\r', lastReturn - 1);
        ASSERT_NE(wipeStart, std::string::npos) << shown;
        EXPECT_EQ(drawn.substr(wipeStart + 1, lastReturn - wipeStart - 1).find_first_not_of(' '), std::string::npos)
            << "the line was not wiped first: " << shown;
        const std::vector<std::string> screen = Screen(shown);
        ASSERT_EQ(screen.size(), 2u) << shown;
        EXPECT_NE(screen[1].find(passLine), std::string::npos) << screen[1];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Progress,
                         testing::Values(ProgressCase{"Terminal", "C", 80, Sink::terminal,
                                                      "Copying: 0 of 2 files, 0 B of 9 B"},
                                         ProgressCase{"JapaneseTerminal", "ja_JP.UTF-8", 80, Sink::terminal,
                                                      "ｺﾋﾟｰ中: 2 個中 0 個、9 B 中 0 B"},
                                         ProgressCase{"NarrowTerminal", "C", 20, Sink::terminal, "Copying: 0 of 2 fil"},
                                         ProgressCase{"BothOnTheTerminal", "C", 80, Sink::terminalForBoth,
                                                      "Copying: 0 of 2 files, 0 B of 9 B"},
                                         ProgressCase{"Pipe", "C", 80, Sink::pipe, ""}),
                         [](const testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A file its writer keeps open is not copied, and the line on the terminal
// says that it waits; once the writer closes it, it is copied and the line
// goes.
TEST(BeingWritten, AFileHeldOpenIsSaidOnTheTerminalAndCopiedOnceItIsClosed) {
    TempTree tree;
    const std::string target = tree.Path("src"), result = tree.Path("out");
    fixture::MakeDir(target);
    fixture::MakeDir(result);
    Terminal terminal(80);
    ProcessSetup setup;
    setup.stderrFd = terminal.Slave();
    CollectProcess collect({target, result}, setup);
    ASSERT_TRUE(collect.WaitForLine("Watching"));
    ASSERT_TRUE(collect.WaitUntilIdle());

    const std::string path = target + "/growing.log";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "first\n", 6), 6);
    const std::string waiting = "waiting for 1 file still being written";
    auto shows = [&](const std::string& text) {
        const std::vector<std::string> screen = Screen(terminal.Read());
        return !screen.empty() && screen.back() == text;
    };
    ASSERT_TRUE(fixture::WaitUntil([&] { return shows(waiting); }, [&] { collect.ReadOutput(milliseconds(20)); }))
        << terminal.Read();
    EXPECT_FALSE(fixture::Exists(result + "/growing.log"));
    ASSERT_EQ(write(fd, "second\n", 7), 7);
    ASSERT_EQ(close(fd), 0);
    ASSERT_TRUE(fixture::WaitUntil(
        [&] {
            return fixture::Exists(result + "/growing.log") &&
                   fixture::ReadFile(result + "/growing.log") == "first\nsecond\n";
        },
        [&] { collect.ReadOutput(milliseconds(20)); }));
    EXPECT_TRUE(fixture::WaitUntil([&] { return !shows(waiting); }, [&] { collect.ReadOutput(milliseconds(20)); }))
        << terminal.Read();
    collect.Signal(SIGTERM);
    EXPECT_EQ(collect.WaitForExit(), 0);
    // Copied once, whole.
    int passLines = 0;
    for (const std::string& line : fixture::Lines(collect.Out())) passLines += fixture::IsPassLine(line) ? 1 : 0;
    EXPECT_EQ(passLines, 1) << collect.Out();
}

}  // namespace
