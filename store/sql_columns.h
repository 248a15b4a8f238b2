#pragma once

#include <QSqlQuery>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <string>

// A column of the row a reading is on, as the read path takes it: the store's NULL is an
// empty text, no number, or a count of 0, never a value the store did not hold.
namespace kestrova {

inline std::string textAt(const QSqlQuery& query, int column) {
    const QVariant value = query.value(column);
    return value.isNull() ? std::string() : value.toString().toStdString();
}

// A bound the store does not hold is none; a value it does not hold is no number.
inline std::optional<double> numberAt(const QSqlQuery& query, int column) {
    const QVariant value = query.value(column);
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

inline std::uint64_t countAt(const QSqlQuery& query, int column) {
    const qlonglong value = query.value(column).toLongLong();
    return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

} // namespace kestrova
