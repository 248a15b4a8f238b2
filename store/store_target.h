#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where results go, as the user names it: a file path is an SQLite database (created on first
// use); postgresql://[USER@][HOST][:PORT]/DB names a PostgreSQL database that a line of
// stations shares. A password is never part of the name: the PostgreSQL client library takes
// it from PGPASSWORD or from the password file (~/.pgpass, or the file PGPASSFILE names), so
// it never shows on a command line, in a process list or in a message. Plain C++.
namespace kestrova {

enum class StoreKind { Sqlite, Postgres };

struct StoreTarget {
    StoreKind kind = StoreKind::Sqlite;
    std::string path; // SQLite: the database file
    // PostgreSQL, percent-escapes decoded. Empty user or host, and port 0, leave the choice to
    // the client library (PGUSER or the login name; the local socket; 5432).
    std::string user;
    std::string host;
    int port = 0;
    std::string database;
    std::string sslMode; // from ?sslmode=..., empty for the library's default
    // How messages name the target: the text as the user wrote it.
    std::string shown;
};

struct TargetParse {
    std::optional<StoreTarget> target;
    // When target is empty: "results store TEXT: what is wrong". A password is never
    // repeated in it, whatever option carries it (any name holding "pass", in any case or
    // %-escapes), nor is any option's value.
    std::string error;
};

TargetParse parseStoreTarget(std::string_view text);

// The files on this machine that hold the store: an SQLite database and the journal files
// SQLite keeps beside it; none for a server.
std::vector<std::string> storeFiles(const StoreTarget& target);

} // namespace kestrova
