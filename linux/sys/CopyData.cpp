// copy_file_range is refused by kernels before 5.3 across file systems, and
// by some FUSE and network file systems; the plain read and write then goes
// on from where it stopped and tells read errors from write errors, which
// copy_file_range's single error number cannot do.
#include "CopyData.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ErrorCause.h"

namespace {

// Between two questions whether to stop: a few milliseconds of copying.
constexpr uint64_t kPiece = 16 * 1024 * 1024;
constexpr size_t kScratchSize = 256 * 1024;

struct Mover {
    int from;
    int to;
    const CopyDataOptions& options;
    uint64_t& copied;
    std::vector<char> ownScratch;
    bool inKernel = true;

    std::vector<char>& Scratch() {
        std::vector<char>& scratch = options.scratch ? *options.scratch : ownScratch;
        if (scratch.size() < kScratchSize) scratch.resize(kScratchSize);
        return scratch;
    }

    CopyFailure ThroughBuffer(off_t& in, off_t& out, uint64_t length) {
        std::vector<char>& scratch = Scratch();
        while (length > 0) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(length, scratch.size()));
            const ssize_t n = pread(from, scratch.data(), want, in);
            if (n < 0) {
                if (errno == EINTR) continue;
                return {errno, true};
            }
            if (n == 0) break;
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = pwrite(to, scratch.data() + done, static_cast<size_t>(n - done), out);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) return {w < 0 ? errno : ENOSPC, false};
                done += w;
                out += w;
            }
            in += n;
            copied += static_cast<uint64_t>(n);
            length -= static_cast<uint64_t>(n);
            if (options.onPiece) options.onPiece(static_cast<uint64_t>(n));
        }
        return {};
    }

    // length bytes from in to out, or to the end of the source, whichever
    // comes first, in pieces.
    CopyFailure Range(off_t in, off_t out, uint64_t length) {
        while (length > 0) {
            if (options.isStopRequested && options.isStopRequested()) return {ECANCELED, false};
            const uint64_t piece = std::min(length, kPiece);
            if (!inKernel) {
                const CopyFailure failure = ThroughBuffer(in, out, piece);
                if (failure.error != 0) return failure;
                length -= piece;
                continue;
            }
            const ssize_t n = copy_file_range(from, &in, to, &out, static_cast<size_t>(piece), 0);
            if (n > 0) {
                copied += static_cast<uint64_t>(n);
                length -= static_cast<uint64_t>(n);
                if (options.onPiece) options.onPiece(static_cast<uint64_t>(n));
                continue;
            }
            if (n == 0) break;  // the end of the source
            if (errno == EINTR) continue;
            if (IsNoRoomError(errno)) return {errno, false};
            // Refused (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP…) or failed without
            // saying which side (EIO): the buffer copy goes on from here and
            // names the side that fails.
            inKernel = false;
        }
        return {};
    }
};

}  // namespace

CopyFailure CopyFileData(const SourceFile& source, int to, const CopyDataOptions& options, uint64_t& bytesCopied) {
    Mover mover{source.Fd(), to, options, bytesCopied, {}};
    const uint64_t size = source.StateAtOpen().size;
    // Whole, in one range: a file that grew since its open is copied again
    // by the pass that its growth sets off.
    if (source.AllocatedAtOpen() >= size) return mover.Range(0, 0, size);

    off_t at = 0;
    for (;;) {
        const off_t data = lseek(source.Fd(), at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // nothing but a hole from here on
            // No hole detection here: the rest in one range.
            return mover.Range(at, at, UINT64_MAX);
        }
        const off_t hole = lseek(source.Fd(), data, SEEK_HOLE);
        if (hole < 0) return {errno, true};
        const CopyFailure failure = mover.Range(data, data, static_cast<uint64_t>(hole - data));
        if (failure.error != 0) return failure;
        at = hole;
    }
    const off_t end = lseek(source.Fd(), 0, SEEK_END);
    if (end < 0) return {errno, true};
    if (ftruncate(to, end) != 0) return {errno, false};
    return {};
}
