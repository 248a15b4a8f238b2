#pragma once

#include <QDateTime>

#include <string>
#include <string_view>

// How a run row's values are written, so every station writes them alike.
namespace kestrova {

// "2024-05-01T10:02:03.123Z": UTC, ISO 8601 with milliseconds; texts of this form sort in
// time order.
std::string utcTimestamp(const QDateTime& when);
std::string utcTimestampNow();

// This machine's host name, for RunRow::station.
std::string stationHostName();

// Lower-case hex SHA-256 of a script's bytes: runs of the same script content match even when
// the file was renamed or copied to another station.
std::string scriptSha256(std::string_view bytes);

} // namespace kestrova
