/*
 * Identifies a file by device and inode number, through stat for a path and fstat for an open
 * stream. The stream keeps its inode when the path is renamed or deleted, so comparing both
 * reveals the change.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace kestrova {

namespace {

FileIdentity identityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return identityOf(info);
}

std::optional<FileIdentity> IdentityOfStream(std::FILE* stream) {
    struct stat info{};
    if (stream == nullptr || ::fstat(::fileno(stream), &info) != 0) {
        return std::nullopt;
    }
    return identityOf(info);
}

} // namespace kestrova
