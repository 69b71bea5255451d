#include "WindowCommandLine.h"

#include "AppTexts.h"
#include "QuillmereVersion.h"

WindowCommandLine ReadWindowCommandLine(const std::vector<std::string>& args) {
    WindowCommandLine line;
    bool bOptions = true;
    for (const std::string& arg : args) {
        if (bOptions && arg == "--") {
            bOptions = false;
            continue;
        }
        if (bOptions && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--help" || arg == "-h") {
                line.help = true;
            } else if (arg == "--version" || arg == "-V") {
                line.version = true;
            } else if (line.error.empty()) {
                const std::string name = arg.compare(0, 2, "--") == 0 ? arg.substr(0, arg.find('=')) : arg;
                line.error = "unknown option '" + name + "'";
            }
            continue;
        }
        if (line.directories.size() == 2) {
            if (line.error.empty()) line.error = "unexpected argument '" + arg + "'";
            continue;
        }
        if (arg.empty() && line.error.empty()) line.error = "a directory name cannot be empty";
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
           "Qt's own options, such as -platform, -display and -style, are taken too.\n"
           "Without a display, quillmere-collect TARGET RESULT watches and collects the\n"
           "same way.\n"
           "\n"
           "Exit status: 0 when the window was closed (by Exit, Esc, its close button,\n"
           "or SIGINT, SIGTERM or SIGHUP); 1 when no display could be opened or the\n"
           "output could not be written; 2 for a wrong argument.\n";
}

std::string WindowVersionText() {
    return std::string("quillmere (") + QM_TEXT_APP_TITLE + ") " + QM_VERSION_TEXT + "\n" + QM_TEXT_COPYRIGHT_LINE +
           "\n";
}
