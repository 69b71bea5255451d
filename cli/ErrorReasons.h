// The system's reason for an error number, in the program's language. In
// English it is the C library's own description, whatever the locale (the
// library's translations would put another language into an English line);
// in Japanese the catalogue's translation of that description, for the
// errors a command that reads directories and writes its output meets.
#pragma once

#include <string>

std::string ErrorReasonText(int error);
