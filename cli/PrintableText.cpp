// Each byte is judged once: a valid UTF-8 sequence is judged by the
// character it encodes, and a byte that begins no valid sequence is escaped
// on its own and decoding starts again at the next byte, so one bad byte
// never swallows the good text after it. Valid C1 controls are written by
// their code point (\u009b) rather than their bytes, so that \xHH always
// means a byte that was not UTF-8.
#include "PrintableText.h"

#include <cstdint>

namespace {

const char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xf];
}

// The length of the valid UTF-8 sequence at text[pos] and its code point;
// 0 when the byte there begins none.
size_t DecodeAt(const std::string& text, size_t pos, uint32_t& codePoint) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    size_t length;
    uint32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;  // a continuation byte, C0/C1 (overlong by construction) or F5..FF
    }
    if (pos + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3f);
    }
    if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) return 0;
    return length;
}

// Valid characters that print nothing visible or change how the text
// around them is shown.
bool IsHidden(uint32_t c) {
    return (c >= 0x80 && c <= 0x9f) ||      // C1 controls (CSI is U+009B)
           c == 0xad ||                     // soft hyphen
           c == 0x61c ||                    // Arabic letter mark
           c == 0x180e ||                   // Mongolian vowel separator
           (c >= 0x200b && c <= 0x200f) ||  // zero-width space, non-joiner, joiner; LRM, RLM
           (c >= 0x2028 && c <= 0x202e) ||  // line and paragraph separators; embeddings, overrides
           (c >= 0x2060 && c <= 0x206f) ||  // word joiner, invisible operators, isolates, old format controls
           c == 0xfeff ||                   // zero-width no-break space, byte order mark
           (c >= 0xfff9 && c <= 0xfffb) ||  // interlinear annotation
           c == 0xfffe || c == 0xffff ||    // noncharacters
           (c >= 0xe0000 && c <= 0xe007f);  // tag characters
}

}  // namespace

std::string PrintableText(const std::string& text) {
    std::string printable;
    printable.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        uint32_t c = 0;
        const size_t length = DecodeAt(text, pos, c);
        if (length == 0) {
            printable += "\\x";
            AppendHex(printable, static_cast<unsigned char>(text[pos]), 2);
            ++pos;
            continue;
        }
        if (c == '\\') {
            printable += "\\\\";
        } else if (c == '\n') {
            printable += "\\n";
        } else if (c == '\t') {
            printable += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            printable += "\\x";
            AppendHex(printable, c, 2);
        } else if (IsHidden(c)) {
            printable += c > 0xffff ? "\\U" : "\\u";
            AppendHex(printable, c, c > 0xffff ? 8 : 4);
        } else {
            printable.append(text, pos, length);
        }
        pos += length;
    }
    return printable;
}
