/*
 * Finds the words for an error number by trying three sources in turn: a fixed table whose texts
 * go through the catalogue, then, in English only, the C library's description, and last a
 * sentence that carries the bare number. The language set by UseMessagesIn decides the answer, so
 * a call made before it gets English.
 */
#include "ErrorReasons.h"

#include <cerrno>
#include <cstring>

#include "Messages.h"

namespace {

// Marks a text for the catalogue without looking it up here.
constexpr const char* N_(const char* text) { return text; }

// The C library's descriptions, as strerrordesc_np gives them; a test
// holds them to it.
const struct {
    // The first row that matches wins, so an alias needs no row of its own: on Linux EWOULDBLOCK
    // equals EAGAIN.
    int error;
    const char* text;
} kReasons[] = {
    {EPERM, N_("Operation not permitted")},
    {ENOENT, N_("No such file or directory")},
    {EINTR, N_("Interrupted system call")},
    {EIO, N_("Input/output error")},
    {ENXIO, N_("No such device or address")},
    {EBADF, N_("Bad file descriptor")},
    {EAGAIN, N_("Resource temporarily unavailable")},
    {ENOMEM, N_("Cannot allocate memory")},
    {EACCES, N_("Permission denied")},
    {EBUSY, N_("Device or resource busy")},
    {ENODEV, N_("No such device")},
    {ENOTDIR, N_("Not a directory")},
    {EISDIR, N_("Is a directory")},
    {EINVAL, N_("Invalid argument")},
    {ENFILE, N_("Too many open files in system")},
    {EMFILE, N_("Too many open files")},
    {EFBIG, N_("File too large")},
    {ENOSPC, N_("No space left on device")},
    {EROFS, N_("Read-only file system")},
    {EPIPE, N_("Broken pipe")},
    {ENAMETOOLONG, N_("File name too long")},
    {ENOSYS, N_("Function not implemented")},
    {ELOOP, N_("Too many levels of symbolic links")},
    {EOVERFLOW, N_("Value too large for defined data type")},
    {EOPNOTSUPP, N_("Operation not supported")},
    {ENOBUFS, N_("No buffer space available")},
    {ENOTCONN, N_("Transport endpoint is not connected")},
    {ETIMEDOUT, N_("Connection timed out")},
    {EHOSTDOWN, N_("Host is down")},
    {ESTALE, N_("Stale file handle")},
    {EDQUOT, N_("Disk quota exceeded")},
};

}  // namespace

std::string ErrorReasonText(int error) {
    for (const auto& reason : kReasons)
        if (reason.error == error) return Tr(reason.text);
    // In another language the library's English words would land in a translated line, so an error
    // outside the table goes on to the numbered text.
    if (ProgramLanguage() == Language::english) {
        const char* text = strerrordesc_np(error);
        // The library returns null for a number it does not know, which also ends in the numbered
        // text.
        if (text != nullptr) return text;
    }
    return Fill(Tr("System error {number}"), {{"number", std::to_string(error)}});
}
