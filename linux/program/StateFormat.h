// The text of a state file, shared by its reader and its writer: the lines
// of a record, the escapes that keep any bytes of a name on one line, and
// the frame of a journal's entries (StateFile.h has the format).
#pragma once

#include <cstdint>
#include <string>

#include "Collector.h"

namespace stateformat {

// The first line of each version.
constexpr char kHeaderPrefix[] = "quillmere watch state ";
constexpr char kHeader1[] = "quillmere watch state 1";
constexpr char kHeader2[] = "quillmere watch state 2";
// Escaped, a path of PATH_MAX bytes takes four times as many; no line of a
// state file is longer than this.
constexpr size_t kLongestLine = 20 * 1024;
// "entry", a length and a checksum.
constexpr size_t kLongestEntryLine = 64;

std::string Escaped(const std::string& value);
bool Unescaped(const std::string& value, std::string& out);

std::string StateLine(const FileState& state);
bool ParseState(const std::string& text, FileState& state);
// "DEVICE INODE", and a signed number of nanoseconds.
bool ParseIdentity(const std::string& text, FileIdentity& identity);
bool ParseNanoseconds(const std::string& text, int64_t& nanoseconds);

// The directory (".", "/" or the path before its last '/') and the name of
// the state file at path; false when path names no file (it ends in '/',
// ".", "..").
bool SplitStatePath(const std::string& path, std::string& directory, std::string& name);

// The value of line if it begins with key and a space.
bool Field(const std::string& line, const char* key, std::string& value);

// The five lines of one record.
std::string RecordLines(const std::string& name, const Collector::CopyRecord& record);
std::string ForgetLine(const std::string& name);
// The lines that begin a whole state: its directories and reference time.
std::string WatchLines(const std::string& target, const std::string& result, const FileIdentity& resultIdentity,
                       int64_t since);

// CRC-32 (the one of zlib and PNG) of bytes, going on from crc.
uint32_t Crc32(const std::string& bytes, uint32_t crc = 0);
// The line that frames an entry of payload: "entry LENGTH CHECKSUM".
std::string EntryLine(const std::string& payload);
bool ParseEntryLine(const std::string& line, uint64_t& length, uint32_t& checksum);

}  // namespace stateformat
