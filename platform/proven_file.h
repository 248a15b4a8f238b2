#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Replacing a file only once its new bytes are proven to be on disk.
//
// The bytes go to a new file beside the target. Every write and the close are checked, the
// file is synced, its size on disk is compared with the bytes given, and only then does it
// replace the target in one rename (on POSIX the folder is synced afterwards, so the rename
// itself survives a power cut). Any failure before the rename removes the new file and leaves
// the target exactly as it was. A full disk that buffered writes hid until the sync, a write
// cut short, a sync that reports an I/O error: each stops the save before the target is
// touched.
//
// An existing target keeps its permissions (POSIX). A symbolic link is written through, so it
// stays a link to the replaced file (POSIX). A target that exists but is no regular file (a
// folder, device, pipe or socket) is refused: a device or pipe would otherwise be replaced by
// a plain file. Paths are UTF-8.
namespace kestrova {

// The few system calls the proven write needs, so tests can make any of them fail (a full
// disk, an I/O error, a write cut short) without a real disk fault. Each call returns the
// system's reason on failure and nothing on success.
class FileCalls {
public:
    using Handle = std::intptr_t;
    using Failure = std::optional<std::string>;

    enum class Kind : unsigned char { Missing, Regular, Directory, Other };
    struct Info {
        Kind kind = Kind::Missing;
        std::uint32_t permissions = 0; // POSIX mode bits of an existing file
    };

    virtual ~FileCalls() = default;

    // What the path names now (links followed); a failure other than "not there".
    virtual Failure inspect(const std::string& path, Info& info) = 0;
    // The path a write should replace: a link resolved to the file it names, else the path.
    virtual std::string resolveTarget(const std::string& path) = 0;
    // Creates a file that must not exist yet, for writing; permissions as given when set.
    virtual Failure createNew(const std::string& path, std::optional<std::uint32_t> permissions,
                              Handle& handle) = 0;
    // Writes up to size bytes; written tells how many went (it may be fewer without failure).
    virtual Failure write(Handle handle, const char* data, std::size_t size,
                          std::size_t& written) = 0;
    virtual Failure sync(Handle handle) = 0;
    virtual Failure close(Handle handle) = 0;
    // The size of the file as the file system has it.
    virtual Failure size(const std::string& path, std::uint64_t& bytes) = 0;
    // Replaces to by from in one step.
    virtual Failure rename(const std::string& from, const std::string& to) = 0;
    virtual Failure remove(const std::string& path) = 0;
    // Makes a rename in the folder durable; nothing to do where the system needs no such step.
    virtual Failure syncFolder(const std::string& folder) = 0;
};

// The operating system's calls: POSIX or Windows, whichever the program is built for.
class SystemFileCalls final : public FileCalls {
public:
    Failure inspect(const std::string& path, Info& info) override;
    std::string resolveTarget(const std::string& path) override;
    Failure createNew(const std::string& path, std::optional<std::uint32_t> permissions,
                      Handle& handle) override;
    Failure write(Handle handle, const char* data, std::size_t size, std::size_t& written) override;
    Failure sync(Handle handle) override;
    Failure close(Handle handle) override;
    Failure size(const std::string& path, std::uint64_t& bytes) override;
    Failure rename(const std::string& from, const std::string& to) override;
    Failure remove(const std::string& path) override;
    Failure syncFolder(const std::string& folder) override;
};

// Why a proven write failed: the reason alone (the system's words and the step it failed
// at, "No space left on device (while writing)") for callers that name the file themselves.
struct ProvenWriteFailure {
    std::string reason;
};

// The proven write over the given calls; nothing on success.
std::optional<ProvenWriteFailure> WriteFileProvenWith(FileCalls& calls, const std::string& path,
                                                      std::string_view bytes);

// The proven write over the operating system. On failure error names the file and the reason
// ("/data/set.txt: No space left on device (while writing)") and the target is unchanged.
bool WriteFileProven(const std::string& path, std::string_view bytes, std::string& error);

} // namespace kestrova
