/*
 * Creates the two tables that hold the stations' presence and tells whether they exist.
 * preparePresenceTables asks hasPresenceTables first and opens a write transaction only when the
 * answer is no, so once the tables exist it costs one query. Both tables are created in that one
 * transaction, so they appear together or not at all.
 */
#include "store/presence_tables.h"

#include <QSqlQuery>
#include <QVariant>

#include <array>

#include "store/sql_dialect.h"
#include "store/store_failure.h"

namespace kestrova {
namespace {

// One row per station, one per fixture; times are store times (UTC text, as the runs').
constexpr std::array<const char*, 2> kPresenceTables{
    "CREATE TABLE IF NOT EXISTS station_presence ("
    " station TEXT NOT NULL PRIMARY KEY,"
    " host TEXT NOT NULL,"
    " version TEXT NOT NULL,"
    " script TEXT NOT NULL,"
    " script_sha256 TEXT NOT NULL,"
    " operator TEXT NOT NULL,"
    " started TEXT NOT NULL,"
    " heard TEXT NOT NULL,"
    " heartbeat_s INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS fixture_presence ("
    " station TEXT NOT NULL,"
    " port TEXT NOT NULL,"
    " seq INTEGER NOT NULL,"
    " state TEXT NOT NULL,"
    " unit_number BIGINT NOT NULL,"
    " unit TEXT NOT NULL,"
    " step BIGINT NOT NULL,"
    " steps BIGINT NOT NULL,"
    " last_verdict TEXT NOT NULL,"
    " last_unit TEXT NOT NULL,"
    " last_reason TEXT NOT NULL,"
    " note TEXT NOT NULL,"
    " since TEXT NOT NULL,"
    " PRIMARY KEY (station, port))",
};

} // namespace

// Only fixture_presence is looked up: preparePresenceTables creates it last, in the same
// transaction, so it vouches for station_presence too. A failing query also gives false, so a
// caller that must tell a broken connection from missing tables has to probe for itself.
bool hasPresenceTables(QSqlDatabase& db, StoreKind kind) {
    QSqlQuery query(db);
    query.prepare(sqlDialect(kind).tableCount);
    query.addBindValue(QStringLiteral("fixture_presence"));
    return query.exec() && query.next() && query.value(0).toLongLong() > 0;
}

std::string preparePresenceTables(QSqlDatabase& db, StoreKind kind) {
    if (hasPresenceTables(db, kind)) {
        return {};
    }
    const SqlDialect& dialect = sqlDialect(kind);
    QSqlQuery query(db);
    const auto failed = [&] {
        const std::string why = failureText(kind, query.lastError(), "cannot set up the tables");
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return why;
    };
    if (!query.exec(dialect.beginWrite)) {
        return failed();
    }
    if (!dialect.lockSchema.isEmpty() && !query.exec(dialect.lockSchema)) {
        return failed();
    }
    // Another station may have created the tables between the check above and the lock; IF NOT
    // EXISTS then makes these statements do nothing.
    for (const char* statement : kPresenceTables) {
        if (!query.exec(QString::fromLatin1(statement))) {
            return failed();
        }
    }
    if (!query.exec(QStringLiteral("COMMIT"))) {
        return failed();
    }
    return {};
}

} // namespace kestrova
