#include "store/unfinished_runs.h"

#include <QSqlQuery>
#include <QVariant>

#include "store/sql_dialect.h"
#include "store/store_failure.h"

namespace kestrova {

std::string markUnfinishedRuns(QSqlDatabase& db, StoreKind kind, const std::string& station,
                               const std::string& startedBefore) {
    QSqlQuery query(db);
    const auto failed = [&] {
        const std::string text = failureText(kind, query.lastError(), "cannot close unfinished runs");
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return text;
    };
    if (!query.exec(sqlDialect(kind).beginWrite)) {
        return failureText(kind, query.lastError(), "cannot write");
    }
    const QString name = QString::fromStdString(station);
    const QString before = QString::fromStdString(startedBefore);
    // Sequence 0 is the run's own row: the run's steps are numbered from 1, so a program of
    // this station that is still writing that run (two programs on one machine) never meets
    // it.
    query.prepare(QStringLiteral(
        "INSERT INTO steps (run_id, seq, name, verdict, ms, expected, got, reason)"
        " SELECT id, 0, 'the run', 'error', 0, '', '', CAST(? AS TEXT) FROM runs"
        " WHERE station = ? AND verdict = 'running' AND started < ?"));
    query.addBindValue(QString::fromLatin1(kProgramEndedBeforeUnit));
    query.addBindValue(name);
    query.addBindValue(before);
    if (!query.exec()) {
        return failed();
    }
    query.prepare(QStringLiteral("UPDATE runs SET verdict = 'error'"
                                 " WHERE station = ? AND verdict = 'running' AND started < ?"));
    query.addBindValue(name);
    query.addBindValue(before);
    if (!query.exec()) {
        return failed();
    }
    if (!query.exec(QStringLiteral("COMMIT"))) {
        return failed();
    }
    return {};
}

} // namespace kestrova
