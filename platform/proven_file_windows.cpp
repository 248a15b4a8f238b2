// The proven write's system calls on Windows. Paths arrive as UTF-8 and go to the wide
// functions, so names outside the ANSI code page work.
#include "platform/proven_file.h"
#include "platform/windows_text.h"

#include <limits>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace kestrova {

namespace {

FileCalls::Failure systemFailure(DWORD code) {
    return SystemErrorText(code);
}

// Must directly follow the failed call, since a later Windows call can replace the last error.
FileCalls::Failure lastFailure() {
    return systemFailure(GetLastError());
}

// Handle is an integer as wide as a pointer, so a HANDLE survives the trip through it and back.
HANDLE toHandle(FileCalls::Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

FileCalls::Failure SystemFileCalls::inspect(const std::string& path, Info& info) {
    const DWORD attributes = GetFileAttributesW(WidenUtf8(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        // Only a missing file counts as Missing. A missing parent folder gives a different code
        // and ends the save before a temporary file is created.
        if (code == ERROR_FILE_NOT_FOUND) {
            info = Info{};
            return std::nullopt;
        }
        return systemFailure(code);
    }
    // Attributes are bit flags that can occur together, so each kind is tested by its bit and what
    // remains counts as a regular file.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        info.kind = Kind::Directory;
    } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        info.kind = Kind::Other;
    } else {
        info.kind = Kind::Regular;
    }
    // There are no POSIX mode bits to report here, and createNew ignores the permissions it is
    // given.
    info.permissions = 0;
    return std::nullopt;
}

std::string SystemFileCalls::resolveTarget(const std::string& path) {
    return path;
}

FileCalls::Failure SystemFileCalls::createNew(const std::string& path,
                                              std::optional<std::uint32_t> /*permissions*/,
                                              Handle& handle) {
    // CREATE_NEW fails when the name exists, so no other file is overwritten. The share mode of 0
    // keeps others from opening the file until it is closed.
    const HANDLE file = CreateFileW(WidenUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return lastFailure();
    }
    handle = reinterpret_cast<Handle>(file);
    return std::nullopt;
}

FileCalls::Failure SystemFileCalls::write(Handle handle, const char* data, std::size_t size,
                                          std::size_t& written) {
    // WriteFile takes a 32-bit count, so one call is capped at 2147483647 bytes and writeAll asks
    // again for the rest. 5368709120 bytes go out as two full chunks and a last one of 1073741826.
    const DWORD chunk = size > std::numeric_limits<DWORD>::max() / 2
                            ? std::numeric_limits<DWORD>::max() / 2
                            : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!WriteFile(toHandle(handle), data, chunk, &done, nullptr)) {
        return lastFailure();
    }
    written = done;
    return std::nullopt;
}

FileCalls::Failure SystemFileCalls::sync(Handle handle) {
    // Flushing needs a handle opened for writing, so it has to happen before the close.
    if (!FlushFileBuffers(toHandle(handle))) {
        return lastFailure();
    }
    return std::nullopt;
}

FileCalls::Failure SystemFileCalls::close(Handle handle) {
    if (!CloseHandle(toHandle(handle))) {
        return lastFailure();
    }
    return std::nullopt;
}

FileCalls::Failure SystemFileCalls::size(const std::string& path, std::uint64_t& bytes) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(WidenUtf8(path).c_str(), GetFileExInfoStandard, &data)) {
        return lastFailure();
    }
    // The size arrives in two 32-bit halves: high 1 and low 5 give 4294967301. The cast comes
    // before the shift, as shifting a 32-bit value by 32 would be undefined.
    bytes = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return std::nullopt;
}

FileCalls::Failure SystemFileCalls::rename(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move would fail on an existing target. Copying is not
    // allowed by these flags, so a move to another volume fails instead of becoming a copy.
    if (!MoveFileExW(WidenUtf8(from).c_str(), WidenUtf8(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return lastFailure();
    }
    return std::nullopt;
}

FileCalls::Failure SystemFileCalls::remove(const std::string& path) {
    if (!DeleteFileW(WidenUtf8(path).c_str())) {
        return lastFailure();
    }
    return std::nullopt;
}

FileCalls::Failure SystemFileCalls::syncFolder(const std::string& /*folder*/) {
    // MOVEFILE_WRITE_THROUGH returns only once the rename is on disk.
    return std::nullopt;
}

} // namespace kestrova
