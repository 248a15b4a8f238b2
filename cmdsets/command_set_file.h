#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reading and writing command-set files on disk. Paths are UTF-8. The window turns a
// FileError into the operator's message; start-up may ignore it.
namespace kestrova {

class FileCalls;

// A command set is a few kilobytes; anything far beyond this is the wrong file (an image,
// a device node) and is refused rather than read into memory.
inline constexpr std::int64_t kMaxCommandSetFileBytes = 16 * 1024 * 1024;

struct FileError {
    std::string path;   // as the caller gave it
    std::string reason; // the system's words, e.g. "No such file or directory"
};

struct LoadResult {
    std::vector<std::string> entries; // at most kMaxCommandSetEntries
    std::size_t droppedLines = 0;     // non-empty lines after the first kMaxCommandSetEntries
    std::optional<FileError> error;   // set: nothing was read, entries is empty
};

LoadResult ReadCommandSetFile(const std::string& path);

// Writes every entry followed by CR LF. The bytes go to a new file beside the target,
// which replaces the target only once they are proven on disk (synced, size checked): a full
// disk, an I/O error or a crash during the write leaves an existing file as it was. An
// existing file keeps its permissions.
std::optional<FileError> WriteCommandSetFile(const std::string& path,
                                             const std::vector<std::string>& entries);
// The same over the given system calls (tests make them fail).
std::optional<FileError> WriteCommandSetFile(FileCalls& calls, const std::string& path,
                                             const std::vector<std::string>& entries);

} // namespace kestrova
