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
// Another station writing into the same SQLite file holds its lock for one transaction.
constexpr const char* kSqliteOptions = "QSQLITE_BUSY_TIMEOUT=10000";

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
        QString options = QString::fromLatin1(kSqliteOptions);
        if (access == StoreAccess::Read) {
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        }
        db.setConnectOptions(options);
    }
    if (!db.open()) {
        problem = failureText(target.kind, db.lastError(),
                              target.kind == StoreKind::Postgres ? "cannot connect" : "cannot open");
        return {};
    }
    if (target.kind == StoreKind::Sqlite && access == StoreAccess::Write) {
        // Readers (a technician's query during a run) never block the writer, nor it them.
        QSqlQuery wal(db);
        wal.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    return db;
}

} // namespace kestrova
