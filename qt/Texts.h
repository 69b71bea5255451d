// Between the engine's byte strings and Qt's strings. The program's own texts
// are UTF-8 literals; paths are the file system's bytes, which Qt decodes
// and encodes with the locale's file-name codec, so a path goes back to the
// engine exactly as the picker returned it.
#pragma once

#include <QIcon>
#include <QString>
#include <string>

// One of the program's texts (res/AppTexts.h, the engine's texts).
QString FromText(const char* utf8);
QString FromText(const std::string& utf8);
// A path as the engine holds it, for display.
QString FromPath(const std::string& path);
// A path that Qt returned, as the bytes the engine works on.
std::string ToPath(const QString& path);
// The program's icon, 16 and 32 pixels.
QIcon ProgramIcon();
