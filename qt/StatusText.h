// A status line's text, with the path in it that a line too narrow for the
// whole text shortens in its middle (StatusLine.h). Texts are put together
// with the path's place marked, so that a path is never read as a
// placeholder ("%1" in a file name) and its place is known after any
// translation has put the words around it in another order.
#pragma once

#include <QMetaType>
#include <QString>

struct StatusText {
    QString text;  // whole
    // text.mid(pathAt, pathLength) is a path; none while pathLength is 0.
    qsizetype pathAt = 0;
    qsizetype pathLength = 0;

    bool IsEmpty() const { return text.isEmpty(); }
    QString Path() const { return text.mid(pathAt, pathLength); }
    bool operator==(const StatusText& o) const {
        return text == o.text && pathAt == o.pathAt && pathLength == o.pathLength;
    }
    bool operator!=(const StatusText& o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(StatusText)

// Stands for the path in a text being put together: a private-use
// character, which no text of the program holds.
constexpr QChar kPathMark(u'\uE000');

inline StatusText PlainStatus(const QString& text) { return {text, 0, 0}; }

// marked with its mark replaced by path.
inline StatusText StatusWithPath(const QString& marked, const QString& path) {
    const qsizetype at = marked.indexOf(kPathMark);
    if (at < 0) return {marked, 0, 0};
    QString text = marked;
    text.replace(at, 1, path);
    return {text, at, path.size()};
}

// status with its path's place marked again, for putting into another text.
inline QString MarkedText(const StatusText& status) {
    if (status.pathLength == 0) return status.text;
    QString marked = status.text;
    marked.replace(status.pathAt, status.pathLength, kPathMark);
    return marked;
}
