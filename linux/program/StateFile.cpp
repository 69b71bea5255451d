// The format, version 1:
//
//   quillmere watch state 1
//   target PATH
//   result PATH
//   result-identity DEVICE INODE
//   since NANOSECONDS
//   record NAME
//   source RELATIVE
//   source-state DEVICE INODE SIZE MODIFIED CHANGED MODE
//   written-state DEVICE INODE SIZE MODIFIED CHANGED MODE
//   trusted 0|1
//   …one group of five lines for each record…
//   end
//
// Paths and names are written with '\\' as "\\\\" and every byte below 0x20
// or at 0x7f as "\\xHH", so that each value is one line whatever bytes it
// holds. The last line says the file is whole.
#include "StateFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

constexpr char kHeader[] = "quillmere watch state 1";

std::string Escaped(const std::string& value) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : value) {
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

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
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
        if (i + 3 >= value.size() || value[i + 1] != 'x') return false;
        const int high = HexDigit(value[i + 2]), low = HexDigit(value[i + 3]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return true;
}

std::string StateLine(const FileState& state) {
    char line[160];
    std::snprintf(line, sizeof line, "%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 " %o",
                  state.identity.device, state.identity.inode, state.size, state.modified, state.changed, state.mode);
    return line;
}

bool ParseState(const std::string& text, FileState& state) {
    std::istringstream in(text);
    in >> state.identity.device >> state.identity.inode >> state.size >> state.modified >> state.changed >> std::oct >>
        state.mode;
    return !in.fail() && (in >> std::ws).eof();
}

// The value of line if it begins with key and a space.
bool Field(const std::string& line, const char* key, std::string& value) {
    const size_t length = std::strlen(key);
    if (line.compare(0, length, key) != 0 || line.size() <= length || line[length] != ' ') return false;
    value = line.substr(length + 1);
    return true;
}

}  // namespace

int LoadWatchState(const std::string& path, SavedWatch& saved, std::string& problem) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            return error;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);

    saved = SavedWatch();
    std::istringstream in(text);
    std::string line, value;
    auto bad = [&](const std::string& what) {
        problem = what;
        return EINVAL;
    };
    if (!std::getline(in, line) || line != kHeader) return bad("it is no state file of quillmere-collect");
    bool ended = false, haveTarget = false, haveResult = false, haveSince = false;
    while (std::getline(in, line)) {
        if (line == "end") {
            ended = true;
            break;
        }
        if (Field(line, "target", value)) {
            if (!Unescaped(value, saved.target)) return bad("its target cannot be read");
            haveTarget = true;
        } else if (Field(line, "result", value)) {
            if (!Unescaped(value, saved.result)) return bad("its result cannot be read");
            haveResult = true;
        } else if (Field(line, "result-identity", value)) {
            std::istringstream fields(value);
            fields >> saved.resultIdentity.device >> saved.resultIdentity.inode;
            if (fields.fail()) return bad("its result's identity cannot be read");
        } else if (Field(line, "since", value)) {
            std::istringstream fields(value);
            fields >> saved.since;
            if (fields.fail()) return bad("its reference time cannot be read");
            haveSince = true;
        } else if (Field(line, "record", value)) {
            std::pair<std::string, Collector::CopyRecord> record;
            std::string source, sourceState, writtenState, trusted;
            if (!Unescaped(value, record.first) || !std::getline(in, line) || !Field(line, "source", source) ||
                !Unescaped(source, record.second.sourceRelative) || !std::getline(in, line) ||
                !Field(line, "source-state", sourceState) || !ParseState(sourceState, record.second.source) ||
                !std::getline(in, line) || !Field(line, "written-state", writtenState) ||
                !ParseState(writtenState, record.second.written) || !std::getline(in, line) ||
                !Field(line, "trusted", trusted) || (trusted != "0" && trusted != "1"))
                return bad("a copy record in it cannot be read");
            record.second.trusted = trusted == "1";
            saved.records.push_back(std::move(record));
        } else {
            return bad("it has a line that is none of a state file's");
        }
    }
    if (!ended) return bad("it is cut short");
    if (!haveTarget || !haveResult || !haveSince) return bad("it lacks its directories or its reference time");
    return 0;
}

int SaveWatchState(const std::string& path, const SavedWatch& saved) {
    std::string text = std::string(kHeader) + "\n";
    text += "target " + Escaped(saved.target) + "\n";
    text += "result " + Escaped(saved.result) + "\n";
    text += "result-identity " + std::to_string(saved.resultIdentity.device) + " " +
            std::to_string(saved.resultIdentity.inode) + "\n";
    text += "since " + std::to_string(saved.since) + "\n";
    for (const auto& [name, record] : saved.records) {
        text += "record " + Escaped(name) + "\n";
        text += "source " + Escaped(record.sourceRelative) + "\n";
        text += "source-state " + StateLine(record.source) + "\n";
        text += "written-state " + StateLine(record.written) + "\n";
        text += std::string("trusted ") + (record.trusted ? "1" : "0") + "\n";
    }
    text += "end\n";

    // Beside the file, so that the rename stays on its file system.
    uint32_t tag = 0;
    if (getrandom(&tag, sizeof tag, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof tag))
        tag = static_cast<uint32_t>(getpid());
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.new", tag);
    const std::string temporary = path + suffix;
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) return errno;
    int error = 0;
    for (size_t done = 0; done < text.size() && error == 0;) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            error = n < 0 ? errno : ENOSPC;
        else
            done += static_cast<size_t>(n);
    }
    // On the disk before the name points at it: a power cut leaves the old
    // file or the new one, whole.
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) unlink(temporary.c_str());
    return error;
}
