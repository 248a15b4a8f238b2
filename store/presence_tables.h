#pragma once

#include <QSqlDatabase>

#include <string>

#include "store/store_target.h"

// The presence tables live beside the results' tables but outside their version: presence is
// rewritten every few seconds and never read back as a record, so a database of any version
// gets them when a station first speaks, and a program that does not know them leaves them be.
namespace kestrova {

// Creates the tables when they are missing, in a transaction of their own (under the schema
// lock on PostgreSQL, so stations that start together do not race). Empty when they are there;
// otherwise what is wrong, without the target.
std::string preparePresenceTables(QSqlDatabase& db, StoreKind kind);

// True when the database holds the presence tables (a store no station spoke to yet has none).
bool hasPresenceTables(QSqlDatabase& db, StoreKind kind);

} // namespace kestrova
