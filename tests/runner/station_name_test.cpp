// Who and where: the station's name from the command line, the settings file or the host,
// and both on the unit's report suite.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "runner/station_name.h"

namespace kestrova {
namespace {

TEST(StationName, TheFirstNameGivenWinsAndBlanksAreNoName) {
    const struct {
        const char* given;
        const char* settings;
        const char* host;
        const char* want;
    } cases[] = {
        {"Line 3", "Bench 1", "pc-07", "Line 3"},
        {"  ", " Bench 1\t", "pc-07", "Bench 1"},
        {"", "", "pc-07", "pc-07"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StationName(c.given, c.settings, c.host), c.want) << c.given << "/" << c.settings;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("k.INI");
    EXPECT_EQ(StationNameInSettings(ini.toStdString()), ""); // no file: no name
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Settings]\r\nName=not this\r\n[Station]\r\nPorts=COM3\r\nName=Línea 3\r\n");
    file.close();
    EXPECT_EQ(StationNameInSettings(ini.toStdString()), "Línea 3");

    UnitStart start;
    start.station = "Línea 3";
    JUnitSuite suite;
    AddWhoAndWhere(suite, start);
    EXPECT_EQ(suite.properties,
              (std::vector<std::pair<std::string, std::string>>{{"station", "Línea 3"}}));
    start.operatorName = "Ana Lima";
    suite.properties.clear();
    AddWhoAndWhere(suite, start);
    EXPECT_EQ(suite.properties.back(),
              (std::pair<std::string, std::string>{"operator", "Ana Lima"}));
}

} // namespace
} // namespace kestrova
