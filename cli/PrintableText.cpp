#include "PrintableText.h"

std::string PrintableText(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string printable;
    printable.reserve(text.size());
    for (unsigned char ch : text) {
        if (ch == '\\') {
            printable += "\\\\";
        } else if (ch == '\n') {
            printable += "\\n";
        } else if (ch == '\t') {
            printable += "\\t";
        } else if (ch < 0x20 || ch == 0x7f) {
            printable += "\\x";
            printable += kHex[ch >> 4];
            printable += kHex[ch & 0xf];
        } else {
            printable += static_cast<char>(ch);
        }
    }
    return printable;
}
