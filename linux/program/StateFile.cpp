#include "StateFile.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "HeldDirectory.h"
#include "StateFormat.h"
#include "StateJournal.h"
#include "TreeMembership.h"

using namespace stateformat;

namespace {

constexpr size_t kPayloadPiece = 64 * 1024;

// The lines of a whole state, or of a later entry of a journal (records
// only), taken one at a time.
class StateLines {
public:
    explicit StateLines(bool whole) : m_whole(whole) {}

    // False, with problem, for a line that is none of a state file's.
    bool Take(const std::string& line, std::string& problem) {
        if (m_recordLine > 0) return TakeRecordLine(line, problem);
        std::string value;
        if (Field(line, "record", value)) {
            m_record = {};
            if (!Unescaped(value, m_record.first)) return Bad("a copy record in it cannot be read", problem);
            m_recordLine = 1;
            return true;
        }
        if (!m_whole && Field(line, "forget", value)) {
            std::string name;
            if (!Unescaped(value, name)) return Bad("a copy record in it cannot be read", problem);
            changes.emplace_back(std::move(name), std::nullopt);
            return true;
        }
        if (m_whole && Field(line, "target", value)) {
            if (!Unescaped(value, target)) return Bad("its target cannot be read", problem);
            m_haveTarget = true;
            return true;
        }
        if (m_whole && Field(line, "result", value)) {
            if (!Unescaped(value, result)) return Bad("its result cannot be read", problem);
            m_haveResult = true;
            return true;
        }
        if (m_whole && Field(line, "result-identity", value)) {
            if (!ParseIdentity(value, resultIdentity)) return Bad("its result's identity cannot be read", problem);
            return true;
        }
        if (m_whole && Field(line, "since", value)) {
            if (!ParseNanoseconds(value, since)) return Bad("its reference time cannot be read", problem);
            m_haveSince = true;
            return true;
        }
        return Bad("it has a line that is none of a state file's", problem);
    }

    // False, with problem, when what was taken is not whole.
    bool Finish(std::string& problem) const {
        if (m_recordLine > 0) return Bad("a copy record in it cannot be read", problem);
        if (m_whole && !(m_haveTarget && m_haveResult && m_haveSince))
            return Bad("it lacks its directories or its reference time", problem);
        return true;
    }

    std::string target;
    std::string result;
    FileIdentity resultIdentity;
    int64_t since = 0;
    // In the order taken; no record: the name's record is gone.
    std::vector<std::pair<std::string, std::optional<Collector::CopyRecord>>> changes;

private:
    static bool Bad(const char* what, std::string& problem) {
        problem = what;
        return false;
    }

    bool TakeRecordLine(const std::string& line, std::string& problem) {
        static const char* const kKeys[] = {"", "source", "source-state", "written-state", "trusted"};
        std::string value;
        if (!Field(line, kKeys[m_recordLine], value)) return Bad("a copy record in it cannot be read", problem);
        Collector::CopyRecord& record = m_record.second;
        bool good = true;
        switch (m_recordLine) {
        case 1:
            good = Unescaped(value, record.sourceRelative);
            break;
        case 2:
            good = ParseState(value, record.source);
            break;
        case 3:
            good = ParseState(value, record.written);
            break;
        default:
            good = value == "0" || value == "1";
            record.trusted = value == "1";
            break;
        }
        if (!good) return Bad("a copy record in it cannot be read", problem);
        if (++m_recordLine == 5) {
            changes.emplace_back(std::move(m_record.first), std::move(m_record.second));
            m_recordLine = 0;
        }
        return true;
    }

    bool m_whole;
    int m_recordLine = 0;  // the next line of a record being taken, 1 to 4; 0 between records
    std::pair<std::string, Collector::CopyRecord> m_record;
    bool m_haveTarget = false, m_haveResult = false, m_haveSince = false;
};

// The state as the entries read so far make it.
struct Replay {
    SavedWatch watch;
    std::map<std::string, Collector::CopyRecord> records;

    void Apply(StateLines& lines, bool whole) {
        if (whole) {
            watch.target = std::move(lines.target);
            watch.result = std::move(lines.result);
            watch.resultIdentity = lines.resultIdentity;
            watch.since = lines.since;
        }
        for (auto& [name, record] : lines.changes) {
            if (record)
                records[name] = std::move(*record);
            else
                records.erase(name);
        }
    }
    void Into(SavedWatch& saved) {
        saved = std::move(watch);
        saved.records.assign(std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
    }
};

StateRead Invalid(const std::string& problem) {
    StateRead read;
    read.outcome = StateRead::invalid;
    read.problem = problem;
    return read;
}

StateRead ReadFailed(const BoundedReader& reader) {
    StateRead read;
    read.outcome = reader.Error() == ECANCELED ? StateRead::stopped : StateRead::unreadable;
    read.error = reader.Error();
    return read;
}

// Version 1: the lines of a whole state up to "end".
StateRead ReadWhole(BoundedReader& reader, SavedWatch& saved) {
    StateLines lines(true);
    std::string line, problem;
    for (;;) {
        switch (reader.Line(line, kLongestLine)) {
        case BoundedReader::Got::data:
            break;
        case BoundedReader::Got::failed:
            return ReadFailed(reader);
        case BoundedReader::Got::tooLong:
            return Invalid("it has a line that is none of a state file's");
        default:
            return Invalid("it is cut short");
        }
        if (line == "end") break;
        if (!lines.Take(line, problem)) return Invalid(problem);
    }
    if (!lines.Finish(problem)) return Invalid(problem);
    Replay replay;
    replay.Apply(lines, true);
    replay.Into(saved);
    return StateRead{StateRead::taken, 0, {}, {}};
}

enum class EntryRead { whole, cutShort, failed };

// One entry's length bytes: their checksum, and their lines taken into
// lines; linesFit is false, with problem, once a line is not a state file's.
EntryRead ReadEntry(BoundedReader& reader, uint64_t length, uint32_t& checksum, StateLines& lines, bool& linesFit,
                    std::string& problem) {
    checksum = 0;
    linesFit = true;
    std::string piece, pending;
    for (uint64_t left = length; left > 0;) {
        switch (reader.Bytes(static_cast<size_t>(std::min<uint64_t>(left, kPayloadPiece)), piece)) {
        case BoundedReader::Got::data:
            break;
        case BoundedReader::Got::failed:
            return EntryRead::failed;
        default:
            return EntryRead::cutShort;
        }
        left -= piece.size();
        checksum = Crc32(piece, checksum);
        if (!linesFit) continue;
        pending += piece;
        size_t begin = 0;
        for (size_t newline; (newline = pending.find('\n', begin)) != std::string::npos; begin = newline + 1)
            if (!lines.Take(pending.substr(begin, newline - begin), problem)) {
                linesFit = false;
                break;
            }
        pending.erase(0, begin);
        if (linesFit && pending.size() > kLongestLine) {
            linesFit = false;
            problem = "it has a line that is none of a state file's";
        }
    }
    if (linesFit && !pending.empty()) {
        linesFit = false;
        problem = "an entry of it ends within a line";
    }
    return EntryRead::whole;
}

// Whether a whole entry (its line, its bytes and their checksum) begins at
// the beginning of any line from offset from on. An append cut short by a
// kill or a power cut is the last thing in the file, however it was cut
// (short, or zeros where its bytes did not reach the disk): a whole entry
// after a spot that cannot be read means the spot was damaged, not cut.
bool WholeEntryFollows(int fd, uint64_t from, uint64_t bound, const std::atomic<bool>* stop, int& error) {
    BoundedReader scan(fd, from, bound, stop);
    while (scan.SkipPast("\nentry ")) {
        BoundedReader entry(fd, scan.Offset() - std::strlen("entry "), bound, stop);
        std::string line, problem;
        uint64_t length = 0;
        uint32_t expected = 0, checksum = 0;
        bool linesFit = true;
        StateLines lines(false);
        if (entry.Line(line, kLongestEntryLine) == BoundedReader::Got::data && ParseEntryLine(line, length, expected) &&
            length <= bound - entry.Offset() &&
            ReadEntry(entry, length, checksum, lines, linesFit, problem) == EntryRead::whole && checksum == expected)
            return true;
        if (entry.Error() != 0) error = entry.Error();
    }
    if (scan.Error() != 0) error = scan.Error();
    return false;
}

// Version 2: a journal of entries. What a cut in an append leaves at the
// end is dropped.
StateRead ReadJournal(int fd, BoundedReader& reader, const std::atomic<bool>* stop, SavedWatch& saved) {
    Replay replay;
    bool first = true;
    std::string line, problem;
    // A spot that cannot be read, at begin: the end of what was appended
    // whole, or damage.
    const auto cutOrDamaged = [&](uint64_t begin, bool& cut) -> std::optional<StateRead> {
        // The whole state was put in place whole: only an append is cut.
        if (first) return Invalid("it is cut short");
        int error = 0;
        const bool damaged = WholeEntryFollows(fd, begin, reader.Bound(), stop, error);
        if (error != 0)
            return StateRead{error == ECANCELED ? StateRead::stopped : StateRead::unreadable, error, {}, {}};
        if (damaged) return Invalid("an entry of it is damaged");
        cut = true;
        return std::nullopt;
    };
    for (bool cut = false; !cut;) {
        const uint64_t begin = reader.Offset();
        uint64_t length = 0;
        uint32_t expected = 0;
        const BoundedReader::Got got = reader.Line(line, kLongestEntryLine);
        if (got == BoundedReader::Got::end) break;
        if (got == BoundedReader::Got::failed) return ReadFailed(reader);
        if (got != BoundedReader::Got::data || !ParseEntryLine(line, length, expected) ||
            length > reader.Bound() - reader.Offset()) {
            if (auto refused = cutOrDamaged(begin, cut)) return *refused;
            continue;
        }
        StateLines lines(first);
        uint32_t checksum = 0;
        bool linesFit = true;
        switch (ReadEntry(reader, length, checksum, lines, linesFit, problem)) {
        case EntryRead::failed:
            return ReadFailed(reader);
        case EntryRead::cutShort:  // the file was cut shorter while it was read
            if (auto refused = cutOrDamaged(begin, cut)) return *refused;
            continue;
        case EntryRead::whole:
            break;
        }
        if (checksum != expected) {
            if (auto refused = cutOrDamaged(begin, cut)) return *refused;
            continue;
        }
        if (!linesFit || !lines.Finish(problem)) return Invalid(problem);
        replay.Apply(lines, first);
        first = false;
    }
    if (first) return Invalid("it is cut short");
    replay.Into(saved);
    return StateRead{StateRead::taken, 0, {}, {}};
}

// Whether the directory with this ancestry lies in the directory at path,
// which need not exist.
bool LiesIn(const std::vector<FileIdentity>& ancestry, const std::string& path) {
    if (path.empty()) return false;
    HeldDirectory directory;
    FileState state;
    return directory.Open(path, 0) == 0 && directory.GetState(state) && IsInTree(state.identity, ancestry);
}

const char* RefusalProblem(OwnFileRefusal refusal) {
    switch (refusal) {
    case OwnFileRefusal::link:
        return "it is a symbolic link";
    case OwnFileRefusal::notRegularFile:
        return "it is not a regular file";
    case OwnFileRefusal::otherOwner:
        return "it belongs to another user";
    case OwnFileRefusal::writableByOthers:
        return "other users may write to it";
    case OwnFileRefusal::none:
        break;
    }
    return "";
}

}  // namespace

StateRead ReadWatchState(const std::string& path, const std::string& target, const std::string& result,
                         const std::atomic<bool>* stop, SavedWatch& saved) {
    StateRead read;
    std::string directoryPath, name;
    if (!SplitStatePath(path, directoryPath, name)) {
        read.outcome = StateRead::unreadable;
        read.error = EISDIR;
        return read;
    }
    HeldDirectory directory;
    if (const int error = directory.Open(directoryPath, 0)) {
        // No directory, no file: the first save says why it cannot be made.
        read.outcome = error == ENOENT ? StateRead::none : StateRead::unreadable;
        read.error = error;
        return read;
    }
    std::vector<FileIdentity> ancestry;
    if (!directory.GetAncestry(ancestry)) {
        read.outcome = StateRead::unreadable;
        read.error = errno != 0 ? errno : EIO;
        return read;
    }
    // Before the file is looked at: a first run is refused there too.
    if (LiesIn(ancestry, target)) {
        read.outcome = StateRead::insideTarget;
        return read;
    }
    if (LiesIn(ancestry, result)) {
        read.outcome = StateRead::insideResult;
        return read;
    }

    UniqueFd fd;
    read.found = OpenOwnFile(directory, name.c_str(), O_RDONLY, fd);
    if (read.found.error != 0) {
        read.outcome = read.found.error == ENOENT ? StateRead::none : StateRead::unreadable;
        read.error = read.found.error;
        return read;
    }
    if (read.found.refusal != OwnFileRefusal::none) {
        read.outcome = StateRead::refused;
        return read;
    }
    // Up to its size as it was opened, and its first line before the rest.
    BoundedReader reader(fd.Get(), 0, read.found.state.size, stop);
    std::string header;
    switch (reader.Line(header, kLongestEntryLine)) {
    case BoundedReader::Got::data:
        break;
    case BoundedReader::Got::failed:
        return ReadFailed(reader);
    default:
        return Invalid("it is no state file of quillmere-collect");
    }
    SavedWatch kept;
    StateRead outcome;
    if (header == kHeader2) {
        outcome = ReadJournal(fd.Get(), reader, stop, kept);
    } else if (header == kHeader1) {
        outcome = ReadWhole(reader, kept);
    } else {
        return Invalid(header.compare(0, sizeof kHeaderPrefix - 1, kHeaderPrefix) == 0
                           ? "it is a state file of another version"
                           : "it is no state file of quillmere-collect");
    }
    if (outcome.outcome == StateRead::taken) saved = std::move(kept);
    outcome.found = read.found;
    return outcome;
}

int LoadWatchState(const std::string& path, SavedWatch& saved, std::string& problem) {
    const StateRead read = ReadWatchState(path, "", "", nullptr, saved);
    switch (read.outcome) {
    case StateRead::taken:
        return 0;
    case StateRead::none:
        return ENOENT;
    case StateRead::unreadable:
        return read.error;
    case StateRead::stopped:
        return ECANCELED;
    case StateRead::refused:
        problem = RefusalProblem(read.found.refusal);
        return EINVAL;
    case StateRead::insideTarget:
    case StateRead::insideResult:
    case StateRead::invalid:
        break;
    }
    problem = read.problem;
    return EINVAL;
}

int SaveWatchState(const std::string& path, const SavedWatch& saved) {
    StateJournal journal;
    return journal.Begin(path, saved);
}
