/*
 * Checks a script on disk, then reopens the same path when a run needs its lines. The check stores
 * the file's size and modification time in the Script, and FileScriptLines compares them when it
 * opens the file and whenever it seeks to offset 0. The first failure is kept in error_, and from
 * then on next() and seek() return false. OpenScriptLines chooses between this reader and the one
 * over text in memory.
 */
#include "runner/script_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kestrova {

namespace {

ScriptParse oneError(const std::string& path, std::string message) {
    ScriptParse result;
    result.errors.push_back({path, 0, std::move(message)});
    return result;
}

// Size and modification time, so a run can tell the file is still the one checked.
bool fileStamp(const std::string& path, std::uint64_t& size, std::int64_t& time) {
    // The error_code overloads report a missing file as false instead of throwing. The time is a
    // raw tick count, fit only for comparing with another stamp taken here.
    std::error_code error;
    const auto native = std::filesystem::u8path(path);
    size = std::filesystem::file_size(native, error);
    if (error) {
        return false;
    }
    time = static_cast<std::int64_t>(
        std::filesystem::last_write_time(native, error).time_since_epoch().count());
    return !error;
}

} // namespace

ScriptParse ReadScriptFile(const std::string& path, const ScriptStart& start) {
    // UTF-8 names open on every system, as the settings file's do.
    const auto native = std::filesystem::u8path(path);
    // A missing path counts as neither a folder nor existing, so it passes both tests below and
    // the failed open supplies the reason.
    std::error_code statusError;
    const auto status = std::filesystem::status(native, statusError);
    if (std::filesystem::is_directory(status)) {
        return oneError(path, "is a folder, not a script file");
    }
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        // A device or a pipe: /dev/zero would never end.
        return oneError(path, "is not a regular file");
    }
    // Cleared so that an older failure's code is not reported; ENOENT stands in if the open leaves
    // none.
    errno = 0;
    std::ifstream in(native, std::ios::binary);
    if (!in.is_open()) {
        const int code = errno != 0 ? errno : ENOENT;
        return oneError(path,
                        std::string("cannot open the script file (") + std::strerror(code) + ")");
    }
    Script script;
    script.fileName = path;
    script.start = start;
    script.fromFile = true;
    // Stamped before the lines are read, so an edit made during the check differs from the stamp
    // when the run opens the file.
    if (!fileStamp(path, script.fileSize, script.fileTime)) {
        return oneError(path, "cannot open the script file");
    }
    ScriptLines lines(*in.rdbuf());
    ScriptParse result = CheckScriptLines(lines, std::move(script));
    if (in.bad()) {
        return oneError(path, "cannot read the script file");
    }
    return result;
}

// lines_ binds to the buffer of the still closed file_, which works because file_ is declared
// first and open() keeps the same buffer object.
FileScriptLines::FileScriptLines(const Script& script)
    : path_(script.fileName), size_(script.fileSize), time_(script.fileTime),
      lines_(*file_.rdbuf()) {
    file_.open(std::filesystem::u8path(path_), std::ios::binary);
    if (!file_.is_open()) {
        fail("cannot open the script file again");
        return;
    }
    checkStamp();
}

void FileScriptLines::fail(std::string message) {
    if (error_.empty()) {
        error_ = std::move(message);
    }
}

void FileScriptLines::checkStamp() {
    std::uint64_t size = 0;
    std::int64_t time = 0;
    if (!fileStamp(path_, size, time) || size != size_ || time != time_) {
        fail("the file is not as it was checked");
    }
}

bool FileScriptLines::next(std::string& line, bool& tooLong) {
    if (!error_.empty()) {
        return false;
    }
    if (lines_.next(line, tooLong)) {
        return true;
    }
    if (file_.bad()) {
        fail("cannot read the script file again");
    }
    return false;
}

bool FileScriptLines::seek(std::uint64_t offset) {
    if (!error_.empty()) {
        return false;
    }
    file_.clear();
    if (!lines_.seek(offset)) {
        return false; // the reader says where it could not go back to
    }
    // Other offsets skip the comparison, so jumps within a pass cost no file query.
    if (offset == 0) {
        checkStamp(); // a new pass: the file must still be the one checked
    }
    return error_.empty();
}

std::unique_ptr<ScriptLineSource> OpenScriptLines(const Script& script) {
    if (script.fromFile) {
        return std::make_unique<FileScriptLines>(script);
    }
    // The view points into the script's own string; a null text becomes an empty view, which
    // yields no lines.
    return std::make_unique<TextScriptLines>(script.text ? std::string_view(*script.text)
                                                         : std::string_view());
}

} // namespace kestrova
