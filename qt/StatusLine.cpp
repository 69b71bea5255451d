#include "StatusLine.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

CStatusLine::CStatusLine(QWidget* pParent) : QLabel(pParent) {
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

void CStatusLine::SetStatus(const StatusText& status) {
    if (status == m_status) return;
    m_status = status;
    ShowFitted();
}

void CStatusLine::SetTypicalParts(const QStringList& parts) {
    m_typicalParts = parts;
    updateGeometry();
}

QSize CStatusLine::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    int nWidest = 0;
    for (const QString& part : m_typicalParts) nWidest = std::max(nWidest, metrics.horizontalAdvance(part));
    const QMargins margins = contentsMargins();
    // A pixel or two for the glyphs' overhang at the line's ends.
    return {nWidest + margins.left() + margins.right() + 2 * metrics.averageCharWidth(), AskedHeight()};
}

QSize CStatusLine::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), AskedHeight()};
}

// Two lines at the least, or every line the text has at this width.
int CStatusLine::AskedHeight() const {
    const QMargins margins = contentsMargins();
    const int nTwoLines = 2 * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
    return std::max(nTwoLines, WrappedHeight());
}

int CStatusLine::WrappedHeight() const { return text().isEmpty() ? 0 : heightForWidth(width()); }

// The layout gave the line a new width: its text is fitted to it.
void CStatusLine::resizeEvent(QResizeEvent* pEvent) {
    QLabel::resizeEvent(pEvent);
    ShowFitted();
}

void CStatusLine::changeEvent(QEvent* pEvent) {
    QLabel::changeEvent(pEvent);
    if (pEvent->type() == QEvent::FontChange || pEvent->type() == QEvent::StyleChange) {
        ShowFitted();
        updateGeometry();
    }
}

// The text fitted to the width, and the height it needs there asked for.
// Once asked, the same height is not asked again until the line has had it,
// so a window that cannot give it (held by a maximum size) does not lay
// itself out without end.
void CStatusLine::ShowFitted() {
    const QString shown = Fitted(contentsRect().width());
    if (shown != text()) setText(shown);
    const int nHeight = AskedHeight();
    if (nHeight == height()) {
        m_nHeightAsked = -1;
        return;
    }
    if (nHeight == m_nHeightAsked) return;
    m_nHeightAsked = nHeight;
    updateGeometry();
}

QString CStatusLine::Fitted(int nWidth) const {
    const QString& whole = m_status.text;
    if (fontMetrics().horizontalAdvance(whole) <= nWidth) return whole;
    StatusText shown = m_status;
    if (shown.pathLength > 0) {
        const QString path = FittedPath(nWidth);
        shown.text.replace(shown.pathAt, shown.pathLength, path);
        for (qsizetype& at : shown.breaks)
            if (at > shown.pathAt) at += path.size() - shown.pathLength;
    }
    return shown.Parts().join(QLatin1Char('\n'));
}

// The path, or as much of its both ends as a line holds with the characters
// that cling to it (quotes, a colon): the line's word wrap then gives it a
// line of its own where the words before it leave too little room.
QString CStatusLine::FittedPath(int nWidth) const {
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
    const int nRoom = nWidth - metrics.horizontalAdvance(clinging);
    if (metrics.horizontalAdvance(path) <= nRoom) return path;
    // Measured apart from its neighbours, the path may take a pixel or two
    // more among them: the room shrinks a little until it fits.
    for (int nTry = 0; nTry < 4; ++nTry) {
        const QString elided = metrics.elidedText(path, Qt::ElideMiddle, nRoom - 2 * nTry);
        if (metrics.horizontalAdvance(clinging + elided) <= nWidth) return elided;
    }
    return metrics.elidedText(path, Qt::ElideMiddle, std::max(0, nRoom - 8));
}
