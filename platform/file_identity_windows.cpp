// A file's identity on Windows: the volume's serial number and the file index, which the
// system gives for an open handle only; a path is opened for no access to ask.
#include "platform/file_identity.h"

#include <filesystem>

#include <io.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace kestrova {

namespace {

std::optional<FileIdentity> identityOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
        return std::nullopt;
    }
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
}

} // namespace

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
    // No access asked and every sharing allowed: the writer's own open handle never stands
    // in the way, and a folder opens too (its identity differs from any file's).
    const HANDLE handle = CreateFileW(std::filesystem::u8path(path).wstring().c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const auto identity = identityOf(handle);
    CloseHandle(handle);
    return identity;
}

std::optional<FileIdentity> IdentityOfStream(std::FILE* stream) {
    if (stream == nullptr) {
        return std::nullopt;
    }
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    if (handle == -1) {
        return std::nullopt;
    }
    return identityOf(reinterpret_cast<HANDLE>(handle));
}

} // namespace kestrova
