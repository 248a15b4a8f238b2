// The synced append over Windows calls.
#include "platform/synced_append.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <io.h>

#include "platform/windows_text.h"

namespace kestrova {
namespace {

// The C runtime calls used here report through errno, so the text comes from strerror and not from
// SystemErrorText.
bool failed(const std::string& path, const char* step, std::string& error) {
    error = path + ": " + std::strerror(errno) + " (while " + step + ")";
    return false;
}

} // namespace

bool AppendSynced(const std::string& path, std::string_view bytes, std::string& error) {
    // Binary mode keeps each "\n" as one byte; text mode would write "\r\n" and change the record.
    FILE* file = ::_wfopen(WidenUtf8(path).c_str(), L"ab");
    if (file == nullptr) {
        return failed(path, "opening", error);
    }
    // The end before the append, which is the length the file is cut back to on failure.
    const long long start = ::_lseeki64(::_fileno(file), 0, SEEK_END);
    // The order matters: fwrite may leave bytes in the stream's buffer, fflush hands them to the
    // system, and _commit forces them to disk. The first failure skips the rest.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                         std::fflush(file) == 0 && ::_commit(::_fileno(file)) == 0;
    if (!written) {
        ::_chsize_s(::_fileno(file), start);
        std::fclose(file);
        return failed(path, "writing", error);
    }
    if (std::fclose(file) != 0) {
        return failed(path, "closing", error);
    }
    return true;
}

bool TruncateSynced(const std::string& path, std::uint64_t size, std::string& error) {
    // "r+b" needs an existing file and keeps its content, where a "w" mode would empty it.
    FILE* file = ::_wfopen(WidenUtf8(path).c_str(), L"r+b");
    if (file == nullptr) {
        return failed(path, "opening", error);
    }
    const bool cut = ::_chsize_s(::_fileno(file), static_cast<long long>(size)) == 0 &&
                     ::_commit(::_fileno(file)) == 0;
    std::fclose(file);
    return cut || failed(path, "cutting", error);
}

} // namespace kestrova
