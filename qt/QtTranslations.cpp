// Qt's own texts in the locale's language: the folder picker's buttons and
// labels, the message boxes' standard buttons, a field's context menu. They
// come from Qt's translations (qtbase_*.qm, Debian's qt6-translations-l10n),
// for the locale the C library reads messages in (the first of LC_ALL,
// LC_MESSAGES and LANG that is set), the one that chooses the program's own
// language too. Under an English locale, C and POSIX included, Qt's source
// texts are English already, and nothing else is needed.
//
// Installed as the application object is made, before any window exists.
// Nothing refers to this file, so the build compiles it into each program
// that links the window, where a static library would leave it out.
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>

namespace {

QLocale MessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return QLocale(QString::fromLatin1(value));
    }
    return QLocale::c();
}

void InstallQtTranslations() {
    const QLocale locale = MessagesLocale();
    if (locale.language() == QLocale::C || locale.language() == QLocale::English) return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallQtTranslations)
