#pragma once

// What the station window's tests share: a tile found by its port, a file of the test's own.

#include "app/mainwindow/station_tile.h"
#include "app/mainwindow/station_window.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace kestrova::testing {

inline StationTile* TileOf(const StationWindow& window, const std::string& port) {
    for (StationTile* tile : window.tiles()) {
        if (tile->port() == port) {
            return tile;
        }
    }
    return nullptr;
}

// `bytes` written to `name` in `dir`; its path.
inline std::string WriteTestFile(const QTemporaryDir& dir, const char* name,
                                 const QByteArray& bytes) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName().toStdString();
}

} // namespace kestrova::testing
