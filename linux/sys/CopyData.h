// Moving a file's bytes from one descriptor to another, in the kernel where
// it can (copy_file_range, which also makes a reflink where the file system
// shares extents), through a fixed buffer where it cannot. Memory does not
// grow with the file; a sparse source keeps its holes, as cp keeps them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "SourceFile.h"

// How a copy's bytes stopped moving.
struct CopyFailure {
    int error = 0;          // the system's error number; 0 when it did not fail
    bool onSource = false;  // the source could not be read, rather than the copy written
};

struct CopyDataOptions {
    // Asked between pieces of a few MiB; true ends the copy unfinished
    // (error ECANCELED).
    std::function<bool()> isStopRequested;
    // Told the bytes of each piece once it is written.
    std::function<void(uint64_t bytes)> onPiece;
    // The caller's buffer, for where the kernel will not copy by itself;
    // grown once to the size it needs.
    std::vector<char>* scratch = nullptr;
};

// Copies the source's bytes from its start to its size at open into the
// empty file to, keeping holes. bytesCopied counts the bytes of data
// moved (holes not counted).
CopyFailure CopyFileData(const SourceFile& source, int to, const CopyDataOptions& options, uint64_t& bytesCopied);
