#include "store/store_schema.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <array>

#include "store/store_failure.h"

namespace kestrova {
namespace {

// Version 1. {id} and {ref} are the dialect's id column and id reference. Times are text in
// one UTC form (sortable, readable in both databases); verdicts are the words of
// store/run_row.h.
constexpr std::array<const char*, 6> kVersion1{
    "CREATE TABLE runs ("
    " id {id},"
    " station TEXT NOT NULL,"
    " port TEXT NOT NULL,"
    " script TEXT NOT NULL,"
    " script_sha256 TEXT NOT NULL,"
    " started TEXT NOT NULL,"
    " ended TEXT,"
    " verdict TEXT NOT NULL CHECK (verdict IN ('running', 'pass', 'fail', 'error')),"
    " passed INTEGER NOT NULL DEFAULT 0,"
    " failed INTEGER NOT NULL DEFAULT 0,"
    " errors INTEGER NOT NULL DEFAULT 0,"
    " skipped INTEGER NOT NULL DEFAULT 0,"
    " identity TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE steps ("
    " run_id {ref} NOT NULL REFERENCES runs (id),"
    " seq INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " verdict TEXT NOT NULL CHECK (verdict IN ('pass', 'fail', 'error', 'skip')),"
    " ms DOUBLE PRECISION NOT NULL,"
    " expected TEXT NOT NULL,"
    " got TEXT NOT NULL,"
    " reason TEXT NOT NULL,"
    " PRIMARY KEY (run_id, seq))",
    "CREATE TABLE run_identity ("
    " run_id {ref} NOT NULL REFERENCES runs (id),"
    " name TEXT NOT NULL,"
    " value TEXT NOT NULL,"
    " PRIMARY KEY (run_id, name))",
    // Every run of one serial number; yield per firmware revision.
    "CREATE INDEX run_identity_by_value ON run_identity (name, value, run_id)",
    // Runs of a day, of a station.
    "CREATE INDEX runs_by_started ON runs (started)",
    "CREATE INDEX runs_by_station ON runs (station, started)",
};

// Version 2: the id the program gives each run, so a row sent again after a commit whose
// answer was lost is recognised (the database's serial is not known until the commit), and
// who ran it. Runs of version 1 keep a NULL id; NULLs never collide in a UNIQUE index.
constexpr std::array<const char*, 3> kVersion2{
    "ALTER TABLE runs ADD COLUMN run_uid TEXT",
    "ALTER TABLE runs ADD COLUMN operator TEXT NOT NULL DEFAULT ''",
    "CREATE UNIQUE INDEX runs_by_uid ON runs (run_uid)",
};

// Version 3: a run may be refused (a unit over the retest limit, sent to repair untested).
// PostgreSQL changes the check in place; SQLite cannot, so its runs table is built anew with
// the same rows and ids (nothing enforces the steps' references while it is rebuilt).
constexpr std::array<const char*, 2> kVersion3Postgres{
    "ALTER TABLE runs DROP CONSTRAINT IF EXISTS runs_verdict_check",
    "ALTER TABLE runs ADD CONSTRAINT runs_verdict_check"
    " CHECK (verdict IN ('running', 'pass', 'fail', 'error', 'refused'))",
};
constexpr std::array<const char*, 7> kVersion3Sqlite{
    "CREATE TABLE runs_v3 ("
    " id {id},"
    " station TEXT NOT NULL,"
    " port TEXT NOT NULL,"
    " script TEXT NOT NULL,"
    " script_sha256 TEXT NOT NULL,"
    " started TEXT NOT NULL,"
    " ended TEXT,"
    " verdict TEXT NOT NULL CHECK (verdict IN ('running', 'pass', 'fail', 'error', 'refused')),"
    " passed INTEGER NOT NULL DEFAULT 0,"
    " failed INTEGER NOT NULL DEFAULT 0,"
    " errors INTEGER NOT NULL DEFAULT 0,"
    " skipped INTEGER NOT NULL DEFAULT 0,"
    " identity TEXT NOT NULL DEFAULT '',"
    " run_uid TEXT,"
    " operator TEXT NOT NULL DEFAULT '')",
    "INSERT INTO runs_v3 (id, station, port, script, script_sha256, started, ended, verdict,"
    " passed, failed, errors, skipped, identity, run_uid, operator)"
    " SELECT id, station, port, script, script_sha256, started, ended, verdict, passed, failed,"
    " errors, skipped, identity, run_uid, operator FROM runs",
    "DROP TABLE runs",
    "ALTER TABLE runs_v3 RENAME TO runs",
    "CREATE INDEX runs_by_started ON runs (started)",
    "CREATE INDEX runs_by_station ON runs (station, started)",
    "CREATE UNIQUE INDEX runs_by_uid ON runs (run_uid)",
};

// Version 4: the numbers steps measured, each with its limits and its verdict, one row per
// measurement of a step (`place`: its order within the step). A bound that is not there is
// NULL; a value no number holds (not finite) is NULL too, so the row is kept. The flags are
// 1 when the bound itself is within the limits.
constexpr std::array<const char*, 2> kVersion4{
    "CREATE TABLE measurements ("
    " run_id {ref} NOT NULL REFERENCES runs (id),"
    " seq INTEGER NOT NULL,"
    " place INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " value DOUBLE PRECISION,"
    " unit TEXT NOT NULL,"
    " low DOUBLE PRECISION,"
    " high DOUBLE PRECISION,"
    " low_inclusive INTEGER NOT NULL,"
    " high_inclusive INTEGER NOT NULL,"
    " verdict TEXT NOT NULL CHECK (verdict IN ('pass', 'fail', 'error', 'skip')),"
    " PRIMARY KEY (run_id, seq, place),"
    " FOREIGN KEY (run_id, seq) REFERENCES steps (run_id, seq))",
    // A measurement's values over the runs of a period: the report's capability.
    "CREATE INDEX measurements_by_name ON measurements (name, run_id)",
};

template <std::size_t N>
bool runAll(QSqlQuery& query, const SqlDialect& dialect, const std::array<const char*, N>& all) {
    for (const char* statement : all) {
        QString sql = QString::fromLatin1(statement);
        sql.replace(QStringLiteral("{id}"), dialect.idColumn);
        sql.replace(QStringLiteral("{ref}"), dialect.idReference);
        if (!query.exec(sql)) {
            return false;
        }
    }
    return true;
}

class Transaction {
public:
    Transaction(QSqlDatabase& db, const SqlDialect& dialect) : db_(db) {
        QSqlQuery begin(db_);
        open_ = begin.exec(dialect.beginWrite);
        if (!open_) {
            error_ = begin.lastError();
        }
    }
    ~Transaction() {
        if (open_) {
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool isOpen() const { return open_; }
    const QSqlError& error() const { return error_; }
    bool commit() {
        QSqlQuery commit(db_);
        const bool done = commit.exec(QStringLiteral("COMMIT"));
        if (!done) {
            error_ = commit.lastError();
        }
        open_ = false;
        return done;
    }

private:
    QSqlDatabase& db_;
    QSqlError error_;
    bool open_ = false;
};

// The tables brought to version `target` from `from` (0: none yet), in order.
bool upgrade(QSqlQuery& query, const SqlDialect& dialect, StoreKind kind, qlonglong from,
             int target) {
    const auto version3 = [&] {
        return kind == StoreKind::Postgres ? runAll(query, dialect, kVersion3Postgres)
                                           : runAll(query, dialect, kVersion3Sqlite);
    };
    return (from >= 1 || runAll(query, dialect, kVersion1)) &&
           (from >= 2 || target < 2 || runAll(query, dialect, kVersion2)) &&
           (from >= 3 || target < 3 || version3()) &&
           (from >= 4 || target < 4 || runAll(query, dialect, kVersion4));
}

std::string prepareSchemaAt(QSqlDatabase& db, StoreKind kind, int target) {
    const SqlDialect& dialect = sqlDialect(kind);
    Transaction transaction(db, dialect);
    if (!transaction.isOpen()) {
        return failureText(kind, transaction.error(), "cannot write");
    }
    QSqlQuery query(db);
    const auto failed = [&](std::string_view what) {
        return failureText(kind, query.lastError(), what);
    };
    if (!dialect.lockSchema.isEmpty() && !query.exec(dialect.lockSchema)) {
        return failed("cannot set up the tables");
    }
    query.prepare(dialect.tableCount);
    query.addBindValue(QStringLiteral("schema_version"));
    if (!query.exec() || !query.next()) {
        return failed("cannot read its tables");
    }
    const bool versioned = query.value(0).toLongLong() > 0;
    query.finish();
    if (!versioned) {
        if (!query.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"))) {
            return failed("cannot set up the tables");
        }
        if (!upgrade(query, dialect, kind, 0, target)) {
            return failed("cannot set up the tables");
        }
        query.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
        query.addBindValue(target);
        if (!query.exec()) {
            return failed("cannot set up the tables");
        }
    } else {
        if (!query.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) ||
            !query.next()) {
            return failed("cannot read the tables' version");
        }
        const QVariant found = query.value(0);
        query.finish();
        const qlonglong version = found.isNull() ? 0 : found.toLongLong();
        if (version > target) {
            return "its tables are of version " + std::to_string(version) +
                   ", newer than this program knows (" + std::to_string(target) +
                   "); they are left as they are";
        }
        if (version < 1) {
            return "its schema_version table holds no version this program wrote; the "
                   "database is left as it is";
        }
        // An older version is brought up in place, in this same transaction: stations that
        // open it together upgrade it once (the schema lock), and a failure leaves it as it was.
        if (version < target) {
            if (!upgrade(query, dialect, kind, version, target)) {
                return failed("cannot upgrade the tables");
            }
            query.prepare(QStringLiteral("UPDATE schema_version SET version = ?"));
            query.addBindValue(target);
            if (!query.exec()) {
                return failed("cannot upgrade the tables");
            }
        }
    }
    // The check names this version's tables; an earlier version's are only made, never written.
    if (target == kStoreSchemaVersion) {
        if (!query.exec(dialect.writeCheck)) {
            return failed("cannot write");
        }
        if (query.next() && !query.value(0).toBool()) {
            return "the user may not write rows into its tables";
        }
        query.finish();
    }
    if (!transaction.commit()) {
        return failureText(kind, transaction.error(), "cannot write");
    }
    return {};
}

} // namespace

std::string prepareSchema(QSqlDatabase& db, StoreKind kind) {
    return prepareSchemaAt(db, kind, kStoreSchemaVersion);
}

std::string prepareSchemaOfVersion(QSqlDatabase& db, StoreKind kind, int version) {
    return prepareSchemaAt(db, kind, std::clamp(version, 1, kStoreSchemaVersion));
}

} // namespace kestrova
