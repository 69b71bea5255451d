/*
 * Turns a watch's state into the text lines of a state file and back, and frames journal entries
 * by length and checksum. Values that may hold any byte are escaped on the way out, so that a
 * newline in a name cannot end its line. The parsers return false for text they cannot read and
 * may have changed their output by then, so callers must drop it. Nothing is kept between calls
 * but the checksum table, built on first use.
 */
#include "StateFormat.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace stateformat {

namespace {

// Lowercase only, the form Escaped and EntryLine write; "A" to "F" give -1 like any other
// character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Entry i is what eight single-bit steps, lowest bit first, make of byte i. For 0x80, seven shifts
// leave 1 and the eighth step gives 0xedb88320.
std::array<uint32_t, 256> CrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

// Digits only, no sign, no space: strtoull would take " -1".
bool ParseDecimal(const std::string& text, uint64_t& value) {
    // UINT64_MAX has 20 digits, so longer text is refused, even if it only has leading zeros.
    if (text.empty() || text.size() > 20) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, so that value never wraps: after 1844674407370955161 a last
        // digit 5 still fits and 6 does not.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

}  // namespace

std::string Escaped(const std::string& value) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        // Where char is signed, bytes from 0x80 are negative: compared as they are, they would
        // pass for control bytes and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

bool Unescaped(const std::string& value, std::string& out) {
    out.clear();
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (i + 1 < value.size() && value[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        // Both digits must be there: a value that ends in "\x0" is refused, not read past its end.
        if (i + 3 >= value.size() || value[i + 1] != 'x') return false;
        const int high = HexDigit(value[i + 2]), low = HexDigit(value[i + 3]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return true;
}

std::string StateLine(const FileState& state) {
    // Five numbers of at most 20 characters, 11 octal digits, five spaces and the terminator take
    // 117 bytes at most.
    char line[160];
    std::snprintf(line, sizeof line, "%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 " %o",
                  state.identity.device, state.identity.inode, state.size, state.modified, state.changed, state.mode);
    return line;
}

bool ParseState(const std::string& text, FileState& state) {
    std::string fields[6];
    size_t begin = 0;
    for (int i = 0; i < 6; ++i) {
        // The last field takes all that is left, so a seventh value brings a space into the mode
        // and fails the octal check. Two spaces in a row make an empty field, which is refused
        // too.
        const size_t space = i < 5 ? text.find(' ', begin) : text.size();
        if (space == std::string::npos) return false;
        fields[i] = text.substr(begin, space - begin);
        begin = space + 1;
    }
    uint64_t mode = 0;
    if (fields[5].empty() || fields[5].size() > 6 || fields[5].find_first_not_of("01234567") != std::string::npos)
        return false;
    // Octal, as StateLine writes it: "100644" gives 33188.
    for (const char c : fields[5]) mode = mode * 8 + static_cast<uint64_t>(c - '0');
    state.mode = static_cast<unsigned int>(mode);
    return ParseDecimal(fields[0], state.identity.device) && ParseDecimal(fields[1], state.identity.inode) &&
           ParseDecimal(fields[2], state.size) && ParseNanoseconds(fields[3], state.modified) &&
           ParseNanoseconds(fields[4], state.changed);
}

bool ParseIdentity(const std::string& text, FileIdentity& identity) {
    const size_t space = text.find(' ');
    return space != std::string::npos && ParseDecimal(text.substr(0, space), identity.device) &&
           ParseDecimal(text.substr(space + 1), identity.inode);
}

bool ParseNanoseconds(const std::string& text, int64_t& nanoseconds) {
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    if (!ParseDecimal(negative ? text.substr(1) : text, magnitude)) return false;
    // The negative side reaches one further: 9223372036854775808 is taken only with a minus sign.
    // Negating it as unsigned avoids the signed overflow.
    if (magnitude > (negative ? static_cast<uint64_t>(INT64_MAX) + 1 : static_cast<uint64_t>(INT64_MAX))) return false;
    nanoseconds = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// "/a/b" gives "/a" and "b", "/b" gives "/" and "b", and "b" alone gives "." and "b". "a/" names
// no file and is refused.
bool SplitStatePath(const std::string& path, std::string& directory, std::string& name) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        directory = ".";
        name = path;
    } else {
        directory = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
    return !name.empty() && name != "." && name != "..";
}

bool Field(const std::string& line, const char* key, std::string& value) {
    const size_t length = std::strlen(key);
    // The space must follow the key directly, or "result" would also match a "result-identity"
    // line. The value may be empty or hold spaces.
    if (line.compare(0, length, key) != 0 || line.size() <= length || line[length] != ' ') return false;
    value = line.substr(length + 1);
    return true;
}

// The order of these five lines is part of the format: StateLines counts its way through a record
// and refuses one whose lines are swapped.
std::string RecordLines(const std::string& name, const Collector::CopyRecord& record) {
    std::string lines = "record " + Escaped(name) + "\n";
    lines += "source " + Escaped(record.sourceRelative) + "\n";
    lines += "source-state " + StateLine(record.source) + "\n";
    lines += "written-state " + StateLine(record.written) + "\n";
    lines += std::string("trusted ") + (record.trusted ? "1" : "0") + "\n";
    return lines;
}

std::string ForgetLine(const std::string& name) { return "forget " + Escaped(name) + "\n"; }

std::string WatchLines(const std::string& target, const std::string& result, const FileIdentity& resultIdentity,
                       int64_t since) {
    std::string lines = "target " + Escaped(target) + "\n";
    lines += "result " + Escaped(result) + "\n";
    lines +=
        "result-identity " + std::to_string(resultIdentity.device) + " " + std::to_string(resultIdentity.inode) + "\n";
    lines += "since " + std::to_string(since) + "\n";
    return lines;
}

// The inversions at both ends let a checksum go on over pieces: Crc32(b, Crc32(a)) equals Crc32 of
// a and b joined. ReadEntry relies on this, starting from 0.
uint32_t Crc32(const std::string& bytes, uint32_t crc) {
    static const std::array<uint32_t, 256> kTable = CrcTable();
    crc = ~crc;
    for (const char c : bytes) crc = kTable[(crc ^ static_cast<unsigned char>(c)) & 0xff] ^ (crc >> 8);
    return ~crc;
}

std::string EntryLine(const std::string& payload) {
    char line[kLongestEntryLine];
    std::snprintf(line, sizeof line, "entry %zu %08" PRIx32 "\n", payload.size(), Crc32(payload));
    return line;
}

bool ParseEntryLine(const std::string& line, uint64_t& length, uint32_t& checksum) {
    std::string rest;
    if (!Field(line, "entry", rest)) return false;
    const size_t space = rest.find(' ');
    // Exactly eight digits, so the checksum fills 32 bits and cannot overflow. The length is only
    // what the line claims; callers compare it with the bytes left before they read.
    if (space == std::string::npos || rest.size() - space - 1 != 8) return false;
    if (!ParseDecimal(rest.substr(0, space), length)) return false;
    checksum = 0;
    for (size_t i = space + 1; i < rest.size(); ++i) {
        const int digit = HexDigit(rest[i]);
        if (digit < 0) return false;
        checksum = checksum * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

}  // namespace stateformat
