#pragma once

#include <QString>

#include "store/store_target.h"

// The little that differs between the two databases; every other statement is shared.
namespace kestrova {

struct SqlDialect {
    QString driver;        // the Qt SQL driver
    QString driverPackage; // the Debian package that brings it
    // Starts a write transaction. SQLite takes the write lock at once, so two processes that
    // both read first and then write cannot lock each other out.
    QString beginWrite;
    // First statement of the schema transaction: stations that start together set the tables
    // up one after another (PostgreSQL would otherwise let two CREATE TABLE race). Empty when
    // beginWrite already serialises.
    QString lockSchema;
    QString idColumn;    // a run's generated id
    QString idReference; // a column that holds one
    // COUNT of tables named by the one parameter: asked before anything is created, so a
    // station whose user may only write rows (not create tables) opens a prepared database.
    QString tableCount;
    // Run once the tables are there: fails, or gives false, when this connection may not
    // write rows (a read-only file, a user without the rights, a read-only server).
    QString writeCheck;
};

const SqlDialect& sqlDialect(StoreKind kind);

} // namespace kestrova
