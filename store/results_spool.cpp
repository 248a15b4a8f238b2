#include "store/results_spool.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/proven_file.h"
#include "platform/synced_append.h"
#include "store/spool_rows.h"

namespace kestrova {
namespace {

constexpr const char* kRowsSuffix = ".rows";
constexpr const char* kSentSuffix = ".sent";
constexpr const char* kLockSuffix = ".lock";
// The own file is let go once all its rows are sent and it has grown past this (or a
// twentieth of the bound, for a small one).
constexpr std::uint64_t kRotateBytes = 4ull * 1024 * 1024;
// How often the ".sent" mark of a file is written at most while its rows are forwarded.
constexpr std::chrono::milliseconds kMarkEvery{1000};

std::uint64_t sentBytesOf(const std::string& path) {
    QFile file(QString::fromStdString(path + kSentSuffix));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    bool number = false;
    const qulonglong value = file.readAll().trimmed().toULongLong(&number);
    return number ? value : 0;
}

std::unique_ptr<QLockFile> takeLock(const std::string& path) {
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(path + kLockSuffix));
    // Only a lock whose program is gone is free; a long run holds its own for hours.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        return nullptr;
    }
    return lock;
}

} // namespace

std::string defaultSpoolFolder() {
    const QByteArray chosen = qgetenv("KESTROVA_RESULTS_SPOOL");
    if (!chosen.isEmpty()) {
        return QString::fromLocal8Bit(chosen).toStdString();
    }
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        base = QDir::homePath();
    }
    return QDir(base).filePath(QStringLiteral("kestrova-tester/results-spool")).toStdString();
}

std::string spoolKey(const StoreTarget& target) {
    QString name;
    if (target.kind == StoreKind::Sqlite) {
        name = QStringLiteral("sqlite:") +
               QFileInfo(QString::fromStdString(target.path)).absoluteFilePath();
    } else {
        name = QStringLiteral("postgresql:%1@%2:%3/%4")
                   .arg(QString::fromStdString(target.user), QString::fromStdString(target.host))
                   .arg(target.port)
                   .arg(QString::fromStdString(target.database));
    }
    const QByteArray hash =
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return "results-" + hash.toStdString();
}

ResultsSpool::ResultsSpool(std::string folder, std::string key, std::uint64_t limitBytes)
    : folder_(std::move(folder)), key_(std::move(key)), limit_(limitBytes) {}

ResultsSpool::~ResultsSpool() = default; // the locks go; the files stay for the next program

void ResultsSpool::adoptLeftovers() {
    std::lock_guard guard(mutex_);
    const QDir dir(QString::fromStdString(folder_));
    const QStringList names = dir.entryList(
        {QString::fromStdString(key_) + QStringLiteral("-*") + QLatin1String(kRowsSuffix)},
        QDir::Files, QDir::Name);
    std::vector<Segment> adopted;
    for (const QString& name : names) {
        const std::string path = dir.filePath(name).toStdString();
        const bool known = std::any_of(segments_.begin(), segments_.end(),
                                       [&](const Segment& s) { return s.path == path; });
        if (known) {
            continue;
        }
        auto lock = takeLock(path);
        if (!lock) {
            continue; // a program still running writes it
        }
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        Segment segment;
        segment.path = path;
        segment.lock = std::move(lock);
        // A row cut short by a kill in the middle of its write was never added.
        const qsizetype lastEnd = bytes.lastIndexOf('\n') + 1;
        if (lastEnd < bytes.size()) {
            std::string ignored;
            TruncateSynced(path, static_cast<std::uint64_t>(lastEnd), ignored);
        }
        segment.sizeBytes = static_cast<std::uint64_t>(lastEnd);
        segment.sentBytes = std::min(sentBytesOf(path), segment.sizeBytes);
        segment.rows = static_cast<std::uint64_t>(
            bytes.left(lastEnd).mid(static_cast<qsizetype>(segment.sentBytes)).count('\n'));
        if (segment.rows == 0) {
            std::string ignored;
            finish(segment, ignored);
            continue;
        }
        adopted.push_back(std::move(segment));
    }
    // Names sort by the time their program started (the name holds it), so rows go in order.
    segments_.insert(segments_.begin(), std::make_move_iterator(adopted.begin()),
                     std::make_move_iterator(adopted.end()));
}

bool ResultsSpool::ensureOwn(std::string& error) {
    if (!segments_.empty() && segments_.back().own) {
        return true;
    }
    if (!QDir().mkpath(QString::fromStdString(folder_))) {
        error = folder_ + ": cannot make the spool folder";
        return false;
    }
    static std::atomic<unsigned> counter{0};
    // The time first, so names sort as their programs started; the process and a counter
    // keep two stores apart.
    const QString name =
        QStringLiteral("%1-%2-%3-%4%5")
            .arg(QString::fromStdString(key_))
            .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz")))
            .arg(QCoreApplication::applicationPid())
            .arg(++counter)
            .arg(QLatin1String(kRowsSuffix));
    Segment segment;
    segment.path = QDir(QString::fromStdString(folder_)).filePath(name).toStdString();
    segment.lock = takeLock(segment.path);
    if (!segment.lock) {
        error = segment.path + ": cannot lock the spool file";
        return false;
    }
    segment.own = true;
    segments_.push_back(std::move(segment));
    return true;
}

std::uint64_t ResultsSpool::totalBytes() const {
    std::uint64_t total = 0;
    for (const Segment& segment : segments_) {
        total += segment.sizeBytes;
    }
    return total;
}

bool ResultsSpool::append(const std::vector<StoreRow>& rows, std::string& error) {
    if (rows.empty()) {
        return true;
    }
    std::string bytes;
    for (const StoreRow& row : rows) {
        bytes += spoolLine(row);
    }
    // One append at a time; the disk's wait is outside mutex_, so a caller asking how many
    // rows wait never waits for a sync.
    std::lock_guard appending(appendMutex_);
    std::string path;
    {
        std::lock_guard guard(mutex_);
        if (totalBytes() + bytes.size() > limit_) {
            error = "the spool in " + folder_ + " is full (" +
                    std::to_string(limit_ / (1024 * 1024)) + " MB)";
            return false;
        }
        if (!ensureOwn(error)) {
            return false;
        }
        path = segments_.back().path;
        appending_ = true;
    }
    const bool kept = AppendSynced(path, bytes, error);
    std::lock_guard guard(mutex_);
    appending_ = false;
    if (!kept) {
        return false;
    }
    Segment& own = segments_.back();
    own.sizeBytes += bytes.size();
    own.rows += rows.size();
    return true;
}

std::vector<StoreRow> ResultsSpool::peek(std::size_t most) {
    for (;;) {
        bool passedOver = false;
        std::vector<StoreRow> rows = peekFirst(most, passedOver);
        // A file with nothing but damaged lines left is passed over; the next one may have rows.
        if (!rows.empty() || !passedOver) {
            return rows;
        }
    }
}

std::vector<StoreRow> ResultsSpool::peekFirst(std::size_t most, bool& passedOver) {
    std::string path;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    {
        std::lock_guard guard(mutex_);
        peeked_.clear();
        const auto first = std::find_if(segments_.begin(), segments_.end(),
                                        [](const Segment& s) { return s.rows > 0; });
        if (first == segments_.end()) {
            return {};
        }
        if (first->sentBytes >= first->sizeBytes) {
            first->rows = 0; // nothing left to read, whatever the count says
            passedOver = true;
            return {};
        }
        path = first->path;
        from = first->sentBytes;
        to = first->sizeBytes;
    }
    // Read outside the lock: only this reader moves the sent mark, and appends only add
    // beyond `to`.
    std::vector<StoreRow> rows;
    std::vector<Peeked> peeked;
    std::uint64_t damagedFirst = 0; // damaged lines before the first good one
    std::uint64_t damagedLater = 0; // passed over with the good row before them
    std::uint64_t passedTo = from;
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::ReadOnly) && file.seek(static_cast<qint64>(from))) {
        std::uint64_t at = from;
        while (rows.size() < most && at < to) {
            // At most the bytes up to `to` (Qt keeps one of maxSize for a terminating zero).
            const QByteArray line = file.readLine(static_cast<qint64>(to - at) + 1);
            if (line.isEmpty() || !line.endsWith('\n')) {
                break;
            }
            at += static_cast<std::uint64_t>(line.size());
            if (auto row = rowFromSpoolLine(std::string_view(line.constData(), line.size()))) {
                rows.push_back(std::move(*row));
                peeked.push_back(Peeked{at, 1});
            } else if (!peeked.empty()) {
                ++damagedLater;
                peeked.back().bytes = at; // passed over with the row before it
                ++peeked.back().lines;
            } else {
                // A damaged line first: passed over at once, counted.
                ++damagedFirst;
                passedTo = at;
            }
        }
    }
    std::lock_guard guard(mutex_);
    const auto segment = std::find_if(segments_.begin(), segments_.end(),
                                      [&](const Segment& s) { return s.path == path; });
    if (segment != segments_.end() && damagedFirst > 0) {
        unreadable_ += damagedFirst;
        segment->sentBytes = passedTo;
        segment->rows -= std::min(segment->rows, damagedFirst);
        passedOver = true;
    }
    unreadable_ += damagedLater;
    peekedPath_ = path;
    peeked_ = std::move(peeked);
    return rows;
}

bool ResultsSpool::sent(std::size_t count, std::string& error) {
    std::lock_guard guard(mutex_);
    if (count == 0 || count > peeked_.size()) {
        return true;
    }
    const auto segment = std::find_if(segments_.begin(), segments_.end(),
                                      [&](const Segment& s) { return s.path == peekedPath_; });
    if (segment == segments_.end()) {
        return true;
    }
    segment->sentBytes = peeked_[count - 1].bytes;
    std::uint64_t lines = 0;
    for (std::size_t k = 0; k < count; ++k) {
        lines += peeked_[k].lines;
    }
    segment->rows -= std::min(segment->rows, lines);
    peeked_.clear();
    if (segment->rows == 0 && segment->sentBytes >= segment->sizeBytes) {
        // The own file stays while it is small, so a store that keeps up does not make and
        // remove a file per batch; it is let go once it has grown (and at the end).
        const bool keep = segment->own && (appending_ || segment->sizeBytes < rotateBytes());
        if (!keep) {
            const bool done = finish(*segment, error);
            segments_.erase(segment);
            return done;
        }
    }
    // The mark is written now and then, not per batch: rows sent again after a crash are
    // recognised by the target, and a sync less per batch keeps forwarding fast.
    const auto now = std::chrono::steady_clock::now();
    if (now - segment->markWritten < kMarkEvery) {
        return true;
    }
    segment->markWritten = now;
    return WriteFileProven(segment->path + kSentSuffix, std::to_string(segment->sentBytes), error);
}

void ResultsSpool::settle() {
    std::lock_guard appending(appendMutex_);
    std::lock_guard guard(mutex_);
    for (auto segment = segments_.begin(); segment != segments_.end();) {
        std::string ignored;
        if (segment->rows == 0 && segment->sentBytes >= segment->sizeBytes) {
            finish(*segment, ignored);
            segment = segments_.erase(segment);
            continue;
        }
        if (segment->sentBytes > 0) {
            WriteFileProven(segment->path + kSentSuffix, std::to_string(segment->sentBytes),
                            ignored);
        }
        ++segment;
    }
}

std::uint64_t ResultsSpool::rotateBytes() const {
    return std::min<std::uint64_t>(kRotateBytes, limit_ / 20);
}

bool ResultsSpool::finish(Segment& segment, std::string& error) {
    // The rows file goes first: a ".sent" left without it is harmless, rows without their
    // ".sent" would be sent again (and recognised).
    QFile::remove(QString::fromStdString(segment.path));
    QFile::remove(QString::fromStdString(segment.path + kSentSuffix));
    segment.rows = 0;
    segment.sizeBytes = 0;
    if (segment.lock) {
        segment.lock->unlock();
    }
    if (QFileInfo::exists(QString::fromStdString(segment.path))) {
        error = segment.path + ": cannot remove the spool file";
        return false;
    }
    return true;
}

std::uint64_t ResultsSpool::waiting() const {
    std::lock_guard guard(mutex_);
    std::uint64_t total = 0;
    for (const Segment& segment : segments_) {
        total += segment.rows;
    }
    return total;
}

std::uint64_t ResultsSpool::unreadable() const {
    std::lock_guard guard(mutex_);
    return unreadable_;
}

bool ResultsSpool::nearlyFull() const {
    std::lock_guard guard(mutex_);
    return totalBytes() >= limit_ / 10 * 9;
}

} // namespace kestrova
