#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "store/store_rows.h"
#include "store/store_target.h"

// Writes rows over one Qt SQL connection, SQLite or PostgreSQL with the same statements and
// every value bound as a parameter. Lives entirely on one thread (a Qt SQL connection may
// only be used by the thread that made it): construct, open, write and destroy it there.
namespace kestrova {

class SqlRowWriter {
public:
    explicit SqlRowWriter(StoreTarget target);
    ~SqlRowWriter();
    SqlRowWriter(const SqlRowWriter&) = delete;
    SqlRowWriter& operator=(const SqlRowWriter&) = delete;

    // Connects and makes the tables ready. Empty when ready; otherwise what is wrong, in
    // words, without the target.
    std::string open();
    // Closes the runs `station` left unfinished before `startedBefore` (unfinished_runs.h).
    std::string markUnfinished(const std::string& station, const std::string& startedBefore);
    // Drops the connection and makes a new one (after a failure); as open().
    std::string reconnect();

    struct Outcome {
        std::uint64_t stored = 0;
        std::uint64_t notStored = 0; // rows of a run the database does not hold
        std::string failure;         // the database refused: nothing of the batch is stored
    };
    // The rows in one transaction: all of them are stored, or (failure) none. Every row may
    // be written again after a failure, or after a commit whose answer never came: what is
    // there already is recognised by the run's id and the step's number, never doubled.
    Outcome write(const std::vector<StoreRow>& rows);

private:
    bool connect(std::string& problem);
    void disconnect();
    bool prepareStatements();
    // Binds the values in order and runs the statement; lastError_ says why not.
    bool execute(QSqlQuery& query, std::initializer_list<QVariant> values);
    bool writeRow(const StoreRow& row, bool& known);
    bool writeStart(const RunRow& row);
    // The database's id of a run; 0 (and true) when it holds no such run.
    bool findRun(const std::string& runUid, qlonglong& id);
    bool writeIdentity(qlonglong id, const Captured& value, const std::string& identityText);
    bool writeStep(qlonglong id, int seq, const StepRow& step);
    bool writeEnd(qlonglong id, const RunRow& row);
    void dropStatements();

    StoreTarget target_;
    QString connectionName_;
    QSqlDatabase db_;
    QSqlQuery insertRun_;
    QSqlQuery findRun_;
    QSqlQuery endRun_;
    QSqlQuery setIdentityText_;
    QSqlQuery upsertIdentity_;
    QSqlQuery insertStep_;
    QSqlQuery insertMeasurement_;
    QSqlError lastError_;
    // The database's ids of the runs met so far (a cache; forgotten when a transaction fails,
    // as it may hold ids that transaction made).
    std::map<std::string, qlonglong> runs_;
    bool broken_ = false; // the last write failed: the connection may be dead
};

} // namespace kestrova
