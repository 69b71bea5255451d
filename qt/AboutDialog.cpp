#include "AboutDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "AppTexts.h"
#include "QuillmereVersion.h"
#include "Texts.h"

// A caption and a close button, as the Windows box has; nothing to minimise.
AboutDialog::AboutDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setWindowTitle(tr("About Quillmere"));
    setObjectName(QStringLiteral("aboutBox"));

    // The large icon, as the Windows box shows it.
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const int extent = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    icon->setPixmap(ProgramIcon().pixmap(QSize(extent, extent)));
    icon->setAlignment(Qt::AlignTop);

    // The Windows box's words, with the version this build has, in full.
    // Plain text: an ampersand shows as itself.
    const QString versionLine =
        QStringLiteral("%1 Version %2").arg(FromText(QM_TEXT_APP_TITLE), QStringLiteral(QM_VERSION_TEXT));
    auto* version = new QLabel(versionLine, this);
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
