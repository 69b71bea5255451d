/*
 * Makes, reads, changes and removes real files for the tests through POSIX calls. A TempTree gets
 * a fresh directory here, and its destructor hands that directory to RemoveTree. Helpers that
 * throw do so through Fail, which adds the text for errno; Exists, ListNames and RemoveTree raise
 * no error of their own.
 */
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "TempTree.h"

namespace fixture {

const char kSeparator[] = "/";

namespace {
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}
}  // namespace

TempTree::TempTree() {
    const char* base = getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp writes over the X's in place, so
    // pattern has to be writable and holds the real path afterwards; the directory starts with
    // mode 0700.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillmere-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp", pattern);
    chmod(pattern.c_str(), 0755);  // tests that drop privileges must get in
    m_root = pattern;
}

void MakeDir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) Fail("mkdir", path);
}

void WriteFile(const std::string& path, const std::string& content) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("open", path);
    if (!content.empty() && write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
        close(fd);
        Fail("write", path);
    }
    close(fd);
}

std::string ReadFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("open", path);
    std::string content;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(n));
    close(fd);
    return content;
}

bool Exists(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, so a symbolic link whose target is gone still exists.
    return lstat(path.c_str(), &st) == 0;
}

void RemoveFile(const std::string& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) Fail("unlink", path);
}

void RemoveTree(const std::string& path) {
    // FTW_DEPTH visits the contents before their directory, since remove needs it empty, and
    // FTW_PHYS keeps the walk from following links out of the tree. At most 16 directories are
    // held open at once. A nonzero result from the callback ends the walk.
    nftw(
        path.c_str(),
        [](const char* p, const struct stat*, int type, struct FTW*) {
            if (type == FTW_DP) chmod(p, 0755);
            return remove(p);
        },
        16, FTW_DEPTH | FTW_PHYS);
}

void SetWriteTime(const std::string& path, int64_t secondsSince1970) {
    struct timespec times[2];
    // The first entry is the access time and the second the write time; both get the same whole
    // second.
    times[0].tv_sec = static_cast<time_t>(secondsSince1970);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    // A link is dated itself, not its target, which matches the lstat in GetWriteTime.
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) Fail("utimensat", path);
}

int64_t GetWriteTime(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) Fail("lstat", path);
    return static_cast<int64_t>(st.st_mtime);
}

void SetReadOnly(const std::string& path, bool readOnly) {
    if (chmod(path.c_str(), readOnly ? 0444 : 0644) != 0) Fail("chmod", path);
}

bool IsReadOnly(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) Fail("stat", path);
    // Judged from the mode bits, because root could write to a 0444 file anyway. One write bit,
    // for owner, group or others, is enough to make it false.
    return (st.st_mode & 0222) == 0;
}

std::vector<std::string> ListNames(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    // A directory that cannot be opened gives the same empty list as an empty one.
    if (dir == nullptr) return names;
    while (dirent* d = readdir(dir))
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) names.push_back(d->d_name);
    closedir(dir);
    return names;
}

}  // namespace fixture
