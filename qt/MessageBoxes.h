// The program's message boxes: captioned with the application name, one OK
// button, owned by the window. They open without a nested event loop; done
// runs on the window's thread once the box has been dismissed.
#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

// A refused directory choice: the warning icon, modal to the owner.
QMessageBox* ShowWarning(QWidget* owner, const QString& text, std::function<void()> done = {});
// A file error of a pass: the stop icon, modal to the owner.
QMessageBox* ShowFileError(QWidget* owner, const QString& text, std::function<void()> done = {});
// A memory error of a pass: the warning icon, modal to the whole program.
QMessageBox* ShowMemoryError(QWidget* owner, const QString& text, std::function<void()> done = {});
