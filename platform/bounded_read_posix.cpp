// Reading an outside file on POSIX systems: the kind is taken from the open descriptor, so a
// path swapped between a look and the open cannot slip past.
#include "platform/bounded_read.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

BoundedRead ReadFileBounded(const std::string& path, std::uint64_t maxBytes) {
    // Non-blocking, so that opening a pipe does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) {
            return BoundedRead{};
        }
        return RefusedRead(std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return RefusedRead(std::strerror(code));
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return RefusedRead(std::strerror(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return RefusedRead("Not a regular file (a device, pipe or socket)");
    }
    BoundedRead result = ReadChunksBounded(
        [fd](char* into, std::size_t room, std::string& error) -> std::optional<std::size_t> {
            for (;;) {
                const ssize_t got = ::read(fd, into, room);
                if (got >= 0) {
                    return static_cast<std::size_t>(got);
                }
                if (errno != EINTR) {
                    error = std::strerror(errno);
                    return std::nullopt;
                }
            }
        },
        maxBytes);
    ::close(fd);
    return result;
}

} // namespace kestrova
