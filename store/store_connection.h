#pragma once

#include <QSqlDatabase>
#include <QString>

#include <string>

#include "store/store_target.h"

// Opens a Qt SQL connection to a results store under a name of the caller's, with the
// timeouts every connection to it needs. A reading connection never creates an SQLite file
// and never writes.
namespace kestrova {

enum class StoreAccess { Write, Read };

// Invalid (and `problem` in words, without the target) when the connection cannot be made.
QSqlDatabase connectStore(const StoreTarget& target, const QString& connectionName,
                          StoreAccess access, std::string& problem);

} // namespace kestrova
