// The station window mid-shift, as the README shows it: a fixture set up ahead with nothing
// plugged, a unit under test waiting for the operator, a unit passed and one failed with its
// reason, every unit known to the results store as a retest. With KT_PICTURES_DIR set, the
// picture is written there as station-window.png (the README's is made so).

#include "window_fixture.h"

#include "app/mainwindow/station_tile.h"
#include "app/mainwindow/station_window.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

namespace kestrova {
namespace {

using kestrova::testing::ScriptedPrompts;

StationTile* tileFor(const StationWindow& window, const std::string& port) {
    for (StationTile* tile : window.tiles()) {
        if (tile->port() == port) {
            return tile;
        }
    }
    return nullptr;
}

std::string fileWith(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName().toStdString();
}

bool asked(StationTile* tile) {
    return tile != nullptr &&
           QTest::qWaitFor([tile] { return !tile->questionLabel()->isHidden(); }, 10000);
}

bool decided(StationTile* tile) {
    return tile != nullptr &&
           QTest::qWaitFor([tile] { return !tile->verdictLabel()->text().isEmpty(); }, 10000);
}

TEST(StationPicture, MidShiftEveryStateOfAFixtureShows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string script =
        fileWith(dir, "unit.txt",
                 ";@capture firmware response <STX>44{*}<ETX>\n44\n"
                 ";@capture serial decoded *DSN=\"{*}\"\n99\n"
                 ";@prompt Does the display show HELLO?\n72\n");
    // The shift's station ticks its fixtures, COM44 among them, set up ahead.
    const std::string ini = fileWith(dir, "station.INI",
                                     "[Station]\r\nName=Line 2 bay A\r\n"
                                     "Ports=COM40,COM41,COM42,COM44\r\n");
    const std::string earlierIni =
        fileWith(dir, "earlier.INI", "[Station]\r\nName=Line 2 bay A\r\n");
    const std::string store = dir.filePath("line.db").toStdString();
    ScriptedPrompts prompts;
    PortConfig line;
    for (const int number : {40, 41, 42}) {
        line.portMap[number] = "simulator";
    }
    line.portMap[44] = dir.filePath("bay4").toStdString(); // nothing plugged there yet
    StationEnvironment environment{
        prompts,
        [] {
            return std::vector<std::string>{"COM40->(physical port)", "COM41->(physical port)",
                                            "COM42->(physical port)"};
        },
        {},
        line,
        ini,
        dir.path().toStdString()};

    // Earlier in the shift the unit failed once: from now on it is a retest.
    {
        StationEnvironment once = environment;
        once.iniFileName = earlierIni;
        StationWindow earlier(once);
        earlier.setScriptPath(script);
        earlier.setResultsTarget(store);
        earlier.setOperatorName("Ana Lima");
        ASSERT_TRUE(earlier.tickPort(40));
        ASSERT_TRUE(earlier.start());
        StationTile* tile = tileFor(earlier, "COM40");
        ASSERT_TRUE(asked(tile));
        QTest::mouseClick(tile->failButton(), Qt::LeftButton);
        ASSERT_TRUE(decided(tile));
        earlier.stop();
    }

    StationWindow window(environment);
    window.setScriptPath(script);
    window.setResultsTarget(store);
    window.setOperatorName("Ana Lima");
    ASSERT_TRUE(window.start());
    ASSERT_EQ(window.tiles().size(), 4u);
    window.resize(1640, 720); // a row of four tiles in view
    window.show();
    for (const char* port : {"COM40", "COM41", "COM42"}) {
        ASSERT_TRUE(asked(tileFor(window, port))) << port;
    }
    QTest::mouseClick(tileFor(window, "COM41")->passButton(), Qt::LeftButton);
    QTest::mouseClick(tileFor(window, "COM42")->failButton(), Qt::LeftButton);
    ASSERT_TRUE(decided(tileFor(window, "COM41")));
    ASSERT_TRUE(decided(tileFor(window, "COM42")));

    EXPECT_TRUE(tileFor(window, "COM40")->verdictLabel()->text().isEmpty()) << "under test";
    ASSERT_NE(tileFor(window, "COM44"), nullptr);
    EXPECT_EQ(tileFor(window, "COM44")->stepLabel()->text(), "no device");
    EXPECT_EQ(tileFor(window, "COM41")->verdictLabel()->text(), "PASS");
    EXPECT_EQ(tileFor(window, "COM42")->verdictLabel()->text(), "FAIL");
    EXPECT_FALSE(tileFor(window, "COM42")->reasonLabel()->text().isEmpty());
    for (const char* port : {"COM40", "COM41", "COM42"}) {
        QLabel* standing = tileFor(window, port)->standingLabel();
        EXPECT_TRUE(QTest::qWaitFor(
            [standing] { return standing->text().startsWith("retest 1 (failed "); }, 10000))
            << port << ": " << standing->text().toStdString();
    }
    EXPECT_FALSE(window.dayLabel()->text().isEmpty());

    const QImage picture = window.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const QString folder = qEnvironmentVariable("KT_PICTURES_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(folder).filePath("station-window.png")));
    }
    QTest::mouseClick(tileFor(window, "COM40")->passButton(), Qt::LeftButton);
    window.stop();
}

} // namespace
} // namespace kestrova
