// quillmere: watches one directory tree and collects every file written in it
// since the program started, flat by bare name, into a second directory.
#include <QApplication>

#include "AppTexts.h"
#include "QuitOnSignal.h"
#include "Texts.h"
#include "WatchWindow.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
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
