#include "NoticeLine.h"

#include <QResizeEvent>

CNoticeLine::CNoticeLine(QWidget* pParent) : QLabel(pParent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // As narrow as the layout makes it: a long notice wraps rather than
    // widening the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

int CNoticeLine::WrappedHeight() const { return text().isEmpty() ? 0 : heightForWidth(width()); }

QSize CNoticeLine::sizeHint() const { return {0, WrappedHeight()}; }

QSize CNoticeLine::minimumSizeHint() const { return sizeHint(); }

// The layout gave the line a new width: the height its text needs there is
// asked for. Once asked, the same height is not asked again until the line
// has had it, so a window that cannot give it (held by a maximum size)
// does not lay itself out without end.
void CNoticeLine::resizeEvent(QResizeEvent* pEvent) {
    QLabel::resizeEvent(pEvent);
    const int nHeight = WrappedHeight();
    if (nHeight == height()) {
        m_nHeightAsked = -1;
        return;
    }
    if (nHeight == m_nHeightAsked) return;
    m_nHeightAsked = nHeight;
    updateGeometry();
}
