#include "link/os_port_claim.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/port_lock_file.h"

namespace kestrova {

namespace {

// Where programs put their lock files (the folders Qt looks in, the system's first).
constexpr const char* kLockFolders[] = {"/var/lock",        "/run/lock",       "/etc/locks",
                                        "/var/spool/locks", "/var/spool/uucp", "/var/lock/lockdev",
                                        "/tmp",             "/var/tmp"};

// A lock file holds a line; anything longer is read no further.
constexpr std::size_t kLockReadLimit = 128;

std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The lock file's text, when it is a plain file (never a link, a pipe or a device).
std::optional<std::string> readLockFile(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::string text(kLockReadLimit, '\0');
    ssize_t length = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        do {
            length = ::read(fd, text.data(), text.size());
        } while (length < 0 && errno == EINTR);
    }
    ::close(fd);
    if (length < 0) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(length));
    return text;
}

bool processAlive(long long pid) {
    // A process we may not signal is alive all the same.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

} // namespace

bool ClaimOpenDevice(NativeSerialHandle handle, std::string& reason) {
    if (handle < 0) {
        reason = std::strerror(EBADF);
        return false;
    }
    int result = 0;
    do {
        result = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return true;
    }
    if (errno != EWOULDBLOCK) {
        return true; // a device that takes no such lock: the open's own guards are all there is
    }
    reason = kDeviceInUse;
    return false;
}

bool HeldByLockFile(const std::string& path) {
    const std::vector<std::string> names = LockFileNames(path, realPath(path));
    std::set<std::string> looked;
    for (const char* folder : kLockFolders) {
        const std::string real = realPath(folder);
        if (real.empty() || !looked.insert(real).second) {
            continue; // absent, or the same folder by another name (/var/lock is /run/lock)
        }
        for (const std::string& name : names) {
            const std::string file = real + "/" + name;
            const std::optional<std::string> text = readLockFile(file);
            const std::optional<long long> pid = text ? LockFileProcess(*text) : std::nullopt;
            if (!pid || *pid > INT_MAX) {
                continue; // names no process: Qt's own lock decides what it is
            }
            if (processAlive(*pid)) {
                return true;
            }
            ::unlink(file.c_str()); // stale: its program is gone
        }
    }
    return false;
}

bool DeviceAccessAllowed(const std::string& path) {
    return ::access(path.c_str(), R_OK | W_OK) == 0;
}

} // namespace kestrova
