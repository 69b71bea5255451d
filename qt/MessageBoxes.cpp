/*
 * Three thin wrappers choose an icon and a modality and leave the rest to one helper, which builds
 * the box, opens it with show() and returns while it is still open.
 */
#include "MessageBoxes.h"

#include <QMessageBox>

#include "AppTexts.h"
#include "Texts.h"

namespace {

QMessageBox* Show(QWidget* owner, QMessageBox::Icon icon, const QString& text, Qt::WindowModality modality,
                  std::function<void()> done) {
    auto* box = new QMessageBox(icon, FromText(QM_TEXT_APP_TITLE), text, QMessageBox::Ok, owner);
    // The box deletes itself once closed, so the pointer handed back is good only until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);  // a path is shown as it is, markup or not
    // The text can be selected and copied, a path in an error included.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setWindowModality(modality);
    // An empty done is not connected, since calling an empty std::function throws.
    if (done) QObject::connect(box, &QMessageBox::finished, box, [done = std::move(done)] { done(); });
    box->show();
    return box;
}

}  // namespace

QMessageBox* ShowWarning(QWidget* owner, const QString& text, std::function<void()> done) {
    return Show(owner, QMessageBox::Warning, text, Qt::WindowModal, std::move(done));
}

QMessageBox* ShowFileError(QWidget* owner, const QString& text, std::function<void()> done) {
    return Show(owner, QMessageBox::Critical, text, Qt::WindowModal, std::move(done));
}

QMessageBox* ShowMemoryError(QWidget* owner, const QString& text, std::function<void()> done) {
    return Show(owner, QMessageBox::Warning, text, Qt::ApplicationModal, std::move(done));
}
