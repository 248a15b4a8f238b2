#pragma once

#include <QSqlDatabase>

#include <string>

#include "store/sql_dialect.h"

// The tables of the results store and their version. A database of a newer version than this
// program knows is refused and left as it is; one without the tables gets them; one of an
// older version is upgraded in place.
namespace kestrova {

constexpr int kStoreSchemaVersion = 3;

// In one write transaction on an open connection: creates the tables on first use or checks
// their version, and proves that the database takes writes (a read-only file, a user without
// rights). Empty when the database is ready; otherwise what is wrong, without the target.
std::string prepareSchema(QSqlDatabase& db, StoreKind kind);

} // namespace kestrova
