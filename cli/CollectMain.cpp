// quillmere-collect TARGET RESULT: the watch of the desktop programs for
// shells, scripts and servers. Exit status 0 when done or stopped by a
// signal (also in the middle of the arm, or while a TARGET is waited for),
// 1 when a pass of --once raised a file or memory error, met a file or
// directory it could not read, or could not keep its state, or the output
// could not be written, 2 for a wrong argument, a refused result, a state
// file that is not taken, or a target that cannot be watched (one that does
// not exist yet, unless it is waited for: a person who mistyped it hears at
// once, a service started before its file system was mounted waits).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "AppTexts.h"
#include "CollectTexts.h"
#include "CollectWatch.h"
#include "CommandLine.h"
#include "DirectoryArguments.h"
#include "Exclusions.h"
#include "FileClock.h"
#include "LocalTime.h"
#include "Messages.h"
#include "Output.h"
#include "PassReport.h"
#include "QuillmereVersion.h"
#include "StateFile.h"
#include "StopSignals.h"
#include "WatchTexts.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;

int Refuse(Output& err, const std::string& message) {
    PutLine(err, "quillmere-collect: " + message);
    return kExitRefused;
}

int WrongArguments(Output& err, const std::string& message) {
    PutLine(err, "quillmere-collect: " + message);
    PutLine(err, TryHelpText());
    return kExitRefused;
}

// Lets the outputs wait without a stop again before the stop signals go.
class StopsOutputs {
public:
    StopsOutputs(StopSignals& stop, Output& out, Output& err) : m_out(out), m_err(err) {
        out.StopWith(&stop);
        err.StopWith(&stop);
    }
    ~StopsOutputs() {
        m_out.StopWith(nullptr);
        m_err.StopWith(nullptr);
    }
    StopsOutputs(const StopsOutputs&) = delete;
    StopsOutputs& operator=(const StopsOutputs&) = delete;

private:
    Output& m_out;
    Output& m_err;
};

std::string StateRefusalText(const std::string& file, const OwnFileCheck& found) {
    switch (found.refusal) {
    case OwnFileRefusal::link:
        return StateIsLinkText(file);
    case OwnFileRefusal::otherOwner:
        return StateOfAnotherUserText(file, found.owner);
    case OwnFileRefusal::writableByOthers:
        return StateWritableByOthersText(file, found.mode);
    case OwnFileRefusal::notRegularFile:
    case OwnFileRefusal::none:
        break;
    }
    return StateNotRegularFileText(file);
}

// How often a TARGET waited for is looked for: a mount makes no event in
// the directory mounted on.
constexpr std::chrono::seconds kTargetLook{1};

bool IsMissing(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// --wait-for-target: a TARGET that does not exist yet is said once, and
// looked for until it does; false when a stop signal came first.
bool WaitForTarget(const std::string& target, StopSignals& stop, PassReport& report) {
    if (!IsMissing(target)) return true;
    report.Warn(TargetMissingText(target));
    while (!stop.WaitUntil(std::chrono::steady_clock::now() + kTargetLook))
        if (!IsMissing(target)) return true;
    return false;
}

int Collect(const CollectOptions& options, int64_t start, Output& out, Output& err) {
    StopSignals stop;
    StopsOutputs stopsOutputs(stop, out, err);
    PassReport report(options.output, stop, out, err, isatty(STDERR_FILENO) ? STDERR_FILENO : -1);
    if (options.waitForTarget && !WaitForTarget(options.target, stop, report)) {
        report.Say(TotalsText(RunTotals()));
        return kExitDone;
    }

    std::string target, result, error;
    if (!ResolveTarget(options.target, target, error)) return Refuse(err, error);
    if (!ResolveResult(options.result, result, error)) return Refuse(err, error);
    report.SetDirectories(target, result);
    report.SayJson(options.json);
    int64_t reference = options.hasSince ? options.since : start;
    SavedWatch kept;
    bool restored = false;
    if (!options.stateFile.empty()) {
        const std::string& file = options.stateFile;
        const StateRead read = ReadWatchState(file, target, result, StopSignals::Flag(), kept);
        switch (read.outcome) {
        case StateRead::taken:
            if (kept.target != target || kept.result != result)
                return Refuse(err, StateOfAnotherWatchText(file, kept.target, kept.result));
            if (options.hasSince && options.since != kept.since)
                return Refuse(
                    err, StateOfAnotherTimeText(file, FormatLocalTime(kept.since), FormatLocalTime(options.since)));
            reference = kept.since;
            restored = true;
            break;
        case StateRead::none:
            break;
        case StateRead::stopped:
            return kExitDone;
        case StateRead::unreadable:
            return Refuse(err, StateUnreadableText(file, read.error));
        case StateRead::insideTarget:
            return Refuse(err, StateInTreeText(file, target));
        case StateRead::insideResult:
            return Refuse(err, StateInResultText(file, result));
        case StateRead::invalid:
            return Refuse(err, StateInvalidText(file, read.problem));
        case StateRead::refused:
            return Refuse(err, StateRefusalText(file, read.found));
        }
    }
    CollectWatch watch(reference, stop, report);
    Exclusions exclusions;
    for (const std::string& pattern : options.excludes) exclusions.Add(pattern);
    watch.SetExclusions(exclusions);
    const std::string since = FormatLocalTime(watch.ReferenceTime());
    // The target first: with no result chosen yet it is accepted, and the
    // result rule then tests the pair.
    if (!watch.ChooseTarget(target) || !watch.ChooseResult(result))
        return Refuse(err, ResultInTreeRefusalText(target, result));
    if (!options.stateFile.empty()) {
        if (restored) watch.RestoreState(kept);
        // Written now, so that a run killed before its first pass leaves its
        // reference time for the next.
        if (const int error = watch.KeepStateIn(options.stateFile))
            return Refuse(err, StateNotKeptText(options.stateFile, error));
    }

    if (options.once) {
        // With nothing to wait with, a missing result would be a silent no-op.
        if (!IsExistingResultForOnce(options.result, error)) return Refuse(err, error);
        report.SayEveryPass(true);
        report.SayWatching(OnceText(target, since, result), watch.ReferenceTime());
        const PassOutcome outcome = watch.RunPassNow();
        if (outcome.Failed() || !outcome.unreadable.empty()) return kExitFailed;
        if (outcome.ending == PassOutcome::resultRefused || outcome.ending == PassOutcome::targetRefused)
            return kExitRefused;
        // What it copied would be copied again by the next run.
        return watch.IsStateUnkept() ? kExitFailed : kExitDone;
    }

    watch.SetPollOption(options.pollSeconds);
    const int armError = watch.Arm();
    if (armError == ECANCELED) {
        report.SayTotals(watch.Totals());
        return kExitDone;
    }
    if (watch.IsDeadWatch()) return Refuse(err, UnwatchableText(target, armError));
    // Said only now that every directory of the tree is watched, so that a
    // script which waits for this line may write at once.
    report.SayWatching(WatchingText(target, since, result), watch.ReferenceTime());
    if (!IsExistingDirectory(result, error)) report.Warn(ResultMissingText(result, since));
    // The first pass comes at once: it collects what was written while the
    // tree was armed, and with --since what was written before.
    watch.RunUntilStopped();
    // The watch ends at a stop signal, or when standard output failed, which
    // main reports.
    if (stop.IsRequested()) report.SayTotals(watch.Totals());
    return kExitDone;
}

int Run(const ParsedCommandLine& parsed, int64_t start, Output& out, Output& err) {
    if (!parsed.error.empty()) return WrongArguments(err, parsed.error);
    if (parsed.options.help) {
        out.Write(HelpText());
        return kExitDone;
    }
    if (parsed.options.version) {
        out.Write(std::string("quillmere-collect (") + QM_TEXT_APP_TITLE + ") " + QM_VERSION_TEXT + "\n" +
                  QM_TEXT_COPYRIGHT_LINE + "\n");
        return kExitDone;
    }
    try {
        return Collect(parsed.options, start, out, err);
    } catch (const std::bad_alloc&) {
        PutLine(err, std::string("quillmere-collect: ") + MemoryText());
        return kExitFailed;
    } catch (const std::exception& e) {
        PutLine(err, std::string("quillmere-collect: ") + e.what());
        return kExitFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The moment the process began, from the clock that stamps file times:
    // what the shell starts after the command (a build) is collected whole.
    const int64_t start = ProcessStartFileTime();
    if (!OpenMissingStandardDescriptors()) return kExitFailed;
    // Before anything is said, the arguments' errors included.
    UseMessagesIn(ProgramLanguage(), ProgramLocaleDirectory());
    Output out(STDOUT_FILENO), err(STDERR_FILENO);

    const ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), start);
    const int status = Run(parsed, start, out, err);
    // As coreutils do: output that did not arrive whole is an error of the
    // command, also when all else went well.
    if (!out.Close()) {
        PutLine(err, "quillmere-collect: " + WriteErrorText(out.Error()));
        return status == kExitDone ? kExitFailed : status;
    }
    return status;
}
