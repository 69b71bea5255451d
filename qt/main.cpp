// quillmere: watches one directory tree and collects every file written in it
// since the program started, flat by bare name, into a second directory.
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AppTexts.h"
#include "QuitOnSignal.h"
#include "Texts.h"
#include "WatchWindow.h"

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

// What could not be opened, in the terms the user set it: a -display
// argument or DISPLAY, and WAYLAND_DISPLAY; the platform, when one was asked for.
std::string NoDisplayText(int argc, char** argv) {
    const char* x11 = NonEmpty(std::getenv("DISPLAY"));
    const char* platform = NonEmpty(std::getenv("QT_QPA_PLATFORM"));
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-display") == 0) x11 = argv[i + 1];
        if (std::strcmp(argv[i], "-platform") == 0) platform = argv[i + 1];
    }
    const char* wayland = NonEmpty(std::getenv("WAYLAND_DISPLAY"));
    std::string text;
    if (platform != nullptr && std::strncmp(platform, "xcb", 3) != 0 && std::strncmp(platform, "wayland", 7) != 0) {
        text = "the Qt platform '" + Printable(platform) + "' could not be started";
    } else if (x11 == nullptr && wayland == nullptr) {
        text = "no display could be opened: neither DISPLAY nor WAYLAND_DISPLAY is set";
    } else {
        text = "no display could be opened: ";
        if (wayland != nullptr) text += "the Wayland display '" + Printable(wayland) + "'";
        if (wayland != nullptr && x11 != nullptr) text += " and ";
        if (x11 != nullptr) text += "the X display '" + Printable(x11) + "'";
        text += wayland != nullptr && x11 != nullptr ? " do not answer" : " does not answer";
    }
    return "quillmere: " + text +
           "\nquillmere: without a display, quillmere-collect TARGET RESULT watches and collects the same way"
           " (see quillmere-collect --help)\n";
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

}  // namespace

int main(int argc, char* argv[]) {
    InstallStartHandler(argc, argv);
    QApplication app(argc, argv);
    PassOnStartMessages();
    QApplication::setApplicationName(FromText(QM_TEXT_APP_TITLE));
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setDesktopFileName(QStringLiteral("quillmere"));

    CWatchWindow window;
    QObject::connect(&window, &QDialog::finished, &app, &QCoreApplication::quit);
    // A child of the window, which it closes: it goes with the window.
    new CQuitOnSignal(&window, [&window] { window.close(); });
    window.show();
    return app.exec();
}
