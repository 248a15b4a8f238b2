#include "store/store_failure.h"

#include <QStringList>

#include <array>
#include <utility>

namespace kestrova {
namespace {

// SQLite's primary result codes (the low byte of an extended code).
constexpr std::array<std::pair<int, std::string_view>, 8> kSqliteWords{{
    {5, "the database is locked by another program"},
    {6, "the database is locked by another program"},
    {8, "the database is read-only"},
    {10, "disk error"},
    {11, "the database file is damaged"},
    {13, "disk full"},
    {14, "cannot open the database file"},
    {26, "the file is not a database"},
}};

// PostgreSQL's SQLSTATE codes, a class (two characters) or one code (five); the first entry
// that matches wins.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kPostgresWords{{
    {"57P01", "the server shut down"},
    {"57P02", "the server shut down"},
    {"57P03", "the server is starting or stopping"},
    {"53100", "the server's disk is full"},
    {"25006", "the database is read-only"},
    {"42501", "permission denied"},
    {"3D000", "no such database"},
    {"08", "connection lost"},
    {"28", "login refused"},
    {"53", "the server ran out of resources"},
    {"40", "the server rolled the transaction back"},
}};

// The first line: the client library adds hints on further lines ("Is the server running on
// that host ...") that would make the one message long.
std::string firstLine(const QString& text) {
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString plain = line.simplified();
        if (!plain.isEmpty()) {
            return plain.toStdString();
        }
    }
    return {};
}

std::string_view sqliteWords(const QString& code, std::string_view otherwise) {
    bool number = false;
    const int value = code.toInt(&number);
    if (!number) {
        return otherwise;
    }
    for (const auto& [primary, words] : kSqliteWords) {
        if ((value & 0xff) == primary) {
            return words;
        }
    }
    return otherwise;
}

std::string_view postgresWords(const QString& code, std::string_view otherwise) {
    const std::string state = code.toStdString();
    for (const auto& [prefix, words] : kPostgresWords) {
        if (state.compare(0, prefix.size(), prefix) == 0 && state.size() >= prefix.size()) {
            return words;
        }
    }
    return otherwise;
}

} // namespace

std::string failureText(StoreKind kind, const QSqlError& error, std::string_view otherwise) {
    const QString code = error.nativeErrorCode();
    std::string text(kind == StoreKind::Postgres ? postgresWords(code, otherwise)
                                                 : sqliteWords(code, otherwise));
    std::string detail = firstLine(error.databaseText());
    if (detail.empty()) {
        detail = firstLine(error.driverText());
    }
    if (!detail.empty()) {
        text += " (";
        text += detail;
        text += ')';
    }
    return text;
}

} // namespace kestrova
