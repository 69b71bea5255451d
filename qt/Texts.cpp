#include "Texts.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

#include "Language.h"

QString FromText(const char* utf8) { return QString::fromUtf8(utf8); }

QString FromText(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString FromPath(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string ToPath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The images are linked in from a static library, where nothing refers to
// their registration, so it is made here, once, by hand.
static void RegisterImages() { Q_INIT_RESOURCE(quillmere); }

QIcon ProgramIcon() {
    static const bool registered = (RegisterImages(), true);
    (void)registered;
    QIcon icon;
    icon.addFile(QStringLiteral(":/icon/Quillmere-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icon/Quillmere-32.png"), QSize(32, 32));
    return icon;
}

// The window speaks the program's language, as the engine's texts do: the
// source texts are English, the Japanese ones come from i18n/. Installed as
// the application object is made, before any window is built.
static void InstallTranslation() {
    if (ProgramLanguage() != Language::japanese) return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral(":/i18n/quillmere_ja.qm"))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}
Q_COREAPP_STARTUP_FUNCTION(InstallTranslation)
