#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <cstdlib>
#include <string>

#include "ports/frm_interface.h"
#include "ports_ui_support.h"

// The dialog as a real window: activation by the window system fills the list, and the picture
// of the dialog (saved where KT_DIALOG_SHOT names, for the documentation).
namespace kestrova {
namespace {

using portstest::PortsRig;

struct WindowRig : PortsRig {
    WindowRig() {
        setEntries({"COM1->(physical port)", "COM7->Kestrova UDV (UDV port) on 1"});
        ports.iPortIndex = 0;
    }
    MapRegistry registry;
    InterfaceEnvironment env{open, registry, nullptr, nullptr, nullptr};
};

TEST(FrmInterfaceWindow, ActivationByTheWindowSystemFillsTheList) {
    WindowRig rig;
    frmInterface dialog(rig.env);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.controls().lstComPort->count(), 2);
    EXPECT_EQ(dialog.controls().lstComPort->currentIndex(), 0);
    EXPECT_TRUE(dialog.timer1().isActive());

    // The close box ends the dialog as Cancel does.
    dialog.close();
    EXPECT_TRUE(dialog.isHidden());
    EXPECT_FALSE(dialog.timer1().isActive());
}

TEST(FrmInterfaceWindow, PictureOfThePassedDialog) {
    WindowRig rig;
    frmInterface dialog(rig.env);
    dialog.Form_Activate();
    dialog.btnTestPort_Click();
    dialog.Timer1_Timer();
    ASSERT_EQ(dialog.controls().lblTestResult->text(), "PASSED");

    const QImage shot = dialog.grab().toImage();
    ASSERT_EQ(shot.size(), dialog.size());
    // Not a blank window: the passed picture's green is in it.
    bool green = false;
    for (int y = 0; y < shot.height() && !green; ++y) {
        for (int x = 0; x < shot.width() && !green; ++x) {
            const QColor c = shot.pixelColor(x, y);
            green = c.green() > 120 && c.red() < 90 && c.blue() < 110;
        }
    }
    EXPECT_TRUE(green);
    if (const char* path = std::getenv("KT_DIALOG_SHOT"); path != nullptr && *path != '\0') {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(path)));
    }
}

} // namespace
} // namespace kestrova
