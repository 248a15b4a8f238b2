// Misc > Station... in the program: the station window lists the interface dialog's ports and
// leaves the one the main window holds alone.

#include "startup_support.h"

#include "app/mainwindow/results_window.h"
#include "app/mainwindow/station_window.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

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

} // namespace
} // namespace kestrova
