/*
 * Writes a watch's records as a header line and one framed entry, then appends a further entry for
 * each later set of changes. Begin opens the directory, clears leftover saves and calls
 * WriteWhole; Keep appends only what changed, or falls back to WriteWhole. The two share
 * m_wholeDue, which stays true from the start of a whole write until the new file is in place and
 * open again, and is set by a failed append. While it is true nothing is appended. m_recordSizes
 * and m_wholeSize estimate how long a fresh whole file would be, which decides when to compact.
 */
#include "StateJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "OwnFile.h"
#include "StateFormat.h"
#include "TemporaryFile.h"

using namespace stateformat;

namespace {

// The key lives only in m_recordSizes and is never written out, so it need not be the same from
// one run to the next.
size_t NameKey(const std::string& name) { return std::hash<std::string>()(name); }

// WriteWhole calls this only for a refusal other than none, so the 0 at the end never passes there
// for success.
int RefusalError(OwnFileRefusal refusal) {
    switch (refusal) {
    case OwnFileRefusal::link:
        return ELOOP;
    case OwnFileRefusal::otherOwner:
    case OwnFileRefusal::writableByOthers:
        return EPERM;
    case OwnFileRefusal::notRegularFile:
        return EEXIST;
    case OwnFileRefusal::none:
        break;
    }
    return 0;
}

// NAME.HHHHHHHH.new: what earlier versions saved under before the rename.
bool IsEarlierSaveName(const char* entry, const std::string& name) {
    const size_t length = std::strlen(entry);
    // 13 is the dot, eight hex digits and ".new": for the name "s", "s.0123abcd.new" has 14
    // characters. Checking the length first also keeps tag + 9 inside the entry.
    if (length != name.size() + 13 || std::strncmp(entry, name.c_str(), name.size()) != 0) return false;
    const char* tag = entry + name.size();
    if (tag[0] != '.' || std::strcmp(tag + 9, ".new") != 0) return false;
    return std::all_of(tag + 1, tag + 9, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Those saves took no lock and left no mark: one is taken for a killed save
// of the state when it is the user's own and begins as a state file does.
void RemoveEarlierSaves(const HeldDirectory& directory, const std::string& name) {
    // Names are gathered first and removed afterwards, so the directory does not change while it
    // is being listed.
    std::vector<std::string> found;
    directory.ForEachKind([&](const char* entry, EntryKind kind) {
        if (kind == EntryKind::file && IsEarlierSaveName(entry, name)) found.emplace_back(entry);
        return true;
    });
    for (const std::string& entry : found) {
        UniqueFd fd;
        const OwnFileCheck check = OpenOwnFile(directory, entry.c_str(), O_RDONLY, fd);
        if (!check.IsTaken()) continue;
        BoundedReader reader(fd.Get(), 0, check.state.size);
        std::string header;
        if (reader.Line(header, kLongestEntryLine) != BoundedReader::Got::data || header != kHeader1) continue;
        // The name is looked up again because it may have come to stand for another file since the
        // open; only the file whose header was read is removed.
        FileState now;
        if (directory.GetEntry(entry.c_str(), now) == EntryKind::file && now.identity == check.state.identity)
            directory.RemoveFile(entry.c_str());
    }
}

}  // namespace

int StateJournal::Begin(const std::string& path, const SavedWatch& state) {
    // With the old descriptor closed first, a Begin that fails leaves IsOpen false instead of a
    // journal for another path.
    m_fd.Reset();
    m_wholeDue = true;
    std::string directory;
    if (!SplitStatePath(path, directory, m_name)) return EISDIR;
    if (const int error = m_directory.Open(directory, 0)) return error;
    RemoveAbandonedTemporaryFiles(m_directory, geteuid());
    RemoveEarlierSaves(m_directory, m_name);
    return WriteWhole(state);
}

int StateJournal::WriteWhole(const SavedWatch& state) {
    m_wholeDue = true;  // until this one is in place
    // Gathered aside and moved into m_recordSizes only on success, so a failed write leaves the
    // old sizes alone.
    std::unordered_map<size_t, uint32_t> sizes;
    std::string payload = WatchLines(state.target, state.result, state.resultIdentity, state.since);
    for (const auto& [name, record] : state.records) {
        const std::string lines = RecordLines(name, record);
        sizes[NameKey(name)] = static_cast<uint32_t>(lines.size());
        payload += lines;
    }
    const std::string text = std::string(kHeader2) + "\n" + EntryLine(payload) + payload;

    // Looked at before anything is created, so a refused name costs no temporary file. ENOENT is
    // no failure here: it means the name is free.
    const OwnFileCheck there = LookAtOwnFile(m_directory, m_name.c_str());
    if (there.error != 0 && there.error != ENOENT) return there.error;
    if (there.error == 0 && there.refusal != OwnFileRefusal::none) return RefusalError(there.refusal);
    TemporaryFile file;
    if (const int error = file.Create(m_directory, 0600)) return error;
    // On the disk before the name points at it: a power cut leaves the old
    // file or the new one, whole.
    if (const int error = AppendDurably(file.Fd(), 0, text)) return error;
    FileState written;
    int error = EEXIST;
    if (there.error == ENOENT) error = file.PutInPlaceIfFree(m_name.c_str(), written);
    // A file with a temporary name cannot be linked in; it is renamed.
    if (there.error == 0 || (error == EEXIST && file.IsNamed())) error = file.PutInPlace(m_name.c_str(), written);
    if (error != 0) return error;
    if (written.identity == FileIdentity()) return ESTALE;  // something else took the name at once
    // Syncing the file made its bytes durable; its new name is durable only once the directory is
    // synced too.
    if (const int synced = SyncDirectory(m_directory)) return synced;

    UniqueFd journal;
    // Opened again by name for appending. The identity must match the file just written, or later
    // entries would go into a file that took the name in between.
    const OwnFileCheck placed = OpenOwnFile(m_directory, m_name.c_str(), O_WRONLY, journal);
    if (placed.error != 0) return placed.error;
    if (placed.refusal != OwnFileRefusal::none) return RefusalError(placed.refusal);
    if (placed.state.identity != written.identity) return ESTALE;
    m_fd = std::move(journal);
    m_size = text.size();
    m_wholeSize = text.size();
    m_recordSizes = std::move(sizes);
    m_wholeDue = false;
    return 0;
}

int StateJournal::Keep(const Collector& collector, const std::function<SavedWatch()>& whole) {
    if (!collector.RecordsChanged()) return 0;
    if (m_wholeDue || !m_fd.IsOpen() || collector.AllRecordsChanged() || !HasName(m_fd.Get()))
        return WriteWhole(whole());

    // Sorted, so the order of lines in an entry does not depend on the order in which the
    // collector holds the names.
    std::vector<std::string> names(collector.ChangedRecordNames().begin(), collector.ChangedRecordNames().end());
    std::sort(names.begin(), names.end());
    const auto& records = collector.Records();
    std::string payload;
    std::vector<std::pair<size_t, uint32_t>> sizes;  // what the entry makes of each name's record
    int64_t growth = 0;                              // of the whole state
    for (const std::string& name : names) {
        const size_t key = NameKey(name);
        const auto known = m_recordSizes.find(key);
        const uint32_t before = known == m_recordSizes.end() ? 0 : known->second;
        const auto record = records.find(name);
        std::string lines;
        if (record != records.end()) {
            lines = RecordLines(name, record->second);
        } else if (known != m_recordSizes.end()) {
            // The record's earlier lines stay in the journal, so its removal needs a line of its
            // own.
            lines = ForgetLine(name);
        } else {
            continue;  // never kept, and gone again
        }
        payload += lines;
        const uint32_t after = record != records.end() ? static_cast<uint32_t>(lines.size()) : 0;
        sizes.emplace_back(key, after);
        // Signed, because records shrink and vanish: a record of 150 bytes that is forgotten gives
        // -150. The forget line lengthens the journal but not the whole state.
        growth += static_cast<int64_t>(after) - static_cast<int64_t>(before);
    }
    if (payload.empty()) return 0;
    const std::string entry = EntryLine(payload) + payload;
    // Hash collisions can make growth too negative; without the floor of 1 a negative sum would
    // turn into a huge unsigned size and compaction would stop.
    const uint64_t wholeAfter = static_cast<uint64_t>(std::max<int64_t>(static_cast<int64_t>(m_wholeSize) + growth, 1));
    // With m_size 1800, m_wholeSize 1000, growth 10 and an entry of 190 bytes, 1990 is within 2020
    // and is appended. Another such entry without growth makes 2180, and the whole state is
    // written instead.
    if (m_size + entry.size() > 2 * wholeAfter) return WriteWhole(whole());
    if (const int error = AppendDurably(m_fd.Get(), m_size, entry)) {
        // The tail of the file is now uncertain, so the next Keep with changes replaces the file
        // and does not append after it.
        m_wholeDue = true;
        return error;
    }
    m_size += entry.size();
    m_wholeSize = wholeAfter;
    // The sizes change only after the append succeeded, so they describe what the file holds. Zero
    // marks a forgotten name.
    for (const auto& [key, size] : sizes) {
        if (size == 0)
            m_recordSizes.erase(key);
        else
            m_recordSizes[key] = size;
    }
    return 0;
}
