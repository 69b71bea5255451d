// A status line's text, with the path in it that a line too narrow for the
// path shortens in its middle, and the places between its parts where the
// line may go on in a new line (StatusLine.h). Texts are put together with
// the path's place marked, so that a path is never read as a placeholder
// ("%1" in a file name) and its place is known after any translation has
// put the words around it in another order.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// Between two parts of a status on one line; a new line takes its place
// where the two do not fit on one. The same in every language.
inline const QString kBesideSeparator = QStringLiteral(" \u2014 ");

struct StatusText {
    QString text;  // whole, on one line
    // text.mid(pathAt, pathLength) is a path; none while pathLength is 0.
    qsizetype pathAt = 0;
    qsizetype pathLength = 0;
    // Where a kBesideSeparator joins two parts, in order.
    QList<qsizetype> breaks;

    bool IsEmpty() const { return text.isEmpty(); }
    QString Path() const { return text.mid(pathAt, pathLength); }
    // The parts, each without the separators around it.
    QStringList Parts() const {
        QStringList parts;
        qsizetype from = 0;
        for (qsizetype at : breaks) {
            parts.append(text.mid(from, at - from));
            from = at + kBesideSeparator.size();
        }
        parts.append(text.mid(from));
        return parts;
    }
    bool operator==(const StatusText& o) const {
        return text == o.text && pathAt == o.pathAt && pathLength == o.pathLength && breaks == o.breaks;
    }
    bool operator!=(const StatusText& o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(StatusText)

// Stands for the path in a text being put together: a private-use
// character, which no text of the program holds.
constexpr QChar kPathMark(u'\uE000');

inline StatusText PlainStatus(const QString& text) { return {text, 0, 0, {}}; }

// marked with its mark replaced by path.
inline StatusText StatusWithPath(const QString& marked, const QString& path) {
    const qsizetype at = marked.indexOf(kPathMark);
    if (at < 0) return PlainStatus(marked);
    QString text = marked;
    text.replace(at, 1, path);
    return {text, at, path.size(), {}};
}

// second beside first (the totals beside a pass, a notice beside the
// progress), on one line where both fit; either may be empty.
inline StatusText Beside(const StatusText& first, const StatusText& second) {
    if (first.IsEmpty()) return second;
    if (second.IsEmpty()) return first;
    StatusText both = first;
    const qsizetype offset = first.text.size() + kBesideSeparator.size();
    both.text += kBesideSeparator + second.text;
    both.breaks.append(first.text.size());
    for (qsizetype at : second.breaks) both.breaks.append(offset + at);
    if (first.pathLength == 0 && second.pathLength > 0) {
        both.pathAt = offset + second.pathAt;
        both.pathLength = second.pathLength;
    }
    return both;
}
