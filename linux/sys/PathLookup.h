// Looking a path up safely: the one place that decides how a path is
// followed. A path the user names is followed as it stands (links
// included) once, when it is chosen, and its resolved spelling kept; from
// then on it is opened without following any link, and everything below a
// held directory is reached without a link and without a way above it, so
// a directory renamed or swapped for a link meanwhile cannot lead anywhere
// else. Errors are the system's error numbers; 0 is success.
#pragma once

#include <functional>
#include <string>

#include "UniqueFd.h"

enum LookupFlags : unsigned {
    // A symbolic link anywhere on the way, the last name included, is
    // refused with ELOOP instead of followed.
    kLookupNoLinks = 1u << 0,
    // The path must name a directory (ENOTDIR otherwise).
    kLookupDirectory = 1u << 1,
};

// path taken from the current directory when it is relative ("" is the
// current directory itself); empty when the current directory cannot be had.
std::string AbsolutePath(const std::string& path);

// The absolute spelling of path with every link, "." and ".." resolved as
// the path stands now. Names at its end that do not exist yet are appended
// as given (a dangling link among them too, which an open without links
// then refuses). 0, or the error of the part that exists and cannot be
// resolved.
int ResolvePath(const std::string& path, std::string& resolved);

// Opens relative (no leading '/') below the directory at with open(2)'s
// openFlags, following no link, the last name included, and never leaving
// the directory: a "..", an absolute link or a mount crossing back up
// fails with EXDEV, a link with ELOOP. O_NOFOLLOW and O_CLOEXEC are added.
int OpenBeneath(int at, const std::string& relative, int openFlags, UniqueFd& fd);

// Opens path as the flags say: following links as the user named it, or,
// with kLookupNoLinks, an absolute path along which no link may stand (ELOOP
// where one does now, the last name included).
int OpenPath(const std::string& path, unsigned lookupFlags, int openFlags, UniqueFd& fd);

// Where a walk of a path one name at a time ended.
struct PathWalk {
    std::string directory;  // where the walk ended, spelled without links, "." or ".."
    int error = 0;          // 0 when the path names that directory, else why it ended there
};

// Looks path up one name at a time, as the kernel does, calling
// beforeLookup(directory, name) just before each name is looked up, so that
// a caller can watch every directory that a name of the path is looked up
// in. Links are followed (at most 40, as the kernel does), or, with
// kLookupNoLinks, end the walk with ELOOP at the first one. A relative path
// is looked up from the current directory. The walk ends early with ENOENT
// (a name missing), ENOTDIR (a name that is no directory), ELOOP, or the
// error of a lookup that was refused.
PathWalk WalkPath(const std::string& path, unsigned lookupFlags,
                  const std::function<void(const std::string& directory, const std::string& name)>& beforeLookup);
