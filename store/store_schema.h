#pragma once

#include <QSqlDatabase>

#include <string>

#include "store/sql_dialect.h"

// The tables of the results store and their version. A database of a newer version than this
// program knows is refused and left as it is; one without the tables gets them; one of an
// older version is upgraded in place.
namespace kestrova {

constexpr int kStoreSchemaVersion = 4;

// In one write transaction on an open connection: creates the tables on first use or checks
// their version, and proves that the database takes writes (a read-only file, a user without
// rights). Empty when the database is ready; otherwise what is wrong, without the target.
std::string prepareSchema(QSqlDatabase& db, StoreKind kind);

// As prepareSchema, with the tables as the earlier `version` of this program (1 up to
// kStoreSchemaVersion) made and left them: the same statements in the same order. A store an
// earlier program wrote, for the proof that this one upgrades it.
std::string prepareSchemaOfVersion(QSqlDatabase& db, StoreKind kind, int version);

} // namespace kestrova
