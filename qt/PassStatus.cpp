// English in the source; the Japanese texts, in the style of the program's
// other texts with the katakana words half-width, are in i18n/quillmere_ja.ts.
#include "PassStatus.h"

#include <QCoreApplication>
#include <QLocale>

#include "Texts.h"
#include "WatchTexts.h"

namespace {

QString Number(qint64 n) { return QLocale::system().toString(n); }

// The context the texts are translated in.
class PassStatus {
    Q_DECLARE_TR_FUNCTIONS(PassStatus)
};

}  // namespace

QString ArmingText() { return PassStatus::tr("Preparing the watch..."); }

QString ScanningText() { return PassStatus::tr("Looking for files to copy..."); }

QString CopyingText(int nCopied, int nListed, const QString& name) {
    return PassStatus::tr("Copying %1 / %2 files: %3").arg(Number(nCopied), Number(nListed), name);
}

QString StoppingText() { return PassStatus::tr("Stopping the copy..."); }

QString TargetWaitsText() { return PassStatus::tr("The watch moves to the new directory once the copy is done"); }

QString FinishedText(const PassOutcome& outcome, const QTime& ended) {
    const QString time = ended.toString(QStringLiteral("HH:mm:ss"));
    QString how;
    switch (outcome.ending) {
    case PassOutcome::noResult:
        return PassStatus::tr("%1 Nothing copied: the result directory was not found").arg(time);
    case PassOutcome::resultRefused:
        return QStringLiteral("%1 %2").arg(time, FromText(ResultRefusalText(outcome.refusal)));
    case PassOutcome::targetRefused:
        return QStringLiteral("%1 %2").arg(time, FromText(TargetRefusalText()));
    case PassOutcome::completed:
        how = PassStatus::tr("Copy done");
        break;
    case PassOutcome::stopped:
        how = PassStatus::tr("Copy stopped");
        break;
    case PassOutcome::failed:
        how = PassStatus::tr("Copy failed");
        break;
    }
    QString line =
        PassStatus::tr("%1 %2: %3 / %4 files, %5 bytes")
            .arg(time, how, Number(outcome.copied), Number(outcome.listed), Number(static_cast<qint64>(outcome.bytes)));
    // The files whose copies already held them were listed but not copied.
    if (outcome.upToDate > 0) line += PassStatus::tr(" (%1 unchanged)").arg(Number(outcome.upToDate));
    return line;
}
