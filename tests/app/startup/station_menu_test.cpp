// Misc > Station... in the program: the station window lists the interface dialog's ports and
// leaves the one the main window holds alone.

#include "startup_support.h"

#include "app/mainwindow/results_window.h"
#include "app/mainwindow/station_tile.h"
#include "app/mainwindow/station_window.h"
#include "state/profile_file.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace kestrova {
namespace {

using startuptest::ProgramRig;
using startuptest::TempFolder;

TEST(StationMenu, OpensTheStationWindowWithThePortTheMainWindowHoldsMarked) {
    TempFolder folder;
    const std::string ini = folder.path("kestrova-tester-demo.INI");
    ASSERT_TRUE(EnsureDemoSettings(ini));
    ProgramRig rig(ini);
    rig.program.start();
    ASSERT_TRUE(rig.program.comm().portOpen());
    const int held = rig.program.comm().commPort();

    QAction* station = rig.window().menuItem("mnuStation");
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->text(), "Statio&n...");
    station->trigger();
    StationWindow& window = rig.program.station();
    EXPECT_TRUE(window.isVisible());
    QListWidget* ports = window.portList();
    bool listed = false;
    for (int k = 0; k < ports->count(); ++k) {
        const QString text = ports->item(k)->text();
        if (text.startsWith(QStringLiteral("COM%1->").arg(held))) {
            listed = true;
            EXPECT_TRUE(text.endsWith("(held by the main window)")) << text.toStdString();
            EXPECT_FALSE(ports->item(k)->flags() & Qt::ItemIsEnabled);
        }
    }
    EXPECT_TRUE(listed) << "the held port is in the interface dialog's list";
    EXPECT_FALSE(window.tickPort(held));
    window.close();
    // The main window keeps its port.
    EXPECT_TRUE(rig.program.comm().portOpen());
}

// Misc > Results... and the station window's Results... open one Results window over the
// station's results store.
TEST(StationMenu, ResultsOpensTheResultsWindowOverTheStationsStore) {
    TempFolder folder;
    const std::string ini = folder.path("kestrova-tester-demo.INI");
    ASSERT_TRUE(EnsureDemoSettings(ini));
    ProgramRig rig(ini);
    rig.program.start();
    const std::string store = folder.path("none.db");
    rig.program.station().setResultsTarget(store);

    QAction* results = rig.window().menuItem("mnuResults");
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->text(), "Res&ults...");
    results->trigger();
    ResultsWindow& window = rig.program.station().showResults();
    EXPECT_TRUE(window.isVisible());
    // The file is not there: the window says so, naming it, and does not make it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return window.headline()->text().toStdString().rfind("results store " + store + ": ",
                                                                 0) == 0;
        },
        60000))
        << window.headline()->text().toStdString();
    window.close();
    rig.program.station().resultsButton()->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(&rig.program.station().showResults(), &window);
    window.close();
}

// The main window's Exit closes the station window as its own close box does: with a unit
// under test it asks first; No keeps both windows and the unit, Yes stops the unit as Stop.
TEST(StationMenu, ExitWithAUnitUnderTestAsksAndStopsItAsStopDoes) {
    TempFolder folder;
    const std::string ini = folder.path("kestrova-tester-demo.INI");
    ASSERT_TRUE(EnsureDemoSettings(ini));
    ASSERT_TRUE(ProfileFile(std::filesystem::u8path(ini)).update([](ProfileText& profile) {
        return profile.set("PortMap", "COM60", "simulator");
    }));
    const std::string script = folder.path("check.txt");
    {
        std::ofstream file(script);
        file << ";@prompt Is the display lit?\n";
    }
    ProgramRig rig(ini);
    rig.program.start();
    rig.window().menuItem("mnuStation")->trigger();
    StationWindow& station = rig.program.station();
    station.setScriptPath(script);
    station.setOperatorName("Ana Lima");
    ASSERT_TRUE(station.tickPort(60));
    ASSERT_TRUE(station.start());
    ASSERT_EQ(station.tiles().size(), 1u);
    StationTile* tile = station.tiles().front();
    ASSERT_TRUE(QTest::qWaitFor([tile] { return !tile->questionLabel()->isHidden(); }, 10000));

    rig.prompts.answers = {PromptAnswer::No};
    rig.window().mnuExit_Click();
    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    EXPECT_NE(rig.prompts.asked[0].find("A unit is under test"), std::string::npos);
    EXPECT_FALSE(rig.window().unloaded());
    EXPECT_TRUE(station.running());
    EXPECT_TRUE(station.isVisible());

    rig.prompts.answers = {PromptAnswer::Yes};
    rig.window().mnuExit_Click();
    EXPECT_FALSE(station.running());
    EXPECT_FALSE(station.isVisible());
    EXPECT_EQ(tile->verdictLabel()->text(), "ERROR");
    EXPECT_TRUE(rig.window().unloaded());
}

} // namespace
} // namespace kestrova
