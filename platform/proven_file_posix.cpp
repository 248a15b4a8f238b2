// The proven write's system calls on POSIX systems.
#include "platform/proven_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {

// The code comes in as an argument instead of being read from errno here, so a caller can save it
// before cleanup calls overwrite it.
FileCalls::Failure errnoFailure(int code) {
    return std::string(std::strerror(code));
}

} // namespace

FileCalls::Failure SystemFileCalls::inspect(const std::string& path, Info& info) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // A missing file is an answer, not a failure: info goes back to Kind::Missing and the save
        // continues with no permissions to carry over. Other errors stop it.
        if (errno == ENOENT) {
            info = Info{};
            return std::nullopt;
        }
        return errnoFailure(errno);
    }
    if (S_ISREG(status.st_mode)) {
        info.kind = Kind::Regular;
    } else if (S_ISDIR(status.st_mode)) {
        info.kind = Kind::Directory;
    } else {
        info.kind = Kind::Other;
    }
    // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits:
    // mode 0100644 becomes 0644.
    info.permissions = static_cast<std::uint32_t>(status.st_mode & 07777);
    return std::nullopt;
}

std::string SystemFileCalls::resolveTarget(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path given(path);
    // This looks at the link itself, not at what it names. Renaming onto an unresolved link would
    // replace the link with a plain file.
    if (!fs::is_symlink(given, ec)) {
        return path;
    }
    const fs::path resolved = fs::weakly_canonical(given, ec);
    return ec ? path : resolved.string();
}

FileCalls::Failure SystemFileCalls::createNew(const std::string& path,
                                              std::optional<std::uint32_t> permissions,
                                              Handle& handle) {
    // O_EXCL makes the open fail when the name is taken, which lets the caller try another name.
    // The umask narrows 0666, and that mode stays when no permissions are given.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errnoFailure(errno);
    }
    // fchmod is not subject to the umask, so the old file's mode is copied exactly. On failure the
    // file is deleted here, because the caller removes the temporary file only after a successful
    // creation.
    if (permissions && ::fchmod(fd, static_cast<mode_t>(*permissions)) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return errnoFailure(code);
    }
    handle = fd;
    return std::nullopt;
}

FileCalls::Failure SystemFileCalls::write(Handle handle, const char* data, std::size_t size,
                                          std::size_t& written) {
    // EINTR means that nothing was written, so the same call is repeated. A short count is
    // returned as success, and writeAll goes on from there: after 4096 of 10000 bytes it asks for
    // the remaining 5904.
    for (;;) {
        const ssize_t result = ::write(static_cast<int>(handle), data, size);
        if (result >= 0) {
            written = static_cast<std::size_t>(result);
            return std::nullopt;
        }
        if (errno != EINTR) {
            return errnoFailure(errno);
        }
    }
}

FileCalls::Failure SystemFileCalls::sync(Handle handle) {
    if (::fsync(static_cast<int>(handle)) != 0) {
        return errnoFailure(errno);
    }
    return std::nullopt;
}

FileCalls::Failure SystemFileCalls::close(Handle handle) {
    // No retry on EINTR: the descriptor is gone either way, and the sync before it has
    // already proven the data.
    if (::close(static_cast<int>(handle)) != 0) {
        return errnoFailure(errno);
    }
    return std::nullopt;
}

FileCalls::Failure SystemFileCalls::size(const std::string& path, std::uint64_t& bytes) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return errnoFailure(errno);
    }
    bytes = static_cast<std::uint64_t>(status.st_size);
    return std::nullopt;
}

// The temporary name is the target plus a suffix, so both lie in one folder and the system can
// swap them in one step.
FileCalls::Failure SystemFileCalls::rename(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return errnoFailure(errno);
    }
    return std::nullopt;
}

FileCalls::Failure SystemFileCalls::remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        return errnoFailure(errno);
    }
    return std::nullopt;
}

FileCalls::Failure SystemFileCalls::syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errnoFailure(errno);
    }
    const int result = ::fsync(fd);
    // Saved before the close, which may change errno; it has meaning only when result is not zero.
    const int code = errno;
    ::close(fd);
    // Some file systems cannot sync a folder and say so; their renames are as safe as they get.
    if (result != 0 && code != EINVAL && code != ENOTSUP) {
        return errnoFailure(code);
    }
    return std::nullopt;
}

} // namespace kestrova
