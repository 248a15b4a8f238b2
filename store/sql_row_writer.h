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

    // Connects, makes the tables ready and closes the runs `station` left unfinished (none
    // when empty). Empty when ready; otherwise what is wrong, in words, without the target.
    std::string open(const std::string& station = {});

    struct Outcome {
        std::uint64_t stored = 0;
        std::uint64_t notStored = 0; // rows of a run this writer does not know
        std::string failure;         // the database refused: nothing of the batch is stored
    };
    // The rows in one transaction: all of them are stored, or (failure) none. After a
    // failure the writer stores nothing more: the runs it knew may have lost rows.
    Outcome write(const std::vector<StoreRow>& rows);

private:
    struct RunState {
        qlonglong id = 0; // the database's id
        UnitIdentity identity;
        int nextSeq = 1;
    };

    bool connect(std::string& problem);
    bool prepareStatements();
    // Binds the values in order and runs the statement; lastError_ says why not.
    bool execute(QSqlQuery& query, std::initializer_list<QVariant> values);
    bool writeRow(const StoreRow& row, bool& known);
    bool writeStart(const RunStartRow& row);
    bool writeIdentity(RunState& run, const std::string& name, const std::string& value);
    bool writeStep(RunState& run, const StepRow& step);
    bool writeEnd(RunState& run, const RunRow& row);
    void dropStatements();

    StoreTarget target_;
    QString connectionName_;
    QSqlDatabase db_;
    QSqlQuery insertRun_;
    QSqlQuery endRun_;
    QSqlQuery setIdentityText_;
    QSqlQuery upsertIdentity_;
    QSqlQuery insertStep_;
    QSqlError lastError_;
    std::map<RunId, RunState> runs_;
    bool broken_ = false;
};

} // namespace kestrova
