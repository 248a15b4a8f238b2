/*
 * Makes the time, host and script hash texts of a run row with Qt's own conversions.
 */
#include "store/run_values.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QSysInfo>

namespace kestrova {

// Converting first matters: 12:02:03.123 at two hours ahead of UTC becomes 10:02:03.123Z.
std::string utcTimestamp(const QDateTime& when) {
    return when.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

std::string utcTimestampNow() {
    return utcTimestamp(QDateTime::currentDateTimeUtc());
}

std::string stationHostName() {
    return QSysInfo::machineHostName().toStdString();
}

std::string scriptSha256(std::string_view bytes) {
    // The 32-byte digest becomes 64 hex digits.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                 QCryptographicHash::Sha256);
    return digest.toHex().toStdString();
}

} // namespace kestrova
