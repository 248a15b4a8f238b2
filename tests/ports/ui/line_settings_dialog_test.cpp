/*
 * Checks the dialog that edits a serial port's line settings as one text of rate, parity, data
 * bits and stop bits. The tests up to the last build it directly and read settingsText back; the
 * last runs it through EditLineSettings and looks at the component.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include "ports/line_settings_dialog.h"
#include "ports_ui_support.h"

namespace kestrova {
namespace {

using portstest::PortsRig;

TEST(LineSettingsDialog, ShowsAndGivesBackEveryField) {
    // Qt needs an application object before the first widget is made.
    portstest::app();
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"9600,e,7,1", "9600,e,7,1"},
        {" 19200 , N , 8 , 1.5 ", "19200,n,8,1.5"},
        {"250000,s,5,2", "250000,s,5,2"}, // a rate not in the list stays as typed
    };
    for (const Case& c : cases) {
        LineSettingsDialog dialog("COM3", c.in);
        EXPECT_EQ(dialog.settingsText(), c.out) << c.in;
        EXPECT_EQ(dialog.windowTitle(), "COM3 Properties");
    }
}

TEST(LineSettingsDialog, EditedFieldsMakeTheText) {
    portstest::app();
    LineSettingsDialog dialog("COM1", "9600,e,7,1");
    dialog.parityField()->setCurrentIndex(dialog.parityField()->findText("Odd"));
    dialog.dataBitsField()->setCurrentIndex(dialog.dataBitsField()->findText("8"));
    dialog.stopBitsField()->setCurrentIndex(dialog.stopBitsField()->findText("2"));
    dialog.baudField()->setEditText("115200");
    EXPECT_EQ(dialog.settingsText(), "115200,o,8,2");
}

TEST(LineSettingsDialog, UnusableTextStartsFromTheDefaults) {
    portstest::app();
    LineSettingsDialog dialog("COM1", "fast,q,9");
    EXPECT_EQ(dialog.settingsText(), kDefaultLineSettings);
}

TEST(LineSettingsDialog, EmptyBaudRateIsNotAccepted) {
    portstest::app();
    LineSettingsDialog dialog("COM1", "9600,e,7,1");
    // An empty rate gives no usable text, so accept() has to refuse: the result is not Accepted
    // and settingsText is empty.
    dialog.baudField()->setEditText("");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.settingsText().empty());
}

TEST(LineSettingsDialog, OkWritesTheComponentCancelDoesNot) {
    PortsRig rig;
    rig.sim.setSettings("9600,e,7,1");
    // Cancel runs first, so the second round still starts from 9600; the other way round, 38400
    // would already be stored.
    for (const bool ok : {false, true}) {
        // EditLineSettings blocks until its dialog closes, so the edit is queued beforehand and
        // runs inside the dialog's own event loop.
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<LineSettingsDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->baudField()->setEditText("38400");
            ok ? dialog->accept() : dialog->reject();
        });
        EXPECT_EQ(EditLineSettings(rig.sim, nullptr), ok);
        EXPECT_EQ(rig.sim.settings(), ok ? "38400,e,7,1" : "9600,e,7,1");
    }
}

} // namespace
} // namespace kestrova
