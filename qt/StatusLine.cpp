#include "StatusLine.h"

#include <QEvent>
#include <QFontMetrics>

CStatusLine::CStatusLine(QWidget* pParent) : QLabel(pParent) {
    setTextFormat(Qt::PlainText);
    // As wide as the layout makes it: a long text is shortened rather than
    // widening the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumHeight(fontMetrics().height());
}

void CStatusLine::SetStatus(const StatusText& status) {
    if (status == m_status) return;
    m_status = status;
    setToolTip(status.text);
    ShowFitted();
}

void CStatusLine::resizeEvent(QResizeEvent* pEvent) {
    QLabel::resizeEvent(pEvent);
    ShowFitted();
}

void CStatusLine::changeEvent(QEvent* pEvent) {
    QLabel::changeEvent(pEvent);
    if (pEvent->type() == QEvent::FontChange || pEvent->type() == QEvent::StyleChange) ShowFitted();
}

void CStatusLine::ShowFitted() {
    const QString shown = Fitted(contentsRect().width());
    if (shown != text()) setText(shown);
}

QString CStatusLine::Fitted(int nWidth) const {
    const QFontMetrics metrics = fontMetrics();
    const QString& whole = m_status.text;
    if (metrics.horizontalAdvance(whole) <= nWidth) return whole;
    if (m_status.pathLength > 0) {
        const QString before = whole.left(m_status.pathAt);
        const QString after = whole.mid(m_status.pathAt + m_status.pathLength);
        // The parts are measured apart, and glyphs at the joins may take a
        // pixel or two more together: the room shrinks a little until the
        // whole fits.
        int nRoom = nWidth - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
        for (int nTry = 0; nTry < 4 && nRoom > metrics.horizontalAdvance(QChar(0x2026)); ++nTry, nRoom -= 2) {
            const QString fitted = before + metrics.elidedText(m_status.Path(), Qt::ElideMiddle, nRoom) + after;
            if (metrics.horizontalAdvance(fitted) <= nWidth) return fitted;
        }
    }
    return metrics.elidedText(whole, Qt::ElideRight, nWidth);
}
