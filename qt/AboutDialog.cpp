#include "AboutDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "AppTexts.h"
#include "Texts.h"

// A caption and a close button, as the Windows box has; nothing to minimise.
CAboutDialog::CAboutDialog(QWidget* pOwner)
    : QDialog(pOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(tr("About Quillmere"));
    setObjectName(QStringLiteral("aboutBox"));

    // The large icon, as the Windows box shows it.
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const int extent = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    icon->setPixmap(ProgramIcon().pixmap(QSize(extent, extent)));
    icon->setAlignment(Qt::AlignTop);

    // Plain text: an ampersand shows as itself.
    auto* version = new QLabel(FromText(QM_TEXT_VERSION_LINE), this);
    version->setObjectName(QStringLiteral("versionLine"));
    version->setTextFormat(Qt::PlainText);
    auto* copyright = new QLabel(FromText(QM_TEXT_COPYRIGHT_LINE), this);
    copyright->setObjectName(QStringLiteral("copyrightLine"));
    copyright->setTextFormat(Qt::PlainText);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* lines = new QVBoxLayout;
    lines->addWidget(version);
    lines->addWidget(copyright);
    lines->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon);
    layout->addSpacing(icon->fontMetrics().averageCharWidth() * 2);
    layout->addLayout(lines, 1);
    layout->addSpacing(icon->fontMetrics().averageCharWidth() * 4);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    ok->setFocus();
}
