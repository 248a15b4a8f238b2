#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// Which file a path names and which file an open stream writes to, so a writer can tell that
// its file was deleted or moved away under it (the path then names nothing, or another file).
namespace kestrova {

// The device (volume) and the file's number on it: two names for one file give the same
// identity, a file made anew at the same path gets another.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file `path` (UTF-8, links followed) names now; nothing when it names none or the
// system does not say.
std::optional<FileIdentity> IdentityOfPath(const std::string& path);
// The file an open stream writes to; nothing when the system does not say.
std::optional<FileIdentity> IdentityOfStream(std::FILE* stream);

} // namespace kestrova
