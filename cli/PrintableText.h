// File names are outside input: a name may hold a line break, which would
// split one line of output into two for a script that reads it, or an escape
// sequence that a terminal would obey.
#pragma once

#include <string>

// text with every control byte written as \n, \t or \xHH and every backslash
// doubled, so that each line of output stays one line and means one thing.
// Other bytes, UTF-8 included, pass unchanged.
std::string PrintableText(const std::string& text);
