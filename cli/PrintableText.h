// File names and arguments are outside input, and every message shows them
// through one function: a name may hold a line break, which would split one
// line of output into two for a script that reads it, an escape sequence or
// a C1 control that a terminal would obey, bytes that are no UTF-8 at all,
// or invisible characters that make it read as another name (a
// right-to-left override turns "exe.txt" around).
#pragma once

#include <string>

// text with everything that is not printable text escaped, so that each
// line of output stays one line and means one thing:
//   \\ for a backslash; \n and \t for a line break and a tab;
//   \xHH for any other C0 control, for DEL, and for each byte that is not
//     part of a valid UTF-8 sequence (overlong forms and surrogates count
//     as invalid);
//   \uHHHH (\UHHHHHHHH above U+FFFF) for a valid character that is a C1
//     control (U+0080-U+009F), a bidirectional control, a line or paragraph
//     separator, an invisible format character (soft hyphen, zero-width
//     spaces and joiners, word joiner, byte order mark, tag characters), or
//     a noncharacter U+FFFE/U+FFFF.
// Printable UTF-8, Japanese included, passes unchanged.
std::string PrintableText(const std::string& text);
