// English in the source; the Japanese texts, in the style of the program's
// other texts with the katakana words half-width, are in i18n/quillmere_ja.ts.
// English counts are said in the singular for one ("1 file"); Japanese has
// one form for both.
#include "PassStatus.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Language.h"
#include "Nanoseconds.h"
#include "Texts.h"
#include "WatchTexts.h"

namespace {

// The context the texts are translated in.
class PassStatus {
    // tr() looks texts up under this class's name, so renaming the class would cut them off from
    // their translations.
    Q_DECLARE_TR_FUNCTIONS(PassStatus)
};

// Digits are grouped as the system's locale has it, whatever language the texts are in: 1234 may
// read "1,234".
QString Number(qint64 n) { return QLocale::system().toString(n); }

// Only exactly 1 takes the singular; 0 reads "0 files".
QString Files(qint64 n) { return n == 1 ? PassStatus::tr("1 file") : PassStatus::tr("%1 files").arg(Number(n)); }

QString Bytes(qint64 n) { return n == 1 ? PassStatus::tr("1 byte") : PassStatus::tr("%1 bytes").arg(Number(n)); }

QString Amount(qint64 files, qint64 bytes) {
    return PassStatus::tr("%1, %2", "files, bytes").arg(Files(files), Bytes(bytes));
}

// Byte counts are unsigned while Number takes a signed value: anything above INT64_MAX is held at
// it, where a bare cast would turn 2^63 into a negative count.
qint64 Signed(uint64_t n) { return static_cast<qint64>(std::min<uint64_t>(n, INT64_MAX)); }

QString Clock(const QTime& time) { return time.toString(QStringLiteral("HH:mm:ss")); }

// One memory error outweighs any number of file errors, and no count is given then. Otherwise only
// errors of kind file are counted, so two of them read "2 files could not be collected".
QString FailureText(const PassOutcome& outcome) {
    const bool outOfMemory = std::any_of(outcome.errors.begin(), outcome.errors.end(),
                                         [](const PassError& error) { return error.kind == PassError::memory; });
    if (outOfMemory) return PassStatus::tr("memory ran out");
    const auto files = std::count_if(outcome.errors.begin(), outcome.errors.end(),
                                     [](const PassError& error) { return error.kind == PassError::file; });
    return PassStatus::tr("%1 could not be collected").arg(Files(files));
}

// The files this pass left out that no pass before had told of, for a
// newer file of their name or because they cannot be read, after what else
// it did; alone, with the time, where it did nothing else.
QString WithNotCollected(const QString& time, const QString& did, const PassOutcome& outcome) {
    // NotCollected() counts the notKept files too, so the unreadable ones are what remains: with
    // notKept 2 and NotCollected() 5, unread is 3 and the text reads "5 files not collected: 2 for
    // a newer file of the same name, 3 cannot be read".
    const int newer = outcome.notKept;
    const int unread = outcome.NotCollected() - outcome.notKept;
    if (newer + unread == 0) return did;
    QString why;
    if (unread == 0)
        why = PassStatus::tr("%1 not collected: a newer file has the same name").arg(Files(newer));
    else if (newer == 0)
        why = PassStatus::tr("%1 not collected: cannot be read").arg(Files(unread));
    else
        why = PassStatus::tr("%1 not collected: %2 for a newer file of the same name, %3 cannot be read")
                  .arg(Files(newer + unread), Number(newer), Number(unread));
    // A non-empty did already begins with the time, so the time is put in front only where did is
    // empty.
    if (!did.isEmpty()) return PassStatus::tr("%1; %2", "what a pass did; the files it did not collect").arg(did, why);
    return PassStatus::tr("%1 %2", "time, the files a pass did not collect").arg(time, why);
}

// Why a file cannot be read, in the C library's words, and in Japanese for
// the reasons that refuse a read (the command line's words for them).
QString Reason(int error) {
    switch (error) {
    case EACCES:
        return PassStatus::tr("Permission denied");
    case EPERM:
        return PassStatus::tr("Operation not permitted");
    default:
        break;
    }
    // strerrordesc_np gives English words whatever the locale, and null for a number it does not
    // know. In another language, or on null, the bare number is shown: error 5 as "System error
    // 5".
    const char* reason = ProgramLanguage() == Language::english ? strerrordesc_np(error) : nullptr;
    return reason != nullptr ? QString::fromUtf8(reason) : PassStatus::tr("System error %1").arg(error);
}

}  // namespace

StatusText ArmingText() { return PlainStatus(PassStatus::tr("Preparing the watch...")); }

StatusText ArmedText(int64_t referenceTime) {
    // Whole seconds, rounded down: a file written in the second shown may
    // still be older than the instant.
    const QString since =
        QDateTime::fromSecsSinceEpoch(SecondOf(referenceTime)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return PlainStatus(PassStatus::tr("Watching for files written since %1").arg(since));
}

StatusText ScanningText() { return PlainStatus(PassStatus::tr("Looking for files to copy...")); }

StatusText ProgressText(const PassSoFar& soFar) {
    // A negative count of listed files stands for no list yet, so there is no total to show. A
    // count of zero passes on and reads "0 of 0 done".
    if (soFar.listed < 0) return ScanningText();
    const QString counts[] = {Number(soFar.copied), Number(soFar.listed), Number(soFar.bytes),
                              Number(soFar.listedBytes)};
    if (soFar.currentFile.isEmpty())
        return PlainStatus(PassStatus::tr("Copying files: %1 of %2 done, %3 of %4 bytes")
                               .arg(counts[0], counts[1], counts[2], counts[3]));
    // The text gets kPathMark where the path belongs, and the path itself travels beside it, so it
    // never goes through arg().
    return StatusWithPath(PassStatus::tr("Copying files: %1 of %2 done, %3 of %4 bytes; now %5")
                              .arg(counts[0], counts[1], counts[2], counts[3], QString(kPathMark)),
                          soFar.currentFile);
}

StatusText StoppingText() { return PlainStatus(PassStatus::tr("Stopping the copy...")); }

StatusText TargetWaitsText() {
    return PlainStatus(PassStatus::tr("The watch moves to the new directory once the copy is done"));
}

// The first three endings tell only why nothing was copied; the others add the files not
// collected. A completed pass leaves the switch and takes the first text that fits: files waiting
// for room, then files copied, then files not collected alone.
StatusText PassEndText(const PassOutcome& outcome, const QTime& ended) {
    const QString time = Clock(ended);
    const QString copied = Amount(outcome.copied, Signed(outcome.bytes));
    switch (outcome.ending) {
    case PassOutcome::noResult:
        return PlainStatus(PassStatus::tr("%1 Nothing copied: the result directory was not found").arg(time));
    case PassOutcome::resultRefused:
        return PlainStatus(PassStatus::tr("%1 %2", "time, why nothing was copied")
                               .arg(time, FromText(ResultRefusalText(outcome.refusal))));
    case PassOutcome::targetRefused:
        return PlainStatus(
            PassStatus::tr("%1 %2", "time, why nothing was copied").arg(time, FromText(TargetRefusalText())));
    case PassOutcome::stopped:
        return PlainStatus(
            WithNotCollected(time, PassStatus::tr("%1 Copy stopped after %2").arg(time, copied), outcome));
    case PassOutcome::failed:
        // With nothing copied, the amount is left out rather than shown as "0 files, 0 bytes
        // copied".
        if (outcome.copied == 0)
            return PlainStatus(
                WithNotCollected(time, PassStatus::tr("%1 Copy failed: %2").arg(time, FailureText(outcome)), outcome));
        return PlainStatus(WithNotCollected(
            time, PassStatus::tr("%1 Copy failed: %2; %3 copied").arg(time, FailureText(outcome), copied), outcome));
    case PassOutcome::completed:
        break;
    }
    // This comes before CopiedText, which says nothing of waiting files: a pass that copied 3 and
    // has 2 waiting would otherwise look finished.
    if (outcome.waitingForRoom > 0) {
        const QString waiting = Files(outcome.waitingForRoom);
        const QString did =
            outcome.copied == 0
                ? PassStatus::tr("%1 No room yet in the result directory for %2").arg(time, waiting)
                : PassStatus::tr("%1 Copied %2; no room yet in the result directory for %3").arg(time, copied, waiting);
        return PlainStatus(WithNotCollected(time, did, outcome));
    }
    const StatusText copiedText = CopiedText(outcome, ended);
    if (!copiedText.IsEmpty()) return copiedText;
    // CopiedText was empty, so nothing was copied. If no file was left out either, the text stays
    // empty and the pass goes unmentioned.
    return PlainStatus(WithNotCollected(time, QString(), outcome));
}

// The ending is not looked at here, only the count. PassEndText relies on the empty result for a
// pass that copied nothing.
StatusText CopiedText(const PassOutcome& outcome, const QTime& ended) {
    if (outcome.copied == 0) return {};
    const QString time = Clock(ended);
    return PlainStatus(WithNotCollected(
        time, PassStatus::tr("%1 Copied %2").arg(time, Amount(outcome.copied, Signed(outcome.bytes))), outcome));
}

StatusText TotalsText(const RunTotals& totals) {
    // Files not collected are enough for a text: with none copied and 3 left out it reads "in all
    // 0 files, 0 bytes; 3 files not collected".
    if (totals.copied == 0 && totals.notCollected == 0) return {};
    const QString copied = Amount(totals.copied, Signed(totals.bytes));
    if (totals.notCollected == 0) return PlainStatus(PassStatus::tr("in all %1").arg(copied));
    return PlainStatus(PassStatus::tr("in all %1; %2 not collected").arg(copied, Files(totals.notCollected)));
}

StatusText BeingWrittenText(int files) {
    if (files <= 0) return {};
    return PlainStatus(PassStatus::tr("%1 still being written").arg(Files(files)));
}

QString UnreadableText(const std::vector<PassError>& entries) {
    if (entries.empty()) return QString();
    // A few by name: the notice line is for a glance, the rest a count.
    constexpr size_t kNamed = 5;
    QStringList named;
    // Path and reason go in through one arg() call, which fills both places at once. With two
    // chained calls, a path that holds "%2" would have the reason put inside it.
    for (size_t i = 0; i < entries.size() && i < kNamed; ++i)
        named.append(PassStatus::tr("'%1' (%2)", "a path, and why it cannot be read")
                         .arg(FromPath(entries[i].path), Reason(entries[i].error)));
    QString list = named.join(PassStatus::tr(", ", "between two paths"));
    // The rest is counted from the full size: 7 entries give five names "and 2 more", while
    // exactly 5 give the names alone.
    if (entries.size() > kNamed)
        list = PassStatus::tr("%1 and %2 more").arg(list, Number(Signed(entries.size() - kNamed)));
    // The number of entries, not of names shown, picks "it" or "they".
    return entries.size() == 1 ? PassStatus::tr("Not collected, for it cannot be read: %1.").arg(list)
                               : PassStatus::tr("Not collected, for they cannot be read: %1.").arg(list);
}

// The samples come from the same functions as the real texts, so the program's language and the
// locale's digit grouping shape them alike, and a change to a wording is carried over by itself.
QStringList TypicalStatusParts() {
    // A large run's figures: every digit a figure of its own width.
    constexpr int kFiles = 99999;
    // Eleven digits are beyond a 32-bit int, hence the qint64.
    constexpr qint64 kBytes = 99999999999;
    PassOutcome pass;
    pass.copied = kFiles;
    pass.bytes = kBytes;
    RunTotals totals;
    totals.copied = kFiles;
    totals.bytes = kBytes;
    // currentFile stays empty, so ProgressText gives its form without a path, whose length does
    // not hang on any file's name.
    PassSoFar soFar;
    soFar.listed = soFar.copied = kFiles;
    soFar.listedBytes = soFar.bytes = kBytes;
    // Milliseconds times 1,000,000 are nanoseconds, the unit in which ArmedText takes its time.
    const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000000;
    return {ArmedText(now).text,     CopiedText(pass, QTime::currentTime()).text,
            TotalsText(totals).text, ProgressText(soFar).text,
            TargetWaitsText().text,  BeingWrittenText(kFiles).text};
}
