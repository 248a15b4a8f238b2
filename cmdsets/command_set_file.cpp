#include "cmdsets/command_set_file.h"

#include "cmdsets/command_set_format.h"
#include "platform/proven_file.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

namespace kestrova {

namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;

FileError MakeError(const std::string& path, const QString& reason) {
    return FileError{path, reason.toStdString()};
}

// Reads with a cap, so that a file far too large is refused before it fills memory.
std::optional<FileError> ReadAllBytes(QFile& file, const std::string& path, std::string& out) {
    for (;;) {
        const std::size_t had = out.size();
        out.resize(had + kReadChunkBytes);
        const qint64 got = file.read(out.data() + had, static_cast<qint64>(kReadChunkBytes));
        out.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got < 0) {
            return MakeError(path, file.errorString());
        }
        if (got == 0) {
            return std::nullopt;
        }
        if (static_cast<std::int64_t>(out.size()) > kMaxCommandSetFileBytes) {
            return FileError{path, "The file is larger than " +
                                       std::to_string(kMaxCommandSetFileBytes / (1024 * 1024)) +
                                       " MB and cannot be a command set"};
        }
    }
}

// A pipe would block the window on open, and a device node would be read without end. Folders are
// left to the open call, which names them.
std::optional<FileError> RefuseSpecialFile(const QString& name, const std::string& path) {
    const QFileInfo info(name);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        return FileError{path, "Not a regular file (a device, pipe or socket)"};
    }
    return std::nullopt;
}

} // namespace

LoadResult ReadCommandSetFile(const std::string& path) {
    LoadResult result;
    const QString name = QString::fromUtf8(path);
    if (auto error = RefuseSpecialFile(name, path)) {
        result.error = std::move(error);
        return result;
    }
    QFile file(name);
    // No Text mode: line ends and every byte arrive exactly as stored.
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = MakeError(path, file.errorString());
        return result;
    }
    std::string bytes;
    if (auto error = ReadAllBytes(file, path, bytes)) {
        result.error = std::move(error);
        return result;
    }
    file.close();
    ParsedCommandSet parsed = ParseCommandSetBytes(bytes);
    result.entries = std::move(parsed.entries);
    result.droppedLines = parsed.droppedLines;
    return result;
}

std::optional<FileError> WriteCommandSetFile(FileCalls& calls, const std::string& path,
                                             const std::vector<std::string>& entries) {
    // Not QSaveFile: on a full disk it can report a commit as done and leave an empty file.
    // The proven write also refuses devices, pipes and sockets, as reading does.
    if (auto failed = WriteFileProvenWith(calls, path, SerializeCommandSet(entries))) {
        return FileError{path, failed->reason};
    }
    return std::nullopt;
}

std::optional<FileError> WriteCommandSetFile(const std::string& path,
                                             const std::vector<std::string>& entries) {
    SystemFileCalls calls;
    return WriteCommandSetFile(calls, path, entries);
}

} // namespace kestrova
