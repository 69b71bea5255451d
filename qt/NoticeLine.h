// A word-wrapped line of text whose height follows the width it is given.
//
// A QLabel with word wrap answers the height-for-width protocol, and a
// top-level window's layout does not honour that protocol in the window's
// minimum and maximum size: the window is sized for one line, and the rows
// above the label are squeezed below their own size hints to make room for
// its other lines. This line reports the height of its wrapped text at its
// current width as a plain size hint instead, and asks for a new layout
// when a new width changes that height, so the window grows and shrinks
// with it and every other row keeps its size.
#pragma once

#include <QLabel>

class NoticeLine : public QLabel {
    Q_OBJECT
public:
    explicit NoticeLine(QWidget* parent = nullptr);

    // Empty text takes no room at all.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int WrappedHeight() const;
    int m_heightAsked = -1;
};
