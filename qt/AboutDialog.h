// The About box: the program's icon, the version line, the copyright line
// and OK, as on Windows.
#pragma once

#include <QDialog>

class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* pOwner);
};
