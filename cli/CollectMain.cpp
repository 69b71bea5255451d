// quillmere-collect TARGET RESULT: the watch of the desktop programs for
// shells, scripts and servers. Exit status 0 when done or stopped by a
// signal, 1 when a pass of --once raised a file or memory error, 2 for a
// wrong argument, a refused result or a target that cannot be watched.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "AppTexts.h"
#include "CollectWatch.h"
#include "CommandLine.h"
#include "DirectoryArguments.h"
#include "DirectoryRules.h"
#include "LocalTime.h"
#include "PassReport.h"
#include "PrintableText.h"
#include "QuillmereVersion.h"
#include "StopSignal.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitPassFailed = 1;
constexpr int kExitRefused = 2;

int Refuse(const std::string& message) {
    std::fprintf(stderr, "quillmere-collect: %s\n", message.c_str());
    return kExitRefused;
}

int WrongArguments(const std::string& message) {
    std::fprintf(stderr, "quillmere-collect: %s\nTry 'quillmere-collect --help' for more information.\n",
                 message.c_str());
    return kExitRefused;
}

int Collect(const CollectOptions& options, const CTime& start) {
    std::string target, result, error;
    if (!ResolveTarget(options.target, target, error)) return Refuse(error);
    if (!ResolveResult(options.result, result, error)) return Refuse(error);

    CStopSignal stop;
    CPassReport report(options.output, stop);
    CCollectWatch watch(options.hasSince ? options.since : start, stop, report);
    const std::string since = FormatLocalTime(watch.ReferenceTime());
    // The target first: with no result chosen yet it is accepted, and the
    // result rule then tests the pair.
    if (!watch.ProposeTargetDirectory(target.c_str()) || !watch.ProposeResultDirectory(result.c_str()))
        return Refuse(RESULT_REFUSAL_MESSAGE);

    if (options.once) {
        // With nothing to wait with, a missing result would be a silent no-op.
        if (!IsExistingDirectory(options.result, error)) return Refuse(error);
        report.Note("collecting the files of " + PrintableText(target) + " written after " + since + " into " +
                    PrintableText(result));
        const PassOutcome outcome = watch.RunPassNow();
        if (outcome.Failed()) return kExitPassFailed;
        return outcome.ending == PassOutcome::resultRefused ? kExitRefused : kExitDone;
    }

    watch.RestartWatch();
    if (watch.IsDeadWatch()) return Refuse("'" + PrintableText(target) + "': the system cannot watch it for changes");
    if (!IsExistingDirectory(result, error))
        report.Warn("quillmere-collect: '" + PrintableText(result) +
                    "' does not exist yet; its files are collected once it does");
    report.Note("watching " + PrintableText(target) + " for files written after " + since + ", copying them into " +
                PrintableText(result));
    // A reference time from --since usually has files behind it already:
    // they are collected at once, not at the first change.
    if (options.hasSince) watch.RequestPass();
    watch.RunTicks(options.hasSince);
    return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    // Taken first, as the dialog takes it when it opens.
    const CTime start = CTime::GetCurrentTime();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), start);
    if (!parsed.error.empty()) return WrongArguments(parsed.error);
    if (parsed.options.help) {
        std::fputs(HelpText().c_str(), stdout);
        return kExitDone;
    }
    if (parsed.options.version) {
        std::printf("quillmere-collect (%s) %s\n%s\n", QM_TEXT_APP_TITLE, QM_VERSION_TEXT, QM_TEXT_COPYRIGHT_LINE);
        return kExitDone;
    }
    try {
        return Collect(parsed.options, start);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillmere-collect: %s\n", e.what());
        return kExitPassFailed;
    }
}
