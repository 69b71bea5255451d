// Files that the running user alone controls. What a program keeps from one
// run to the next (its state) is read only from such a file and written only
// to it, so that no other user can plant one, swap one in, or lead the
// program through a link to a file of theirs or of the system's; and it is
// read within bounds, so that a FIFO, a device or a huge file cannot stall
// the program or fill its memory.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "FileState.h"
#include "HeldDirectory.h"
#include "UniqueFd.h"

// What stands at a name and is not taken as the running user's own file.
enum class OwnFileRefusal {
    none,
    link,              // a symbolic link: neither followed nor replaced
    notRegularFile,    // a FIFO, a device, a directory, a socket
    otherOwner,        // it belongs to another user
    writableByOthers,  // its group or every user may write to it
};

struct OwnFileCheck {
    int error = 0;  // 0; ENOENT when nothing is at the name; or the system's error number
    OwnFileRefusal refusal = OwnFileRefusal::none;
    uid_t owner = 0;        // of what is there
    unsigned int mode = 0;  // its permission bits
    FileState state;        // of a file taken

    bool IsTaken() const { return error == 0 && refusal == OwnFileRefusal::none; }
};

// Opens name in directory with openFlags (O_RDONLY or O_WRONLY) without
// following a link at the name and without waiting (a FIFO without a
// writer, a device), and keeps it open in fd only when it is a regular file
// of the running user's own that nobody else may write.
OwnFileCheck OpenOwnFile(const HeldDirectory& directory, const char* name, int openFlags, UniqueFd& fd);
// What OpenOwnFile would find at name, without opening it.
OwnFileCheck LookAtOwnFile(const HeldDirectory& directory, const char* name);

// Reads a file from an offset up to a bound (its size when it was opened:
// what is appended meanwhile is not read), in lines of a bounded length or
// in runs of bytes, asking a stop flag between reads. It reads at offsets of
// its own (pread), so that several may read one descriptor.
class BoundedReader {
public:
    BoundedReader(int fd, uint64_t from, uint64_t bound, const std::atomic<bool>* stop = nullptr) noexcept
        : m_fd(fd), m_bound(bound), m_stop(stop), m_next(from), m_offset(from) {}

    enum class Got {
        data,      // a whole line (without its '\n'), or every byte asked for
        end,       // nothing is left before the bound
        cutShort,  // the bound came first: what there was is given
        tooLong,   // no '\n' within the longest line allowed
        failed,    // a read error (Error) or a stop (Error is ECANCELED)
    };
    Got Line(std::string& line, size_t longest);
    Got Bytes(size_t count, std::string& bytes);
    // Passes over everything up to and including the next marker; false
    // when there is none before the bound (or a read failed).
    bool SkipPast(const std::string& marker);
    // Where the next byte given lies in the file, and where the bound is.
    uint64_t Offset() const { return m_offset; }
    uint64_t Bound() const { return m_bound; }
    int Error() const { return m_error; }

private:
    bool Fill();

    int m_fd;
    uint64_t m_bound;
    const std::atomic<bool>* m_stop;
    std::string m_buffer;
    size_t m_at = 0;    // the next byte of m_buffer to give
    uint64_t m_next;    // where the next read begins
    uint64_t m_offset;  // where m_buffer[m_at] lies
    int m_error = 0;
};

// Writes bytes at offset at of fd and makes them durable (fdatasync) before
// it returns. 0; or the system's error number, and then the file is cut
// back to at, as it was (EIO when even that fails).
int AppendDurably(int fd, uint64_t at, const std::string& bytes);
// Whether the open file fd still has a name: false once it was removed.
bool HasName(int fd);
// Makes durable the names in directory: a rename into it survives a power
// cut once this returns. 0 or the system's error number.
int SyncDirectory(const HeldDirectory& directory);
