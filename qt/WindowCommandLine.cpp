/*
 * Walks the arguments once, left to right, and sorts them into the program's own switches, Qt's
 * options and at most two directories. An argument with a leading dash that is not one of the
 * program's own is looked up in a table of Qt's options, which tells how many arguments to step
 * over; its meaning is left to Qt. Nothing is printed and nothing exits here: the caller gets the
 * flags, the first error and the directories together, and decides which counts. The help and
 * version texts are built here as plain strings.
 */
#include "WindowCommandLine.h"

#include "AppTexts.h"
#include "QuillmereVersion.h"

namespace {

// Qt's own options, as Qt 6 takes them out of the arguments, with one dash
// or two: the application's, the GUI's and the X11 platform's (which other
// platforms leave alone, and which are then harmless).
enum class QtForm {
    flag,           // -reverse
    value,          // -platform NAME
    valueOrJoined,  // -style NAME or -style=NAME
    joined,         // -qmljsdebugger=PORT only
};
struct QtOption {
    const char* name;
    QtForm form;
};
// The form decides what becomes of the next argument: were display listed as a flag, the ":0" of
// "-display :0" would be read as TARGET. Names stand without dashes and must match whole.
constexpr QtOption kQtOptions[] = {
    {"platform", QtForm::value},
    {"platformpluginpath", QtForm::value},
    {"platformtheme", QtForm::value},
    {"plugin", QtForm::value},
    {"qwindowgeometry", QtForm::value},
    {"qwindowicon", QtForm::value},
    {"qwindowtitle", QtForm::value},
    {"session", QtForm::value},
    {"style", QtForm::valueOrJoined},
    {"stylesheet", QtForm::valueOrJoined},
    {"qmljsdebugger", QtForm::joined},
    {"reverse", QtForm::flag},
    {"widgetcount", QtForm::flag},
    {"testability", QtForm::flag},
    {"display", QtForm::value},
    {"geometry", QtForm::value},
    {"name", QtForm::value},
    {"title", QtForm::value},
    {"icon", QtForm::value},
    {"visual", QtForm::value},
    {"nograb", QtForm::flag},
    {"dograb", QtForm::flag},
};

// How many arguments Qt's option at arg takes, itself included: 0 when arg
// is none of Qt's, -1 when it lacks the value it needs.
int QtOptionLength(const std::string& arg, bool valueFollows) {
    // "--style" is "-style" to Qt.
    const size_t start = arg.compare(0, 2, "--") == 0 ? 2 : 1;
    // For "--style=x", start is 2 and equals is 7, so the name is the 5 characters "style".
    const size_t equals = arg.find('=', start);
    const std::string name = arg.substr(start, equals == std::string::npos ? std::string::npos : equals - start);
    for (const QtOption& option : kQtOptions) {
        if (name != option.name) continue;
        const bool joined = equals != std::string::npos;
        switch (option.form) {
        case QtForm::flag:
            return joined ? 0 : 1;
        case QtForm::value:
            // "-platform=xcb" thus counts as unknown, for this form takes its value only as the
            // next argument.
            if (joined) return 0;
            return valueFollows ? 2 : -1;
        case QtForm::valueOrJoined:
            if (joined) return 1;
            return valueFollows ? 2 : -1;
        case QtForm::joined:
            return joined ? 1 : 0;
        }
    }
    return 0;
}

// The option's name as the user wrote it, without a value joined to it.
std::string OptionName(const std::string& arg) {
    // Only a double dash has its value cut off: "--foo=bar" is named "--foo", while "-foo=bar" is
    // named whole.
    return arg.compare(0, 2, "--") == 0 ? arg.substr(0, arg.find('=')) : arg;
}

}  // namespace

WindowCommandLine ReadWindowCommandLine(const std::vector<std::string>& args) {
    WindowCommandLine line;
    line.qtArguments = args.size();
    // The first error is kept and reading goes on, so a --help further along is still seen.
    const auto fail = [&line](const std::string& error) {
        if (line.error.empty()) line.error = error;
    };
    bool readingOptions = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (readingOptions && arg == "--") {
            readingOptions = false;
            // The index of "--" is also the count of arguments before it: with "-style x -- /a" it
            // is 2. A second "--" is read as a directory.
            line.qtArguments = i;
            continue;
        }
        // A lone "-" is too short to be an option and is taken as a directory.
        if (readingOptions && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--help" || arg == "-h") {
                line.help = true;
                continue;
            }
            if (arg == "--version" || arg == "-V") {
                line.version = true;
                continue;
            }
            // "--" is not accepted as a value, so "-platform --" is an error instead of swallowing
            // the end of the options.
            const bool valueFollows = i + 1 < args.size() && args[i + 1] != "--";
            const int length = QtOptionLength(arg, valueFollows);
            if (length > 0) {
                // Steps over the value unread, even one with a leading dash; the loop's own ++i
                // accounts for the option itself.
                i += static_cast<size_t>(length - 1);
            } else if (length < 0) {
                fail("option '" + OptionName(arg) + "' requires an argument");
            } else {
                fail("unknown option '" + OptionName(arg) + "'");
            }
            continue;
        }
        if (line.directories.size() == 2) {
            fail("unexpected argument '" + arg + "'");
            continue;
        }
        // The empty name still fills its place, so a later argument does not move up into it.
        if (arg.empty()) fail("a directory name cannot be empty");
        line.directories.push_back(arg);
    }
    return line;
}

std::string WindowHelpText() {
    return "Usage: quillmere [OPTION]... [TARGET [RESULT]]\n"
           "Open a window that watches the directory tree TARGET and copies every file\n"
           "written in it since the start into the directory RESULT, flat, under its\n"
           "bare name. Of the files of one name, the one written last is kept; each\n"
           "change is copied once, whole, with its permission bits less the umask.\n"
           "\n"
           "TARGET and RESULT are chosen in the window with its \".....\" buttons, or\n"
           "named here: then they are chosen as if picked there, by the same rules. A\n"
           "RESULT inside TARGET is refused in a message box, as is a TARGET that is\n"
           "not a readable directory; a RESULT that does not exist yet is waited for.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "  -V, --version  show the version and exit\n"
           "\n"
           "Qt's own options, such as -platform, -display and -style, are taken too,\n"
           "before \"--\"; after it every argument is a directory.\n"
           "Without a display, quillmere-collect TARGET RESULT watches and collects the\n"
           "same way.\n"
           "\n"
           "Exit status: 0 when the window was closed (by Exit, Esc, its close button,\n"
           "or SIGINT, SIGTERM or SIGHUP); 1 when no display could be opened or the\n"
           "output could not be written; 2 for a wrong argument, said before any display\n"
           "is opened.\n";
}

std::string WindowVersionText() {
    return std::string("quillmere (") + QM_TEXT_APP_TITLE + ") " + QM_VERSION_TEXT + "\n" + QM_TEXT_COPYRIGHT_LINE +
           "\n";
}
