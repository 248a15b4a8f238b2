#include "store/store_connection.h"

#include <QSqlQuery>

#include "store/sql_dialect.h"
#include "store/store_failure.h"

namespace kestrova {
namespace {

// Timeouts that bound every wait on a server: the connection, and unanswered data on a link
// that went dead without a word (TCP would otherwise retry for many minutes).
constexpr const char* kPostgresOptions =
    ";connect_timeout=10;keepalives=1;keepalives_idle=10;keepalives_interval=5;"
    "keepalives_count=3;tcp_user_timeout=10000;application_name=kestrova-tester";
// Another station writing into the same SQLite file holds its lock for one transaction. The
// writer waits briefly: a lock held longer is waited out by the store's retries, which keep
// the rows safe on disk meanwhile. A reader waits as long as one transaction may take.
constexpr const char* kSqliteWriteOptions = "QSQLITE_BUSY_TIMEOUT=2000";
constexpr const char* kSqliteReadOptions = "QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY";
// A table another session keeps locked, a statement the server never finishes: the call
// fails within these and the caller tries again, instead of hanging with the server.
constexpr const char* kPostgresTimeouts = "SET lock_timeout = '5s'; SET statement_timeout = '30s'";

} // namespace

QSqlDatabase connectStore(const StoreTarget& target, const QString& connectionName,
                          StoreAccess access, std::string& problem) {
    const SqlDialect& dialect = sqlDialect(target.kind);
    if (!QSqlDatabase::isDriverAvailable(dialect.driver)) {
        problem = "the Qt SQL driver " + dialect.driver.toStdString() +
                  " is not installed (Debian package " + dialect.driverPackage.toStdString() + ")";
        return {};
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(dialect.driver, connectionName);
    if (target.kind == StoreKind::Postgres) {
        db.setHostName(QString::fromStdString(target.host));
        if (target.port > 0) {
            db.setPort(target.port);
        }
        db.setUserName(QString::fromStdString(target.user));
        db.setDatabaseName(QString::fromStdString(target.database));
        QString options = QString::fromLatin1(kPostgresOptions);
        if (!target.sslMode.empty()) {
            // One of a fixed list of words (store_target.cpp): nothing else reaches the
            // connection string.
            options += QStringLiteral(";sslmode=") + QString::fromStdString(target.sslMode);
        }
        db.setConnectOptions(options);
    } else {
        db.setDatabaseName(QString::fromStdString(target.path));
        db.setConnectOptions(QString::fromLatin1(
            access == StoreAccess::Read ? kSqliteReadOptions : kSqliteWriteOptions));
    }
    if (!db.open()) {
        problem = failureText(target.kind, db.lastError(),
                              target.kind == StoreKind::Postgres ? "cannot connect" : "cannot open");
        return {};
    }
    QSqlQuery setup(db);
    if (target.kind == StoreKind::Sqlite && access == StoreAccess::Write) {
        // Readers (a technician's query during a run) never block the writer, nor it them.
        setup.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    } else if (target.kind == StoreKind::Postgres &&
               !setup.exec(QString::fromLatin1(kPostgresTimeouts))) {
        problem = failureText(target.kind, setup.lastError(), "cannot connect");
        db.close();
        return {};
    }
    return db;
}

} // namespace kestrova
