// Reading an outside file on Windows. Paths arrive as UTF-8 and go to the wide functions; a
// name such as CON or \\.\COM1 opens a device, which the file type tells apart from a file.
#include "platform/bounded_read.h"
#include "platform/windows_text.h"

#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace kestrova {

namespace {

bool isMissing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

} // namespace

BoundedRead ReadFileBounded(const std::string& path, std::uint64_t maxBytes) {
    const std::wstring name = WidenUtf8(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return RefusedRead("Is a directory");
    }
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        return isMissing(code) ? BoundedRead{} : RefusedRead(SystemErrorText(code));
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return RefusedRead("Not a regular file (a device, pipe or socket)");
    }
    BoundedRead result = ReadChunksBounded(
        [file](char* into, std::size_t room, std::string& error) -> std::optional<std::size_t> {
            DWORD got = 0;
            if (!ReadFile(file, into, static_cast<DWORD>(room), &got, nullptr)) {
                error = SystemErrorText(GetLastError());
                return std::nullopt;
            }
            return static_cast<std::size_t>(got);
        },
        maxBytes);
    CloseHandle(file);
    return result;
}

} // namespace kestrova
