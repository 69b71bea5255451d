// quillmere [TARGET [RESULT]]: watches one directory tree and collects every
// file written in it since the program started, flat by bare name, into a
// second directory. The arguments are read before any display is opened:
// --help and --version answer on standard output, and a wrong argument is
// said on standard error with exit status 2, with a display or without.
//
// Without a display Qt ends the program in QApplication's constructor with
// qFatal, which aborts (status 134, a core dump) after advice to reinstall
// the application. The fatal message comes through the message handler
// first, so a handler installed for the constructor alone says instead what
// is wrong and what serves without a display, and exits with status 1. Qt's
// own messages of the start are held back meanwhile: after a start that
// failed they explain nothing our line does not, and after one that worked
// they are passed on as they came.
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AppTexts.h"
#include "Language.h"
#include "QuitOnSignal.h"
#include "Texts.h"
#include "WatchWindow.h"
#include "WindowCommandLine.h"

namespace {

struct HeldMessage {
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString text;
};

QtMessageHandler g_previousHandler = nullptr;
std::vector<HeldMessage> g_held;
std::string g_noDisplayText;

// A display name is ASCII; anything else in it is outside input.
std::string Printable(const char* text) {
    static const char kHex[] = "0123456789abcdef";
    std::string printable;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto ch = static_cast<unsigned char>(*p);
        if (ch >= 0x20 && ch < 0x7f && ch != '\\') {
            printable += static_cast<char>(ch);
        } else {
            printable += ch == '\\' ? "\\\\" : std::string("\\x") + kHex[ch >> 4] + kHex[ch & 0xf];
        }
    }
    return printable;
}

const char* NonEmpty(const char* value) { return value != nullptr && *value != '\0' ? value : nullptr; }

// What could not be opened, in the terms the user set it: the X display of
// a -display argument or DISPLAY, and the Wayland display when Qt tries one
// (asked for by the platform, or first in a Wayland session); the platform,
// when another was asked for. In the program's language: Qt's translations
// are not loaded yet.
std::string NoDisplayText(int argc, char** argv) {
    const char* x11 = NonEmpty(std::getenv("DISPLAY"));
    const char* platform = NonEmpty(std::getenv("QT_QPA_PLATFORM"));
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-display") == 0) x11 = argv[i + 1];
        if (std::strcmp(argv[i], "-platform") == 0) platform = argv[i + 1];
    }
    const char* session = NonEmpty(std::getenv("XDG_SESSION_TYPE"));
    const bool triesWayland = platform != nullptr ? std::strncmp(platform, "wayland", 7) == 0
                                                  : session != nullptr && std::strcmp(session, "wayland") == 0;
    const bool triesX = platform == nullptr || std::strstr(platform, "xcb") != nullptr;
    const char* wayland = NonEmpty(std::getenv("WAYLAND_DISPLAY"));
    if (wayland == nullptr) wayland = "wayland-0";  // Qt's choice then
    const bool japanese = ProgramLanguage() == Language::japanese;
    const auto quoted = [](const char* name) { return "'" + Printable(name) + "'"; };

    std::string text;
    if (!triesWayland && !triesX) {
        text = japanese ? "Qt のプラットフォーム " + quoted(platform) + " を開始できません"
                        : "the Qt platform " + quoted(platform) + " could not be started";
    } else {
        std::vector<std::string> tried;
        if (triesWayland)
            tried.push_back((japanese ? "Wayland ディスプレイ " : "the Wayland display ") + quoted(wayland));
        if (triesX && x11 != nullptr) tried.push_back((japanese ? "X ディスプレイ " : "the X display ") + quoted(x11));
        text = japanese ? "ディスプレイを開けません: " : "no display could be opened: ";
        if (!tried.empty()) {
            text += tried[0] + (tried.size() > 1 ? (japanese ? " と " : " and ") + tried[1] : std::string());
            text += japanese ? " が応答しません" : tried.size() > 1 ? " do not answer" : " does not answer";
        }
        if (triesX && x11 == nullptr) {
            if (!tried.empty()) text += japanese ? "。" : ", and ";
            text += japanese ? "DISPLAY が設定されていません" : "DISPLAY is not set";
        }
    }
    const char* withoutDisplay =
        japanese ? "ディスプレイがなくても quillmere-collect TARGET RESULT で同じように監視して集められます"
                   " (quillmere-collect --help を参照)"
                 : "without a display, quillmere-collect TARGET RESULT watches and collects the same way"
                   " (see quillmere-collect --help)";
    return "quillmere: " + text + "\nquillmere: " + withoutDisplay + "\n";
}

void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // No way back into Qt from here, and no destructor of a half-made
        // application to run.
        (void)!write(STDERR_FILENO, g_noDisplayText.data(), g_noDisplayText.size());
        _exit(1);
    }
    g_held.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                      context.category ? context.category : "", context.line, text});
}

void InstallStartHandler(int argc, char** argv) {
    g_noDisplayText = NoDisplayText(argc, argv);
    g_previousHandler = qInstallMessageHandler(OnStartMessage);
}

void PassOnStartMessages() {
    qInstallMessageHandler(g_previousHandler);
    for (const HeldMessage& m : g_held) {
        const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                         m.function.empty() ? nullptr : m.function.c_str(),
                                         m.category.empty() ? nullptr : m.category.c_str());
        qt_message_output(m.type, context, m.text);
    }
    g_held.clear();
}

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

// As coreutils do: output that did not arrive whole is a failure.
int Answer(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        const std::string error = std::string("quillmere: write error: ") + std::strerror(errno) + "\n";
        (void)!write(STDERR_FILENO, error.data(), error.size());
        return kExitFailed;
    }
    return kExitDone;
}

}  // namespace

int main(int argc, char* argv[]) {
    const WindowCommandLine line = ReadWindowCommandLine(Arguments(argc, argv));
    if (line.help) return Answer(WindowHelpText());
    if (line.version) return Answer(WindowVersionText());
    if (!line.error.empty()) {
        std::fprintf(stderr, "quillmere: %s\nTry 'quillmere --help' for more information.\n", line.error.c_str());
        return kExitUsage;
    }

    // Qt sees the arguments before "--" alone, and keeps them for the
    // application's life.
    int qtArgc = static_cast<int>(line.qtArguments) + 1;
    std::vector<char*> qtArgv(argv, argv + qtArgc);
    qtArgv.push_back(nullptr);
    InstallStartHandler(qtArgc, qtArgv.data());
    QApplication app(qtArgc, qtArgv.data());
    PassOnStartMessages();
    QApplication::setApplicationName(FromText(QM_TEXT_APP_TITLE));
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setDesktopFileName(QStringLiteral("quillmere"));

    WatchWindow window;
    QObject::connect(&window, &QDialog::finished, &app, &QCoreApplication::quit);
    // A child of the window, which it closes: it goes with the window.
    new QuitOnSignal(&window, [&window] { window.close(); });
    window.show();
    window.ChooseFromCommandLine(line.directories);
    return app.exec();
}
