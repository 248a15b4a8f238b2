#include "platform/proven_file.h"

#include <random>

namespace kestrova {

namespace {

// A few tries, in case a leftover of an earlier run happens to hold the name.
constexpr int kTemporaryNameTries = 4;

std::string folderOf(const std::string& path) {
#if defined(_WIN32)
    const std::size_t separator = path.find_last_of("/\\");
#else
    const std::size_t separator = path.find_last_of('/');
#endif
    if (separator == std::string::npos) {
        return ".";
    }
    if (separator == 0) {
        return path.substr(0, 1);
    }
    return path.substr(0, separator);
}

std::string temporaryNameFor(const std::string& target, std::random_device& random) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string suffix;
    for (int i = 0; i < 2; ++i) {
        std::uint32_t value = random();
        for (int digit = 0; digit < 8; ++digit) {
            suffix.push_back(kHex[value & 0xFu]);
            value >>= 4;
        }
    }
    return target + ".new-" + suffix;
}

ProvenWriteFailure failure(const std::string& reason, const char* step) {
    return ProvenWriteFailure{reason + " (while " + step + ")"};
}

// Writes all bytes; a write that reports fewer bytes goes on with the rest, as the system
// allows, but one that makes no progress at all ends the save instead of spinning.
std::optional<ProvenWriteFailure> writeAll(FileCalls& calls, FileCalls::Handle handle,
                                           std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t written = 0;
        if (auto reason = calls.write(handle, bytes.data() + done, bytes.size() - done, written)) {
            return failure(*reason, "writing");
        }
        if (written == 0 || written > bytes.size() - done) {
            return failure("the system accepted " + std::to_string(written) + " of " +
                               std::to_string(bytes.size() - done) + " bytes",
                           "writing");
        }
        done += written;
    }
    return std::nullopt;
}

// Everything up to the rename: on failure the temporary file is closed (when still open)
// and the caller removes it.
std::optional<ProvenWriteFailure> writeTemporary(FileCalls& calls, FileCalls::Handle handle,
                                                 const std::string& temporary,
                                                 std::string_view bytes) {
    std::optional<ProvenWriteFailure> failed = writeAll(calls, handle, bytes);
    if (!failed) {
        if (auto reason = calls.sync(handle)) {
            failed = failure(*reason, "syncing to disk");
        }
    }
    if (failed) {
        calls.close(handle);
        return failed;
    }
    if (auto reason = calls.close(handle)) {
        return failure(*reason, "closing");
    }
    std::uint64_t onDisk = 0;
    if (auto reason = calls.size(temporary, onDisk)) {
        return failure(*reason, "checking the size written");
    }
    if (onDisk != bytes.size()) {
        return failure("only " + std::to_string(onDisk) + " of " + std::to_string(bytes.size()) +
                           " bytes reached the disk",
                       "checking the size written");
    }
    return std::nullopt;
}

} // namespace

std::optional<ProvenWriteFailure> WriteFileProvenWith(FileCalls& calls, const std::string& path,
                                                      std::string_view bytes) {
    if (path.empty()) {
        return ProvenWriteFailure{"No file name was given"};
    }
    const std::string target = calls.resolveTarget(path);
    FileCalls::Info info;
    if (auto reason = calls.inspect(target, info)) {
        return failure(*reason, "checking the file");
    }
    if (info.kind == FileCalls::Kind::Directory) {
        return ProvenWriteFailure{"It is a folder, not a file"};
    }
    if (info.kind == FileCalls::Kind::Other) {
        return ProvenWriteFailure{"Not a regular file (a device, pipe or socket)"};
    }
    const std::optional<std::uint32_t> permissions =
        info.kind == FileCalls::Kind::Regular ? std::optional<std::uint32_t>(info.permissions)
                                              : std::nullopt;

    std::random_device random;
    std::string temporary;
    FileCalls::Handle handle = 0;
    FileCalls::Failure created;
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        temporary = temporaryNameFor(target, random);
        created = calls.createNew(temporary, permissions, handle);
        if (!created) {
            break;
        }
    }
    if (created) {
        return failure(*created, "creating the new file beside it");
    }

    if (auto failed = writeTemporary(calls, handle, temporary, bytes)) {
        calls.remove(temporary);
        return failed;
    }
    if (auto reason = calls.rename(temporary, target)) {
        calls.remove(temporary);
        return failure(*reason, "replacing the old file");
    }
    if (auto reason = calls.syncFolder(folderOf(target))) {
        // Too late to keep the old file: the new one is in place, but the rename may not
        // survive a power cut, so the save is not reported as done.
        return failure(*reason, "syncing the folder after the new file replaced the old one");
    }
    return std::nullopt;
}

bool WriteFileProven(const std::string& path, std::string_view bytes, std::string& error) {
    SystemFileCalls calls;
    if (auto failed = WriteFileProvenWith(calls, path, bytes)) {
        error = path + ": " + failed->reason;
        return false;
    }
    error.clear();
    return true;
}

} // namespace kestrova
