// The identity of a device path on POSIX systems: lstat along the links, stat at the node.
// Nothing is opened, so looking at a terminal that belongs to another program never touches it.
#include "link/device_identity.h"

#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

namespace kestrova {

namespace {

// As the system's own path resolution gives up.
constexpr int kMaxLinks = 40;

std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileStamp stampOf(const struct stat& info) {
    FileStamp stamp;
    stamp.fileSystem = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
#if defined(__APPLE__)
    stamp.changedNs = nanoseconds(info.st_ctimespec);
    stamp.madeNs = nanoseconds(info.st_mtimespec);
#else
    stamp.changedNs = nanoseconds(info.st_ctim);
    stamp.madeNs = nanoseconds(info.st_mtim);
#endif
    return stamp;
}

bool readLink(const std::string& path, std::string& target) {
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return false;
    }
    target.assign(buffer.data(), static_cast<std::size_t>(length));
    return true;
}

// A relative link's text counts from the folder holding the link.
std::string besideLink(const std::string& link, const std::string& target) {
    if (!target.empty() && target.front() == '/') {
        return target;
    }
    const std::size_t slash = link.rfind('/');
    return slash == std::string::npos ? target : link.substr(0, slash + 1) + target;
}

bool isPseudoTerminal(const struct stat& info, const std::string& nodePath) {
#if defined(__linux__)
    // The slaves of the Unix 98 pseudo-terminals have majors 136 to 143.
    const unsigned int deviceMajor = major(info.st_rdev);
    if (deviceMajor >= 136 && deviceMajor <= 143) {
        return true;
    }
#else
    (void)info;
#endif
    return nodePath.rfind("/dev/pts/", 0) == 0;
}

} // namespace

DeviceIdentity IdentifyDevice(const std::string& path) {
    DeviceIdentity identity;
    std::string current = path;
    struct stat info {};
    for (int step = 0;; ++step) {
        if (step > kMaxLinks || ::lstat(current.c_str(), &info) != 0) {
            return DeviceIdentity{};
        }
        if (!S_ISLNK(info.st_mode)) {
            break;
        }
        FileStamp link = stampOf(info);
        if (!readLink(current, link.target)) {
            return DeviceIdentity{};
        }
        current = besideLink(current, link.target);
        identity.links.push_back(std::move(link));
    }
    if (!S_ISCHR(info.st_mode)) {
        return DeviceIdentity{};
    }
    identity.known = true;
    identity.node = stampOf(info);
    identity.deviceNumber = static_cast<std::uint64_t>(info.st_rdev);
    identity.pseudoTerminal = isPseudoTerminal(info, current);
    return identity;
}

} // namespace kestrova
