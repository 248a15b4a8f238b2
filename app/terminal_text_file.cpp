#include "app/terminal_text_file.h"

#include <QSaveFile>

namespace kestrova {

// TODO(lead): write through WriteFileProven (platform/proven_file.h) once it is in main.
bool WriteTerminalText(const std::string& path, std::string_view bytes, std::string& error) {
    QSaveFile file(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    // Never fall back to writing over the target in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString().toStdString();
        return false;
    }
    const auto size = static_cast<qint64>(bytes.size());
    // QSaveFile buffers: a full disk shows at flush(), and commit() can still report success
    // afterwards, so the device's error is checked before the target is replaced.
    if (file.write(bytes.data(), size) != size || !file.flush() ||
        file.error() != QFileDevice::NoError) {
        error = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}

} // namespace kestrova
