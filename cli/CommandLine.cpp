// Options come in the usual GNU forms: "--since WHEN" or "--since=WHEN",
// short flags alone or together ("-qV"), and "--" before a directory whose
// name begins with a dash. --help and --version answer even when the
// directories are missing. Errors quote what was given as it was given;
// whatever prints them makes it printable.
#include "CommandLine.h"

#include <climits>

#include "Exclusions.h"
#include "LocalTime.h"
#include "Messages.h"

namespace {

// The whole character that begins at arg[k], so that an unknown flag
// written in UTF-8 is named as the user typed it, not by its first byte.
std::string FlagAt(const std::string& arg, size_t k) {
    // Compared as unsigned because char may be signed, and then a byte such as 0xC3 would be
    // negative and fall below each bound. k must be a valid index into arg.
    const auto lead = static_cast<unsigned char>(arg[k]);
    // The first byte tells how long a UTF-8 character claims to be; the loop below then takes only
    // bytes of the form 10xxxxxx. For "é" (C3 A9) the length is 2 and both bytes are taken.
    size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    // Starting one past k means that at least one byte is returned, even for a stray or cut-off
    // sequence.
    size_t end = k + 1;
    while (end < arg.size() && end < k + length && (static_cast<unsigned char>(arg[end]) & 0xc0) == 0x80) ++end;
    return arg.substr(k, end - k);
}

// Whole seconds, 0 or more, as --poll takes them.
bool ParsePollSeconds(const std::string& text, int& seconds, std::string& error) {
    // Wider than int, so that going past INT_MAX can be seen. Before each step the value is at
    // most INT_MAX, so ten times it plus 9 fits easily.
    long long value = 0;
    // Empty text counts as not a number. So do a sign, a blank and a decimal point: "-1", " 5" and
    // "1.5" all get the first error below.
    bool allDigits = !text.empty();
    for (char ch : text) {
        if (ch < '0' || ch > '9') {
            allDigits = false;
            break;
        }
        value = value * 10 + (ch - '0');
        // Reading ends as soon as the number is too large, so what follows is not looked at:
        // "9999999999x" is called too long, not invalid. 2147483647 is still taken where int has
        // 32 bits.
        if (value > INT_MAX) break;
    }
    if (!allDigits) {
        error =
            Fill(Tr("Invalid interval '{text}' for --poll: expected whole seconds, such as 5, or 0"), {{"text", text}});
        return false;
    }
    if (value > INT_MAX) {
        error = Fill(Tr("Invalid interval '{text}' for --poll: too long"), {{"text", text}});
        return false;
    }
    // seconds is written only here, so a refused text leaves the caller's value as it was.
    seconds = static_cast<int>(value);
    return true;
}

// A pattern that can match nothing leaves nothing out: said rather than
// taken, since the user meant to leave something out.
std::string ExclusionFaultText(const std::string& pattern) {
    // An empty result means that the pattern is good; the caller tests for just that. The switch
    // has no default, which lets a compiler warn about an enumerator without a case.
    switch (Exclusions::FaultOf(pattern)) {
    case Exclusions::Fault::none:
        break;
    case Exclusions::Fault::matchesNothing:
        return Fill(Tr("The --exclude pattern '{pattern}' can match nothing"), {{"pattern", pattern}});
    case Exclusions::Fault::dotComponent:
        return Fill(Tr("The --exclude pattern '{pattern}' can match nothing: the paths below TARGET that it is "
                       "matched against hold no '.' or '..' between slashes"),
                    {{"pattern", pattern}});
    }
    // Reached for Fault::none, but also for an enumerator that has no case above: a new kind of
    // fault would pass as a good pattern until it gets a text here.
    return std::string();
}

std::string UnknownOption(const std::string& option) {
    return Fill(Tr("Unknown option '{option}'"), {{"option", option}});
}

// Serves the short flags directly and four of the long ones through kFlags below. The letters 'o',
// 'j' and 'w' are not known here, so "--once" works while "-o" is an unknown option.
bool SetFlag(char flag, CollectOptions& options) {
    switch (flag) {
    case 'h':
        options.help = true;
        return true;
    case 'V':
        options.version = true;
        return true;
    case 'v':
        options.output = OutputLevel::verbose;
        return true;
    case 'q':
        options.output = OutputLevel::quiet;
        return true;
    default:
        return false;
    }
}

}  // namespace

// Reads the arguments once from left to right, options and directories in any order, and returns
// at the first error. An empty error means success; after an error, options may be half filled.
// target and result are set only when all checks have passed. args must not begin with the
// program's name, since reading starts at index 0.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, int64_t now) {
    ParsedCommandLine parsed;
    CollectOptions& options = parsed.options;
    std::vector<std::string> directories;
    // Both flags write options.output, where the later one wins, so the conflict could not be seen
    // there afterwards. These two remember that each was given, in short or long form.
    bool verbose = false, quiet = false;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only a "--" in an option's place ends the options. One that follows "--state" has
        // already been taken as that option's value. As the last argument it adds an empty range.
        if (arg == "--") {
            directories.insert(directories.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        // A lone "-" and an empty argument are taken as directories; the empty one is refused at
        // the end. The size test also makes arg[1] valid below.
        if (arg.size() < 2 || arg[0] != '-') {
            directories.push_back(arg);
            continue;
        }
        if (arg[1] != '-') {
            // Each letter is a flag of its own and none takes a value. Letters before an unknown
            // one have already taken effect: "-vx" sets verbose, then fails naming "-x".
            for (size_t k = 1; k < arg.size(); ++k) {
                if (!SetFlag(arg[k], options)) {
                    parsed.error = UnknownOption("-" + FlagAt(arg, k));
                    return parsed;
                }
                verbose |= arg[k] == 'v';
                quiet |= arg[k] == 'q';
            }
            continue;
        }

        // Only the first '=' splits, so "--exclude=a=b" has the value "a=b". Without one, find
        // gives npos and substr takes the whole argument as the name.
        size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        bool hasValue = equals != std::string::npos;
        if (name == "--since" || name == "--poll" || name == "--exclude" || name == "--state") {
            const bool isSince = name == "--since";
            std::string value;
            if (hasValue) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // Takes the next argument whatever it looks like and steps over it: "--exclude
                // --once" excludes the pattern "--once" and does not set once.
                value = args[++i];
            } else {
                parsed.error = isSince               ? Tr("Option '--since' needs a time")
                               : name == "--poll"    ? Tr("Option '--poll' needs a number of seconds")
                               : name == "--exclude" ? Tr("Option '--exclude' needs a pattern")
                                                     : Tr("Option '--state' needs a file");
                return parsed;
            }
            if (name == "--exclude") {
                // The error field doubles as the result: an empty text leaves it clear and parsing
                // goes on.
                parsed.error = ExclusionFaultText(value);
                if (!parsed.error.empty()) return parsed;
                // Patterns add up over repeated options. For --state, --since and --poll, a later
                // one replaces the earlier value.
                options.excludes.push_back(value);
            } else if (name == "--state") {
                // Catches "--state=" and an empty next argument. CollectWatch::KeepState reads an
                // empty name as no state file, so it must not get through as a real one.
                if (value.empty()) {
                    parsed.error = Tr("Option '--state' needs a file");
                    return parsed;
                }
                options.stateFile = value;
            } else if (isSince) {
                if (!ParseLocalTime(value, now, options.since, parsed.error)) return parsed;
                // A separate mark is needed because the time itself may be 0, as in "@0".
                options.hasSince = true;
            } else {
                if (!ParsePollSeconds(value, options.pollSeconds, parsed.error)) return parsed;
                // Here too the value cannot tell whether the option was given: 0 is a real choice,
                // a watch that does not check without a change.
                options.hasPoll = true;
            }
            continue;
        }
        // The letters only link a name to its action in the loop below; being in this table does
        // not make them short flags.
        static const struct {
            const char* name;
            char flag;
        } kFlags[] = {{"--help", 'h'}, {"--version", 'V'}, {"--verbose", 'v'},        {"--quiet", 'q'},
                      {"--once", 'o'}, {"--json", 'j'},    {"--wait-for-target", 'w'}};
        bool known = false;
        // Names must match in full, so "--verb" is unknown. They all differ, so at most one entry
        // matches and going on after it does no harm.
        for (const auto& f : kFlags) {
            if (name != f.name) continue;
            known = true;
            // The '=' alone counts, so "--once=" is refused as well.
            if (hasValue) {
                parsed.error = Fill(Tr("Option '{option}' takes no value"), {{"option", name}});
                return parsed;
            }
            if (f.flag == 'o') {
                options.once = true;
            } else if (f.flag == 'j') {
                options.json = true;
            } else if (f.flag == 'w') {
                options.waitForTarget = true;
            } else {
                // The result can be ignored: the letters left at this point are h, V, v and q, all
                // known to SetFlag.
                SetFlag(f.flag, options);
                verbose |= f.flag == 'v';
                quiet |= f.flag == 'q';
            }
        }
        if (!known) {
            // Names the option without its value: "--foo=1" is reported as '--foo'.
            parsed.error = UnknownOption(name);
            return parsed;
        }
    }

    // Comes after the loop, so an unknown option or a bad value is still an error beside --help.
    // The checks below are skipped, and target and result stay empty.
    if (options.help || options.version) return parsed;
    // One fault is reported, the first in this order. Clashing options come before the
    // directories, whose number must be settled before they are indexed.
    if (verbose && quiet) {
        parsed.error = Tr("--verbose and --quiet cannot be used together");
    } else if (options.once && options.hasPoll) {
        // Said rather than ignored: a poll asked for and silently not made
        // would look like one that found nothing.
        parsed.error = Tr("--poll cannot be used with --once, which makes no watch");
    } else if (directories.size() < 2) {
        parsed.error =
            directories.empty() ? Tr("Missing TARGET and RESULT directories") : Tr("Missing RESULT directory");
    } else if (directories.size() > 2) {
        // The third directory is the first one too many: "A B C D" names C.
        parsed.error = Fill(Tr("Unexpected argument '{argument}'"), {{"argument", directories[2]}});
    } else if (directories[0].empty() || directories[1].empty()) {
        parsed.error = Tr("A directory name cannot be empty");
    } else {
        options.target = directories[0];
        options.result = directories[1];
    }
    return parsed;
}

// English under every locale: a second manual would drift from the first.
std::string HelpText() {
    // The neighbouring literals join into one string, so each line needs its own \n. The options,
    // the 2-second intervals and the exit statuses are plain text here, and a change to them in
    // the code must be repeated by hand. The quoted "Watching" line likewise follows the template
    // in WatchingText.
    return "Usage: quillmere-collect [OPTION]... TARGET RESULT\n"
           "Watch the directory tree TARGET and copy every file written in it since the\n"
           "start into the directory RESULT, flat, under its bare name. Of the files of one\n"
           "name, the one written last is kept (on equal times, the later path); each\n"
           "change is copied once, whole, with its permission bits less the umask.\n"
           "\n"
           "      --since WHEN  collect the files written at or after WHEN instead of\n"
           "                    since the start: a local time such as 2026-12-16 09:30\n"
           "                    (from 09:30:00.000 on; seconds may follow: 09:30:15), a\n"
           "                    time alone for today, or @SECONDS[.FRACTION] since 1970.\n"
           "                    A watch with --since collects at once.\n"
           "      --exclude PATTERN\n"
           "                    leave out what PATTERN matches, as a shell pattern: without\n"
           "                    a '/', the bare name of any file or directory; with one,\n"
           "                    the path below TARGET; ending in '/', directories only. A\n"
           "                    directory left out is neither walked nor watched. A\n"
           "                    leading './' is TARGET, as a leading '/' is. May be\n"
           "                    given more than once.\n"
           "      --state FILE  keep the reference time and what each copy holds in FILE,\n"
           "                    so that a later run with the same FILE, TARGET and RESULT\n"
           "                    goes on where this one stopped: it collects what was\n"
           "                    written meanwhile and copies nothing again that is up to\n"
           "                    date. FILE is made by the first run.\n"
           "      --poll SECONDS\n"
           "                    also check the whole tree every SECONDS, whatever its\n"
           "                    file systems, for writes that the system reports nowhere\n"
           "                    (through a shared memory map, or a hard link from outside\n"
           "                    the tree); 0 never checks without a change. By default\n"
           "                    only the parts of the tree on network and FUSE file\n"
           "                    systems, whose changes are not all reported, are checked,\n"
           "                    every 2 seconds.\n"
           "      --once        collect once now and exit, without a watch\n"
           "      --json        print one JSON object a line on standard output instead\n"
           "                    of the lines below: an event for the watch armed, each\n"
           "                    copy, each file left out, each error, each pass and the\n"
           "                    stop (see the manual); errors still go to standard error\n"
           "      --wait-for-target\n"
           "                    wait for a TARGET that does not exist yet (a file system\n"
           "                    mounted later, as a service meets at boot) instead of\n"
           "                    exiting with status 2; said once on standard error\n"
           "  -v, --verbose     also name each copied file, and each file left out because\n"
           "                    a newer file has its name\n"
           "  -q, --quiet       print nothing but errors\n"
           "  -h, --help        show this help and exit\n"
           "  -V, --version     show the version and exit\n"
           "\n"
           "Once every directory of TARGET is watched, a line on standard output says so:\n"
           "  Watching 'TARGET': files written since TIME are copied into 'RESULT'\n"
           "A script may wait for it and write at once; what was written while the tree\n"
           "was being watched is collected too. A change is collected moments after it\n"
           "is made; a file still open for writing, once it is closed or its writer has\n"
           "been quiet for 2 seconds. A pass that copies anything prints one line: the\n"
           "time, the files copied and their bytes, and the count of files not collected\n"
           "because a newer file has the same name, if any. --once prints what it\n"
           "collects and its pass's line, also when it copied nothing. On a terminal, a\n"
           "pass that lasts more than a second shows its progress on standard error, and\n"
           "files still being written are said there. RESULT must not lie inside\n"
           "TARGET. Empty files are collected too, as empty copies. A file that cannot be\n"
           "copied is named on standard error and tried again a second later; one too\n"
           "large for the room left, once there is room.\n"
           "A RESULT that does not exist yet is waited for: copies begin when it exists.\n"
           "SIGINT, SIGTERM or SIGHUP ends the command within moments, also while the\n"
           "watch is armed, in the middle of a pass or of a large file, with a line of the\n"
           "run's totals; no copy is left half-written. A SIGHUP that was ignored at the\n"
           "start (nohup) stays ignored. Messages follow the locale: Japanese under ja_*,\n"
           "English otherwise.\n"
           "\n"
           "Exit status: 0 when done or stopped by a signal; 1 when the pass of --once\n"
           "could not collect a file or keep its state, memory ran out, or the output could\n"
           "not be written; 2 for a wrong argument, a refused RESULT, a TARGET that cannot\n"
           "be watched (one that does not exist yet, unless --wait-for-target), or a\n"
           "--state FILE that is not taken: not a regular file of your own that only you\n"
           "may write, inside TARGET or RESULT, unreadable, or another watch's.\n";
}
