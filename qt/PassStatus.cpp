// Written in the style of the program's other texts: Japanese, with the
// katakana words half-width.
#include "PassStatus.h"

#include <QLocale>

#include "PassTexts.h"
#include "Texts.h"

namespace {

QString Number(qint64 n) { return QLocale::system().toString(n); }

}  // namespace

QString ArmingText() { return QString::fromUtf8("監視の準備をしています..."); }

QString ScanningText() { return QString::fromUtf8("ｺﾋﾟｰするﾌｧｲﾙを探しています..."); }

QString CopyingText(int nCopied, int nListed, const QString& name) {
    return QString::fromUtf8("ｺﾋﾟｰ中 %1 / %2 ﾌｧｲﾙ: %3").arg(Number(nCopied), Number(nListed), name);
}

QString StoppingText() { return QString::fromUtf8("ｺﾋﾟｰを中止しています..."); }

QString TargetWaitsText() { return QString::fromUtf8("ｺﾋﾟｰが終わりしだい新しい監視ﾃﾞｨﾚｸﾄﾘに切り替えます"); }

QString FinishedText(const PassOutcome& outcome, const QTime& ended) {
    const QString time = ended.toString(QStringLiteral("HH:mm:ss"));
    QString how;
    switch (outcome.ending) {
    case PassOutcome::noResult:
        return QString::fromUtf8("%1 ResultDirectory が見つからないためｺﾋﾟｰしませんでした").arg(time);
    case PassOutcome::resultRefused:
        return QStringLiteral("%1 %2").arg(time, FromText(ResultRefusalText(outcome.refusal)));
    case PassOutcome::completed:
        how = QString::fromUtf8("ｺﾋﾟｰ終了");
        break;
    case PassOutcome::stopped:
        how = QString::fromUtf8("ｺﾋﾟｰ中止");
        break;
    case PassOutcome::failed:
        how = QString::fromUtf8("ｺﾋﾟｰ失敗");
        break;
    }
    QString line = QString::fromUtf8("%1 %2: %3 / %4 ﾌｧｲﾙ, %5 ﾊﾞｲﾄ")
                       .arg(time, how, Number(outcome.nCopied), Number(outcome.nListed),
                            Number(static_cast<qint64>(outcome.nBytes)));
    // The files whose copies already held them were listed but not copied.
    if (outcome.nUpToDate > 0) line += QString::fromUtf8(" (変更なし %1)").arg(Number(outcome.nUpToDate));
    return line;
}
