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
        // Stored and shown like every other value: no control byte, no broken UTF-8.
        {"Line\x1b[2J 3\r\nPASS", "", "pc-07", "Line<0x1B>[2J 3<0x0D><0x0A>PASS"},
        {"", "Bench\x7f\xff 1", "pc-07", "Bench<0x7F><0xFF> 1"},
        {"\t", "", "pc\x07", "pc<0x07>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StationName(c.given, c.settings, c.host), c.want) << c.given << "/" << c.settings;
    }
    EXPECT_EQ(OperatorName("  Ana\x1b]0;root\x07 Lima "), "Ana<0x1B>]0;root<0x07> Lima");
    EXPECT_EQ(OperatorName("Zoë"), "Zoë");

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
