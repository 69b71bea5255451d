// The About box: the program's icon, the version line, the copyright line
// and OK, as on Windows; the version line gives the version of the build
// (QuillmereVersion.h), where the Windows box keeps its own text.
#pragma once

#include <QDialog>

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* owner);
};
