#include "NoticeLine.h"

#include <QResizeEvent>

NoticeLine::NoticeLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // As narrow as the layout makes it: a long notice wraps rather than
    // widening the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

int NoticeLine::WrappedHeight() const { return text().isEmpty() ? 0 : heightForWidth(width()); }

QSize NoticeLine::sizeHint() const { return {0, WrappedHeight()}; }

QSize NoticeLine::minimumSizeHint() const { return sizeHint(); }

// The layout gave the line a new width: the height its text needs there is
// asked for. Once asked, the same height is not asked again until the line
// has had it, so a window that cannot give it (held by a maximum size)
// does not lay itself out without end.
void NoticeLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    const int wanted = WrappedHeight();
    if (wanted == height()) {
        m_heightAsked = -1;
        return;
    }
    if (wanted == m_heightAsked) return;
    m_heightAsked = wanted;
    updateGeometry();
}
