#pragma once

// A fresh, empty database for a store test, SQLite (a file in a temporary folder) or
// PostgreSQL (a database on a server the test starts), with a connection of the test's own to
// read back what a store wrote.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "postgres_cluster.h"

namespace kestrova::test {

enum class Backend { Sqlite, Postgres };

inline std::string backendName(Backend backend) {
    return backend == Backend::Sqlite ? "Sqlite" : "Postgres";
}

inline void PrintTo(Backend backend, std::ostream* out) {
    *out << backendName(backend);
}

class TestDatabase {
public:
    explicit TestDatabase(Backend backend) : backend_(backend) {
        static std::atomic<int> counter{0};
        connection_ = QStringLiteral("kestrova_store_test_%1").arg(++counter);
        if (backend == Backend::Sqlite) {
            path_ = dir_.filePath(QStringLiteral("results.db")).toStdString();
            target_ = path_;
            return;
        }
        cluster_ = std::make_unique<PostgresCluster>();
        if (!cluster_->skipReason().empty()) {
            skipReason_ = cluster_->skipReason();
            return;
        }
        if (!cluster_->createDatabase("line")) {
            skipReason_ = "createdb failed";
            return;
        }
        target_ = cluster_->url("line");
    }
    ~TestDatabase() {
        if (QSqlDatabase::contains(connection_)) {
            QSqlDatabase::database(connection_, false).close();
            QSqlDatabase::removeDatabase(connection_);
        }
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& skipReason() const { return skipReason_; }
    const std::string& target() const { return target_; }
    const std::string& path() const { return path_; }
    PostgresCluster* cluster() const { return cluster_.get(); }
    const QTemporaryDir& dir() const { return dir_; }

    // The test's own connection (opened on first use, again after the server was restarted).
    QSqlDatabase db() {
        if (!QSqlDatabase::contains(connection_)) {
            QSqlDatabase db = QSqlDatabase::addDatabase(
                backend_ == Backend::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
                connection_);
            if (backend_ == Backend::Sqlite) {
                db.setDatabaseName(QString::fromStdString(path_));
            } else {
                db.setHostName(QStringLiteral("127.0.0.1"));
                db.setPort(cluster_->port());
                db.setUserName(QStringLiteral("postgres"));
                db.setDatabaseName(QStringLiteral("line"));
            }
        }
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (!db.isOpen()) {
            db.open();
        }
        return db;
    }

    void reconnect() { QSqlDatabase::database(connection_, false).close(); }

    // Each row's columns as text; NULL as "<null>". Values go in as bound parameters.
    std::vector<std::vector<std::string>> rows(const QString& sql,
                                               const QVariantList& values = {}) {
        std::vector<std::vector<std::string>> found;
        QSqlQuery query(db());
        query.prepare(sql);
        for (const QVariant& value : values) {
            query.addBindValue(value);
        }
        if (!query.exec()) {
            found.push_back({"<error> " + query.lastError().text().toStdString()});
            return found;
        }
        while (query.next()) {
            std::vector<std::string> row;
            for (int i = 0; i < query.record().count(); ++i) {
                const QVariant value = query.value(i);
                row.push_back(value.isNull() ? "<null>" : value.toString().toStdString());
            }
            found.push_back(std::move(row));
        }
        return found;
    }

    // The first column of the first row, "<none>" without rows.
    std::string value(const QString& sql, const QVariantList& values = {}) {
        const auto found = rows(sql, values);
        return found.empty() || found.front().empty() ? "<none>" : found.front().front();
    }

    // Rows in a table; -1 when it cannot be read.
    long long count(const QString& table) {
        const std::string text = value(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        char* end = nullptr;
        const long long n = std::strtoll(text.c_str(), &end, 10);
        return end != nullptr && *end == '\0' && !text.empty() ? n : -1;
    }

private:
    Backend backend_;
    QTemporaryDir dir_;
    std::unique_ptr<PostgresCluster> cluster_;
    QString connection_;
    std::string target_;
    std::string path_;
    std::string skipReason_;
};

// Waits (events running) until `done` holds or a generous deadline passes.
inline bool waitFor(const std::function<bool()>& done, int seconds = 60) {
    const QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

} // namespace kestrova::test
