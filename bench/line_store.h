#pragma once

// The results store a line_bench run hands its rows to, and the ways the bench takes its
// database away while the devices' exchanges go on: an SQLite file whose lock another
// connection holds (BEGIN IMMEDIATE), or a PostgreSQL server stopped under it. The tester
// refuses a store it cannot open, so the database goes away only once the run's first row is
// in it: the store has opened and its writer is writing. Every run gets a target of its own,
// so no run forwards rows another one left in the spool.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <chrono>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "postgres_cluster.h"

namespace kestrova::bench {

enum class StoreMode { None, SqliteUp, SqliteLocked, PostgresUp, PostgresStopped };

struct StoreModeName {
    StoreMode mode;
    const char* word;    // as the command line gives it
    const char* caption; // as the bench prints it
};

inline const std::vector<StoreModeName>& storeModeNames() {
    static const std::vector<StoreModeName> names{
        {StoreMode::None, "none", "no results store"},
        {StoreMode::SqliteUp, "sqlite", "SQLite file, up"},
        {StoreMode::SqliteLocked, "sqlite-locked",
         "SQLite file locked by another connection (BEGIN IMMEDIATE held)"},
        {StoreMode::PostgresUp, "postgres", "PostgreSQL, up"},
        {StoreMode::PostgresStopped, "postgres-stopped",
         "PostgreSQL server stopped after the store opened"},
    };
    return names;
}

inline const StoreModeName* findStoreMode(const std::string& word) {
    for (const StoreModeName& name : storeModeNames()) {
        if (word == name.word) {
            return &name;
        }
    }
    return nullptr;
}

inline bool storeIsTakenDown(StoreMode mode) {
    return mode == StoreMode::SqliteLocked || mode == StoreMode::PostgresStopped;
}

inline bool usesPostgres(StoreMode mode) {
    return mode == StoreMode::PostgresUp || mode == StoreMode::PostgresStopped;
}

// True while `pid` runs; the child is not reaped, so its resource usage is still there to read.
inline bool stillRunning(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

// One run's target, and where the bench finds it.
struct LineTarget {
    std::string target; // as the tester is given it; empty when none could be made
    std::string sqliteFile;
    std::string database;
};

class LineStore {
public:
    LineStore(StoreMode mode, std::string folder) : mode_(mode), folder_(std::move(folder)) {
        if (usesPostgres(mode_)) {
            cluster_ = std::make_unique<test::PostgresCluster>();
            skipReason_ = cluster_->skipReason();
        }
    }
    ~LineStore() { bringBack(); }
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;

    // Why this store cannot be measured here; empty when it can.
    const std::string& skipReason() const { return skipReason_; }
    StoreMode mode() const { return mode_; }

    // A target no run has used.
    LineTarget freshTarget() {
        ++made_;
        LineTarget made;
        if (!usesPostgres(mode_)) {
            made.sqliteFile = folder_ + "/" + modeWord() + std::to_string(made_) + ".db";
            made.target = made.sqliteFile;
        } else {
            made.database = "line" + std::to_string(made_);
            if (cluster_->createDatabase(made.database)) {
                made.target = cluster_->url(made.database);
            }
        }
        return made;
    }

    // Called with the tester started on `target`: once the run's first row is stored there,
    // the database is taken away (for a mode that takes it away). The time from the tester's
    // start to then; negative when the tester ended first or it did not happen in `limit`.
    double takeDownOnceWriting(const LineTarget& target, pid_t tester,
                               std::chrono::steady_clock::time_point started,
                               std::chrono::seconds limit = std::chrono::seconds(30)) {
        if (!storeIsTakenDown(mode_)) {
            return 0.0;
        }
        watched_ = target;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline && stillRunning(tester)) {
            if (firstRunStored()) {
                const bool down =
                    mode_ == StoreMode::SqliteLocked ? holdSqliteLock() : stopServer();
                if (!down) {
                    return -1.0;
                }
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                    .count();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1.0;
    }

    // The database back as it was, for the next run.
    void bringBack() {
        if (watch_.isValid()) {
            if (locked_) {
                QSqlQuery(watch_).exec(QStringLiteral("ROLLBACK"));
                locked_ = false;
            }
            watch_.close();
            watch_ = QSqlDatabase();
            QSqlDatabase::removeDatabase(kWatchName);
        }
        if (cluster_ && !cluster_->running() && cluster_->port() > 0) {
            cluster_->start();
        }
    }

private:
    static constexpr const char* kWatchName = "line_bench_watch";

    // Each mode's files by a name of their own: the modes share the bench's folder.
    std::string modeWord() const {
        for (const StoreModeName& name : storeModeNames()) {
            if (name.mode == mode_) {
                return name.word;
            }
        }
        return "results";
    }

    // The bench's own connection to the last target, opened once the tester made it (an
    // SQLite file is opened only once its write-ahead log is there, so it is in that mode).
    bool openWatch() {
        if (watch_.isValid() && watch_.isOpen()) {
            return true;
        }
        if (!usesPostgres(mode_)) {
            if (::access((watched_.sqliteFile + "-wal").c_str(), F_OK) != 0) {
                return false;
            }
            watch_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kWatchName);
            watch_.setDatabaseName(QString::fromStdString(watched_.sqliteFile));
            // Waits out the writer's transaction under way when the lock is taken.
            watch_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        } else {
            watch_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kWatchName);
            watch_.setHostName(QStringLiteral("127.0.0.1"));
            watch_.setPort(cluster_->port());
            watch_.setUserName(QStringLiteral("postgres"));
            watch_.setDatabaseName(QString::fromStdString(watched_.database));
        }
        return watch_.open();
    }

    bool firstRunStored() {
        if (!openWatch()) {
            return false;
        }
        QSqlQuery query(watch_);
        // Fails until the tester has made the tables.
        return query.exec(QStringLiteral("SELECT COUNT(*) FROM runs")) && query.next() &&
               query.value(0).toLongLong() > 0;
    }

    bool holdSqliteLock() {
        locked_ = QSqlQuery(watch_).exec(QStringLiteral("BEGIN IMMEDIATE"));
        return locked_;
    }

    bool stopServer() {
        watch_.close();
        watch_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(kWatchName);
        return cluster_->stop();
    }

    StoreMode mode_;
    std::string folder_;
    std::string skipReason_;
    std::unique_ptr<test::PostgresCluster> cluster_;
    int made_ = 0;
    LineTarget watched_;
    QSqlDatabase watch_;
    bool locked_ = false;
};

} // namespace kestrova::bench
