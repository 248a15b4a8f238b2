#pragma once

#include <QSqlError>

#include <string>
#include <string_view>

#include "store/store_target.h"

// What went wrong with a database, in words a technician can act on, followed by the first
// line of the database's own text: "disk full (database or disk is full)", "the server shut
// down (FATAL: terminating connection due to administrator command)". Never holds a
// password: the client libraries do not repeat one and none is ever given to them.
namespace kestrova {

// `otherwise` names the failure when the error's code is not one of the known ones.
std::string failureText(StoreKind kind, const QSqlError& error, std::string_view otherwise);

} // namespace kestrova
