// The window's status line, never cut: a status that fits the line's width
// shows on one line; one that does not shows each of its parts on a line of
// its own, and a part too long for a line goes on at a word's end (or, in
// Japanese, between any two characters). A path too long for a whole line
// is shortened in its middle, so that both its ends stay; nothing else is
// ever left out. The line is two lines high at the least, so that the
// window keeps its height as statuses of one part and of two come and go,
// and as high as its text needs beyond that (the notice line's way with a
// height that follows the width, NoticeLine.h). It is as wide as the
// widest of its typical parts wants, in the font it has. Its text can be
// selected and copied.
#pragma once

#include <QLabel>
#include <QStringList>

#include "StatusText.h"

class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    void SetStatus(const StatusText& status);
    const StatusText& Status() const { return m_status; }
    // The texts the line's width is made for, one on a line.
    void SetTypicalParts(const QStringList& parts);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ShowFitted();
    QString Fitted(int width) const;
    QString FittedPath(int width) const;
    int WrappedHeight() const;
    int AskedHeight() const;

    StatusText m_status;
    QStringList m_typicalParts;
    int m_heightAsked = -1;
};
