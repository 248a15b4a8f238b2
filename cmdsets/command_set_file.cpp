#include "cmdsets/command_set_file.h"

#include "cmdsets/command_set_format.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

// A pipe would block the window on open, and a device node would be read without end or,
// on save, replaced by a regular file. Folders are left to the open call, which names them.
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

std::optional<FileError> WriteCommandSetFile(const std::string& path,
                                             const std::vector<std::string>& entries) {
    const std::string bytes = SerializeCommandSet(entries);
    const QString name = QString::fromUtf8(path);
    if (auto error = RefuseSpecialFile(name, path)) {
        return error;
    }
    QSaveFile file(name);
    // Never fall back to writing over the target in place: that is the failure this guards.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        return MakeError(path, file.errorString());
    }
    const qint64 size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return MakeError(path, reason);
    }
    if (!file.commit()) {
        return MakeError(path, file.errorString());
    }
    return std::nullopt;
}

} // namespace kestrova
