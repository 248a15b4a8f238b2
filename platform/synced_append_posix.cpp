// The synced append over POSIX calls.
#include "platform/synced_append.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {
namespace {

// Returns false so that callers can report and leave in one statement. The code is passed in
// because closing the descriptor may change errno.
bool failed(const std::string& path, const char* step, int code, std::string& error) {
    error = path + ": " + std::strerror(code) + " (while " + step + ")";
    return false;
}

// The slash is kept, so "/log" gives "/" and "data/log" gives "data/"; a bare name means the
// current folder.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

} // namespace

bool AppendSynced(const std::string& path, std::string_view bytes, std::string& error) {
    struct stat before {};
    // Asked before the open, because O_CREAT makes a missing file and the difference could no
    // longer be seen.
    const bool existed = ::stat(path.c_str(), &before) == 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return failed(path, "opening", errno, error);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int code = errno;
        ::close(fd);
        return failed(path, "opening", code, error);
    }
    // The length to cut back to on failure, taken from the open descriptor, so it belongs to the
    // very file being written.
    const off_t start = opened.st_size;
    std::size_t done = 0;
    int code = 0;
    const char* step = "writing";
    // A write may accept only part: if 60 of 100 bytes go, the next round offers the last 40.
    // Empty input skips the loop but is still synced.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            code = errno;
            break;
        }
        // No progress without an error would repeat forever, so it is treated as an I/O error.
        if (n == 0) {
            code = EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Skipped after a failed write, so code and step keep naming the first failure.
    if (code == 0 && ::fsync(fd) != 0) {
        code = errno;
        step = "syncing";
    }
    if (code != 0) {
        // Half a record is worse than none: the reader would take it for a broken file.
        if (::ftruncate(fd, start) == 0) {
            ::fsync(fd);
        }
        ::close(fd);
        return failed(path, step, code, error);
    }
    if (::close(fd) != 0) {
        return failed(path, "closing", errno, error);
    }
    // A new file's name is stored in its folder, which syncing the file alone need not cover.
    if (!existed) {
        const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    return true;
}

bool TruncateSynced(const std::string& path, std::uint64_t size, std::string& error) {
    // Without O_CREAT a missing file is an error and is not created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return failed(path, "opening", errno, error);
    }
    // The sync runs only if the cut worked, and either failure is reported as "cutting". A size
    // beyond the end would lengthen the file with zeros.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || ::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return failed(path, "cutting", code, error);
    }
    ::close(fd);
    return true;
}

} // namespace kestrova
