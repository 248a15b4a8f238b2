// The station window mid-shift at its default size, as the README shows it: a fixture set up
// ahead with nothing plugged, a unit under test whose question is the one open (framed and
// captioned), a unit passed and one failed with the script's words for the operator before its
// reason, every unit known to the results store as a retest. With KT_PICTURES_DIR set, the
// picture is written there as station-window.png (the README's is made so).

#include "station_fixture.h"
#include "window_fixture.h"

#include "app/mainwindow/station_questions.h"
#include "app/mainwindow/station_tile.h"
#include "app/mainwindow/station_window.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

namespace kestrova {
namespace {

using kestrova::testing::ScriptedPrompts;
using kestrova::testing::TileOf;
using kestrova::testing::WriteTestFile;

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
        WriteTestFile(dir, "unit.txt",
                 ";@capture firmware response <STX>44{*}<ETX>\n44\n"
                 ";@capture serial decoded *DSN=\"{*}\"\n99\n"
                 ";@name display\n"
                 ";@advice Display does not show HELLO: change the display\n"
                 ";@prompt Does the display show HELLO?\n72\n");
    // The shift's station ticks its fixtures, COM44 among them, set up ahead.
    const std::string ini = WriteTestFile(dir, "station.INI",
                                     "[Station]\r\nName=Line 2 bay A\r\n"
                                     "Ports=COM40,COM41,COM42,COM44\r\n");
    const std::string earlierIni =
        WriteTestFile(dir, "earlier.INI", "[Station]\r\nName=Line 2 bay A\r\n");
    const std::string store = dir.filePath("line.db").toStdString();
    ScriptedPrompts prompts;
    PortConfig portConfig;
    for (const int number : {40, 41, 42}) {
        portConfig.portMap[number] = "simulator";
    }
    portConfig.portMap[44] = dir.filePath("bay4").toStdString(); // nothing plugged there yet
    StationEnvironment environment{
        prompts,
        [] {
            return std::vector<std::string>{"COM40->(physical port)", "COM41->(physical port)",
                                            "COM42->(physical port)"};
        },
        {},
        portConfig,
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
        StationTile* tile = TileOf(earlier, "COM40");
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
    window.show(); // at the size it opens with
    // The questions open one at a time: the first passes, the next fails, the last is asked.
    std::vector<StationTile*> answered;
    for (const bool pass : {true, false}) {
        StationTile* open = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (open = window.questions().openTile()) != nullptr; }, 10000));
        QTest::mouseClick(pass ? open->passButton() : open->failButton(), Qt::LeftButton);
        ASSERT_TRUE(decided(open));
        answered.push_back(open);
    }
    StationTile* asking = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (asking = window.questions().openTile()) != nullptr; }, 10000));
    ASSERT_TRUE(asked(asking));

    EXPECT_TRUE(asking->verdictLabel()->text().isEmpty()) << "under test";
    ASSERT_NE(TileOf(window, "COM44"), nullptr);
    EXPECT_EQ(TileOf(window, "COM44")->stepLabel()->text(), "no device");
    EXPECT_EQ(answered[0]->verdictLabel()->text(), "PASS");
    EXPECT_EQ(answered[1]->verdictLabel()->text(), "FAIL");
    EXPECT_EQ(answered[1]->adviceLabel()->fullText(),
              "Display does not show HELLO: change the display");
    EXPECT_FALSE(answered[1]->reasonLabel()->text().isEmpty());
    for (const char* port : {"COM40", "COM41", "COM42"}) {
        QLabel* standing = TileOf(window, port)->standingLabel();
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
    QTest::mouseClick(asking->passButton(), Qt::LeftButton);
    window.stop();
}

} // namespace
} // namespace kestrova
