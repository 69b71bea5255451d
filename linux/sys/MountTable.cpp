// A mountinfo line is "id parent major:minor root point options [optional
// fields…] - type source super-options", fields separated by single spaces;
// the optional fields are any number, so the type is found after the lone
// "-". The kernel writes a space, tab, newline or backslash in a path as an
// octal escape ("\040"), so that every line splits the same way.
#include "MountTable.h"

#include <unistd.h>

#include <cstdlib>

namespace {

std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size();) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 4;
        } else {
            out += field[i++];
        }
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (at <= line.size()) {
        size_t space = line.find(' ', at);
        if (space == std::string::npos) space = line.size();
        fields.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    return fields;
}

bool ParseLine(const std::string& line, MountEntry& entry) {
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() < 10) return false;
    size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    if (separator + 1 >= fields.size()) return false;
    char* end = nullptr;
    const long id = std::strtol(fields[0].c_str(), &end, 10);
    if (fields[0].empty() || *end != '\0' || fields[4].empty() || fields[4][0] != '/') return false;
    entry.id = static_cast<int>(id);
    entry.point = Unescape(fields[4]);
    entry.type = Unescape(fields[separator + 1]);
    return !entry.type.empty();
}

}  // namespace

std::vector<MountEntry> ParseMountTable(const std::string& text) {
    std::vector<MountEntry> entries;
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        MountEntry entry;
        if (ParseLine(text.substr(at, eol - at), entry)) entries.push_back(std::move(entry));
        at = eol + 1;
    }
    return entries;
}

std::string ReadMountTable(int fd) {
    std::string text;
    if (fd < 0) return text;
    char buffer[16 * 1024];
    ssize_t n;
    off_t at = 0;
    while ((n = pread(fd, buffer, sizeof buffer, at)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    return text;
}
