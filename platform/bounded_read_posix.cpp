// Reading an outside file on POSIX systems: the kind is taken from the open descriptor, so a
// path swapped between a look and the open cannot slip past.
#include "platform/bounded_read.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

BoundedRead refused(std::string reason) {
    BoundedRead result;
    result.status = BoundedRead::Status::Refused;
    result.reason = std::move(reason);
    return result;
}

} // namespace

BoundedRead ReadFileBounded(const std::string& path, std::uint64_t maxBytes) {
    // Non-blocking, so that opening a pipe does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) {
            return BoundedRead{};
        }
        return refused(std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return refused(std::strerror(code));
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return refused(std::strerror(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return refused("Not a regular file (a device, pipe or socket)");
    }
    BoundedRead result;
    result.status = BoundedRead::Status::Read;
    // The size said is only a hint: files under /proc say 0, and a file can grow meanwhile.
    for (;;) {
        const std::size_t had = result.bytes.size();
        result.bytes.resize(had + kChunkBytes);
        const ssize_t got = ::read(fd, result.bytes.data() + had, kChunkBytes);
        result.bytes.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int code = errno;
            ::close(fd);
            return refused(std::strerror(code));
        }
        if (result.bytes.size() > maxBytes) {
            ::close(fd);
            return refused(TooLargeReason(maxBytes));
        }
        if (got == 0) {
            break;
        }
    }
    ::close(fd);
    return result;
}

} // namespace kestrova
