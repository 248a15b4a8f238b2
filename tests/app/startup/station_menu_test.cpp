// Misc > Station... in the program: the station window lists the interface dialog's ports and
// leaves the one the main window holds alone.

#include "startup_support.h"

#include "app/mainwindow/station_window.h"

#include <QAction>
#include <QListWidget>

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

} // namespace
} // namespace kestrova
