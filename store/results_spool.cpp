#include "store/results_spool.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#if defined(Q_OS_UNIX)
#include <pwd.h>
#include <unistd.h>
#endif
#include <atomic>
#include <cctype>
#include <chrono>
#include <optional>
#include <utility>

#include "platform/proven_file.h"
#include "platform/same_file.h"
#include "platform/synced_append.h"
#include "store/spool_line_check.h"
#include "store/spool_rows.h"

namespace kestrova {
namespace {

// The files of the spool's versions: 1 lines without a check, 2 every line sealed with its
// check, 3 (this version's) sealed lines whose steps carry their measurements. Version 3's
// name does not end in ".rows", so an earlier program leaves its files alone (it would take
// their lines for damaged ones) rather than pass their rows over.
constexpr const char* kRowsSuffix = ".rows";
constexpr const char* kSealedRowsSuffix = ".v2.rows";
constexpr const char* kMeasuredRowsSuffix = ".v3.spool";

int fileVersion(const QString& name) {
    if (name.endsWith(QLatin1String(kMeasuredRowsSuffix))) {
        return 3;
    }
    return name.endsWith(QLatin1String(kSealedRowsSuffix)) ? 2 : 1;
}
constexpr const char* kSentSuffix = ".sent";
constexpr const char* kLockSuffix = ".lock";
// The own file is let go once all its rows are sent and it has grown past this (or a
// twentieth of the bound, for a small one).
constexpr std::uint64_t kRotateBytes = 4ull * 1024 * 1024;
// How often the ".sent" mark of a file is written at most while its rows are forwarded.
constexpr std::chrono::milliseconds kMarkEvery{1000};

// "BYTES CHECK": how far the file is in the target and the check of the line that ends
// there (an earlier version wrote BYTES alone).
std::string markText(std::uint64_t bytes, const std::string& check) {
    return check.empty() ? std::to_string(bytes) : std::to_string(bytes) + " " + check;
}

// How many bytes of `rows` (whole lines) the file's mark says are in the target, with the
// check of the line they end at; nothing when the mark does not match what it marks.
std::optional<std::pair<std::uint64_t, std::string>> trustedMark(const std::string& path,
                                                                 const QByteArray& rows,
                                                                 bool sealed) {
    QFile file(QString::fromStdString(path + kSentSuffix));
    if (!file.exists()) {
        return std::pair<std::uint64_t, std::string>{0, {}};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QList<QByteArray> parts = file.read(256).trimmed().split(' ');
    bool number = false;
    const qulonglong bytes = parts.value(0).toULongLong(&number);
    if (!number || parts.size() > 2 || bytes > static_cast<qulonglong>(rows.size())) {
        return std::nullopt;
    }
    if (bytes == 0) {
        return std::pair<std::uint64_t, std::string>{0, {}};
    }
    const auto end = static_cast<qsizetype>(bytes) - 1; // the '\n' of the marked line
    if (rows.at(end) != '\n') {
        return std::nullopt;
    }
    const qsizetype start = end == 0 ? 0 : rows.lastIndexOf('\n', end - 1) + 1;
    const QByteArray line = rows.mid(start, end - start);
    const std::string check = lineCheck(std::string_view(line.constData(), line.size()));
    const bool checked = parts.size() == 2;
    // A sealed file's mark always carries its check; an earlier version's carries none.
    if ((checked && parts.at(1).toStdString() != check) || (!checked && sealed)) {
        return std::nullopt;
    }
    return std::pair<std::uint64_t, std::string>{bytes, check};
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

std::string keyOf(const QString& identity) {
    const QByteArray hash =
        QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return "results-" + hash.toStdString();
}

// Four numbers 0-255 with dots, written without leading zeros; nothing for anything else.
std::optional<std::string> ipv4(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        std::size_t end = at;
        while (end < text.size() && end - at < 4 && std::isdigit(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        if (end == at || end - at > 3 || std::stoi(text.substr(at, end - at)) > 255) {
            return std::nullopt;
        }
        out += std::to_string(std::stoi(text.substr(at, end - at)));
        if (part < 3) {
            if (end >= text.size() || text[end] != '.') {
                return std::nullopt;
            }
            out += '.';
            ++end;
        } else if (end != text.size()) {
            return std::nullopt;
        }
        at = end;
    }
    return out;
}

// The server's host as its identity: "this-machine" for the local socket (a folder, or no
// host), localhost and the loopback addresses; an IPv4 address without leading zeros; any
// other name or address in lower case, without a closing dot.
std::string serverHost(std::string host) {
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    while (!host.empty() && host.back() == '.') {
        host.pop_back();
    }
    std::string v4 = host;
    for (const std::string prefix : {"::ffff:", "0:0:0:0:0:ffff:"}) {
        if (v4.rfind(prefix, 0) == 0) {
            v4 = v4.substr(prefix.size());
        }
    }
    const std::optional<std::string> address = ipv4(v4);
    const bool loopback = host.empty() || host.front() == '/' || host == "localhost" ||
                          (host.size() > 10 && host.substr(host.size() - 10) == ".localhost") ||
                          host == "::1" || host == "0:0:0:0:0:0:0:1" ||
                          (address && address->rfind("127.", 0) == 0);
    if (loopback) {
        return "this-machine";
    }
    return address ? *address : host;
}

// The user's data folder. Without HOME (a service, a cron job) the system's data folder
// would be "/.local/share" at the root of the file system: the account's home from the
// system's user list is taken instead, and failing that the executable's folder, where its
// settings file is too. Not the temporary folder: rows in the spool must outlive a restart.
QString spoolBase() {
#if defined(Q_OS_UNIX)
    if (qEnvironmentVariableIsEmpty("HOME") && qEnvironmentVariableIsEmpty("XDG_DATA_HOME")) {
        const struct passwd* account = ::getpwuid(::getuid());
        if (account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/' &&
            std::string_view(account->pw_dir) != "/") {
            return QDir(QString::fromLocal8Bit(account->pw_dir))
                .filePath(QStringLiteral(".local/share"));
        }
        return QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath()
                                                        : QDir::currentPath();
    }
#endif
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        base = QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath()
                                                       : QDir::currentPath();
    }
    return base;
}

} // namespace

std::string defaultSpoolFolder() {
    const QByteArray chosen = qgetenv("KESTROVA_RESULTS_SPOOL");
    if (!chosen.isEmpty()) {
        return QString::fromLocal8Bit(chosen).toStdString();
    }
    return QDir(spoolBase()).filePath(QStringLiteral("kestrova-tester/results-spool")).toStdString();
}

std::string spoolKey(const StoreTarget& target) {
    if (target.kind == StoreKind::Sqlite) {
        return keyOf(QStringLiteral("sqlite-file:") +
                     QString::fromStdString(CanonicalFilePath(target.path)));
    }
    int port = target.port;
    if (port == 0) {
        bool number = false;
        port = qEnvironmentVariableIntValue("PGPORT", &number);
        port = number && port > 0 && port <= 65535 ? port : 5432;
    }
    const std::string host =
        target.host.empty() ? qEnvironmentVariable("PGHOST").toStdString() : target.host;
    return keyOf(QStringLiteral("postgresql-server:%1:%2/%3")
                     .arg(QString::fromStdString(serverHost(host)))
                     .arg(port)
                     .arg(QString::fromStdString(target.database)));
}

std::vector<std::string> spoolKeysBefore(const StoreTarget& target) {
    if (target.kind == StoreKind::Sqlite) {
        return {keyOf(QStringLiteral("sqlite:") +
                      QFileInfo(QString::fromStdString(target.path)).absoluteFilePath())};
    }
    return {keyOf(QStringLiteral("postgresql:%1@%2:%3/%4")
                      .arg(QString::fromStdString(target.user),
                           QString::fromStdString(target.host))
                      .arg(target.port)
                      .arg(QString::fromStdString(target.database)))};
}

ResultsSpool::ResultsSpool(std::string folder, std::string key, std::uint64_t limitBytes,
                           std::vector<std::string> olderKeys)
    : folder_(std::move(folder)), key_(std::move(key)), olderKeys_(std::move(olderKeys)),
      limit_(limitBytes) {}

ResultsSpool::~ResultsSpool() = default; // the locks go; the files stay for the next program

void ResultsSpool::adoptLeftovers() {
    std::lock_guard guard(mutex_);
    const QDir dir(QString::fromStdString(folder_));
    // Names sort by the time their program started (the part after the key), so rows go in
    // order whichever name of the target their program used.
    std::vector<std::pair<QString, QString>> names; // (after the key, name)
    std::vector<std::string> keys{key_};
    keys.insert(keys.end(), olderKeys_.begin(), olderKeys_.end());
    for (const std::string& key : keys) {
        const QString prefix = QString::fromStdString(key) + QLatin1Char('-');
        for (const QString& name :
             dir.entryList({prefix + QLatin1Char('*') + QLatin1String(kRowsSuffix),
                            prefix + QLatin1Char('*') + QLatin1String(kMeasuredRowsSuffix)},
                           QDir::Files)) {
            if (std::none_of(names.begin(), names.end(),
                             [&](const auto& known) { return known.second == name; })) {
                names.emplace_back(name.mid(prefix.size()), name);
            }
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<Segment> adopted;
    for (const auto& [order, name] : names) {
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
        segment.version = fileVersion(name);
        // A row cut short by a kill in the middle of its write: it never reached the disk
        // whole, so it is cut off, counted and said (not taken for a damaged row).
        const qsizetype lastEnd = bytes.lastIndexOf('\n') + 1;
        if (lastEnd < bytes.size()) {
            std::string ignored;
            TruncateSynced(path, static_cast<std::uint64_t>(lastEnd), ignored);
            ++cutShort_;
        }
        segment.sizeBytes = static_cast<std::uint64_t>(lastEnd);
        const QByteArray whole = bytes.left(lastEnd);
        if (const auto mark = trustedMark(path, whole, segment.version >= 2)) {
            segment.sentBytes = mark->first;
            segment.sentCheck = mark->second;
        } else {
            const auto rows = static_cast<std::uint64_t>(whole.count('\n'));
            notes_.push_back("the mark " + path + kSentSuffix + " does not match its rows: " +
                             (rows == 1 ? std::string("its row is") :
                                          "all its " + std::to_string(rows) + " rows are") +
                             " sent again (rows the target has are recognised, not doubled)");
        }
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
            .arg(QLatin1String(kMeasuredRowsSuffix));
    Segment segment;
    segment.path = QDir(QString::fromStdString(folder_)).filePath(name).toStdString();
    segment.lock = takeLock(segment.path);
    if (!segment.lock) {
        error = segment.path + ": cannot lock the spool file";
        return false;
    }
    segment.own = true;
    segment.version = kSpoolLineVersion;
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
        bytes += sealedLine(spoolLine(row));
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
    int version = 1;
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
        version = first->version;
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
    std::string passedCheck;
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
            const std::string_view raw(line.constData(), line.size());
            const std::string check = lineCheck(raw.substr(0, raw.size() - 1));
            std::optional<StoreRow> row;
            if (version < 2) {
                row = rowFromSpoolLine(raw, version);
            } else if (const auto plain = unsealedLine(raw)) {
                row = rowFromSpoolLine(*plain, version);
            }
            if (row) {
                rows.push_back(std::move(*row));
                peeked.push_back(Peeked{at, 1, check});
            } else if (!peeked.empty()) {
                ++damagedLater;
                peeked.back().bytes = at; // passed over with the row before it
                ++peeked.back().lines;
                peeked.back().check = check;
            } else {
                // A damaged line first: passed over at once, counted.
                ++damagedFirst;
                passedTo = at;
                passedCheck = check;
            }
        }
    }
    std::lock_guard guard(mutex_);
    const auto segment = std::find_if(segments_.begin(), segments_.end(),
                                      [&](const Segment& s) { return s.path == path; });
    if (segment != segments_.end() && damagedFirst > 0) {
        unreadable_ += damagedFirst;
        segment->sentBytes = passedTo;
        segment->sentCheck = passedCheck;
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
    segment->sentCheck = peeked_[count - 1].check;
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
    return WriteFileProven(segment->path + kSentSuffix,
                           markText(segment->sentBytes, segment->sentCheck), error);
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
            WriteFileProven(segment->path + kSentSuffix,
                            markText(segment->sentBytes, segment->sentCheck), ignored);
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

std::uint64_t ResultsSpool::cutShort() const {
    std::lock_guard guard(mutex_);
    return cutShort_;
}

std::vector<std::string> ResultsSpool::takeNotes() {
    std::lock_guard guard(mutex_);
    return std::exchange(notes_, {});
}

bool ResultsSpool::nearlyFull() const {
    std::lock_guard guard(mutex_);
    return totalBytes() >= limit_ / 10 * 9;
}

} // namespace kestrova
