/*
 * Streams the file through Qt's SHA-256, so a failed open or read gives an empty string while an
 * empty file still gives a digest.
 */
#include "runner/script_digest.h"

#include <QCryptographicHash>
#include <QFile>

namespace kestrova {

std::string FileSha256(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        return {};
    }
    return hash.result().toHex().toStdString();
}

} // namespace kestrova
