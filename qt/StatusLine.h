// The window's status line: one line that is never cut off. A text too
// long for the line's width is shortened in the middle of its path, so the
// words around the path and both ends of the path stay; a text without a
// path, or one whose words alone are too long, loses its end. The whole
// text is in the tooltip, whatever shows.
#pragma once

#include <QLabel>

#include "StatusText.h"

class CStatusLine : public QLabel {
    Q_OBJECT
public:
    explicit CStatusLine(QWidget* pParent = nullptr);

    void SetStatus(const StatusText& status);
    const StatusText& Status() const { return m_status; }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    void ShowFitted();
    QString Fitted(int nWidth) const;

    StatusText m_status;
};
