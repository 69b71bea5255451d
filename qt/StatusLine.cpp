#include "StatusLine.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // As wide as its typical texts want, and narrower where the window is
    // made so; as high as its text needs at that width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A path in it can be copied out; a click gives it the focus, and Tab
    // passes it by.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::ClickFocus);
}

void StatusLine::SetStatus(const StatusText& status) {
    if (status == m_status) return;
    m_status = status;
    ShowFitted();
}

void StatusLine::SetTypicalParts(const QStringList& parts) {
    m_typicalParts = parts;
    updateGeometry();
}

QSize StatusLine::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (const QString& part : m_typicalParts) widest = std::max(widest, metrics.horizontalAdvance(part));
    const QMargins margins = contentsMargins();
    // A pixel or two for the glyphs' overhang at the line's ends.
    return {widest + margins.left() + margins.right() + 2 * metrics.averageCharWidth(), AskedHeight()};
}

QSize StatusLine::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), AskedHeight()};
}

// Two lines at the least, or every line the text has at this width.
int StatusLine::AskedHeight() const {
    const QMargins margins = contentsMargins();
    const int twoLines = 2 * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
    return std::max(twoLines, WrappedHeight());
}

int StatusLine::WrappedHeight() const { return text().isEmpty() ? 0 : heightForWidth(width()); }

// The layout gave the line a new width: its text is fitted to it.
void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    ShowFitted();
}

void StatusLine::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        ShowFitted();
        updateGeometry();
    }
}

// The text fitted to the width, and the height it needs there asked for.
// Once asked, the same height is not asked again until the line has had it,
// so a window that cannot give it (held by a maximum size) does not lay
// itself out without end.
void StatusLine::ShowFitted() {
    const QString shown = Fitted(contentsRect().width());
    if (shown != text()) setText(shown);
    const int wanted = AskedHeight();
    if (wanted == height()) {
        m_heightAsked = -1;
        return;
    }
    if (wanted == m_heightAsked) return;
    m_heightAsked = wanted;
    updateGeometry();
}

QString StatusLine::Fitted(int width) const {
    const QString& whole = m_status.text;
    if (fontMetrics().horizontalAdvance(whole) <= width) return whole;
    StatusText shown = m_status;
    if (shown.pathLength > 0) {
        const QString path = FittedPath(width);
        shown.text.replace(shown.pathAt, shown.pathLength, path);
        for (qsizetype& at : shown.breaks)
            if (at > shown.pathAt) at += path.size() - shown.pathLength;
    }
    return shown.Parts().join(QLatin1Char('\n'));
}

// The path, or as much of its both ends as a line holds with the characters
// that cling to it (quotes, a colon): the line's word wrap then gives it a
// line of its own where the words before it leave too little room.
QString StatusLine::FittedPath(int width) const {
    const QFontMetrics metrics = fontMetrics();
    const QString& text = m_status.text;
    qsizetype wordStart = m_status.pathAt;
    while (wordStart > 0 && !text.at(wordStart - 1).isSpace()) --wordStart;
    qsizetype wordEnd = m_status.pathAt + m_status.pathLength;
    while (wordEnd < text.size() && !text.at(wordEnd).isSpace()) ++wordEnd;
    const QString clinging =
        text.mid(wordStart, m_status.pathAt - wordStart) +
        text.mid(m_status.pathAt + m_status.pathLength, wordEnd - m_status.pathAt - m_status.pathLength);
    const QString path = m_status.Path();
    const int room = width - metrics.horizontalAdvance(clinging);
    if (metrics.horizontalAdvance(path) <= room) return path;
    // Measured apart from its neighbours, the path may take a pixel or two
    // more among them: the room shrinks a little until it fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QString elided = metrics.elidedText(path, Qt::ElideMiddle, room - 2 * attempt);
        if (metrics.horizontalAdvance(clinging + elided) <= width) return elided;
    }
    return metrics.elidedText(path, Qt::ElideMiddle, std::max(0, room - 8));
}
