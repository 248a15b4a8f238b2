// The status-bar panel that tells what the last command came to, on the window's link with the
// simulated PIN-pad.
#include "window_fixture.h"

#include "app/mainwindow/outcome_panel.h"
#include "app/mainwindow/session_log.h"
#include "record/wire_trace.h"
#include "recording_serial.h"

#include <QLayout>
#include <QStatusBar>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace kestrova::testing {
namespace {

// The simulated PIN-pad behind a component that can lose it, as an unplugged adapter is lost.
class UnpluggableSim : public RecordingSerial {
public:
    using RecordingSerial::RecordingSerial;
    // The device goes: the port is closed underneath and the loss reported, as the real
    // component does.
    void unplug(SerialComponent& inner) {
        inner.setPortOpen(false);
        reportPortLost("Port " + portName() + " lost (device hung up)");
    }
};

// A window with or without the outcome panel, the port open on the simulated PIN-pad.
class OutcomeRig {
public:
    explicit OutcomeRig(bool withPanel)
        : device_(PinPadSettings{}, [this] { return pump_.seconds; }), port_(device_),
          window_(std::make_unique<frmMain>(port_, prompts_, pump_)) {
        pump_.device = &device_;
        window_->controls().cmbCommand->setEnabled(true);
        port_.setCommPort(1);
        EXPECT_TRUE(port_.setPortOpen(true));
        port_.setRThreshold(1);
        window_->state().ClearMode = 0;
        window_->state().bAckRcvd = true;
        if (withPanel) {
            label_ = AddOutcomePanel(*window_);
            panel_ = std::make_unique<OutcomePanel>(window_->link(), label_);
        }
    }
    ~OutcomeRig() {
        panel_.reset();
        window_.reset();
    }

    // Sends a command and lets simulated time run until the device has had its say.
    void send(const std::string& command) {
        window_->controls().cmbCommand->setEditText(QString::fromStdString(command));
        window_->btnSend_Click();
        for (int i = 0; i < 100; ++i) {
            pump_.sleepMs(20);
            pump_.processEvents();
        }
    }
    // The whole outcome (the panel may show it cut).
    std::string text() const { return panel_->text(); }
    std::string tip() const { return label_->toolTip().toStdString(); }
    // Simulated time passes with events running.
    void idle(double seconds) {
        for (const double end = pump_.seconds + seconds; pump_.seconds < end;) {
            pump_.sleepMs(20);
            pump_.processEvents();
        }
    }

    ScriptedPrompts prompts_;
    FakePump pump_;
    SimSerialComponent device_;
    UnpluggableSim port_;
    std::unique_ptr<frmMain> window_;
    ElidingLabel* label_ = nullptr;
    std::unique_ptr<OutcomePanel> panel_;
};

TEST(OutcomePanel, TellsEachExchangeAndAddsNothingToThePane) {
    OutcomeRig with(true);
    OutcomeRig without(false);
    EXPECT_EQ(with.text(), "");

    const auto both = [&](const std::function<void(OutcomeRig&)>& step) {
        step(with);
        step(without);
    };
    both([](OutcomeRig& r) { r.send("44"); });
    EXPECT_EQ(with.text().rfind("ACK, answer ", 0), 0u) << with.text();
    EXPECT_NE(with.text().find(" ms"), std::string::npos) << with.text();
    // The tip repeats the outcome (a narrow window cuts the panel) and says when it was sent.
    EXPECT_EQ(with.tip().rfind(with.text() + "\nSent at ", 0), 0u) << with.tip();
    EXPECT_NE(with.tip().find("<STX>44<ETX>"), std::string::npos) << with.tip();
    EXPECT_FALSE(with.panel_->silenceTimer().isActive());

    both([](OutcomeRig& r) {
        r.device_.model().faults().nakNext = 1;
        r.send("44");
    });
    EXPECT_EQ(with.text(), "NAK");

    both([](OutcomeRig& r) {
        r.device_.model().faults().badLrcNext = 1;
        r.send("44");
    });
    EXPECT_EQ(with.text(), "ACK, answer with wrong LRC");

    EXPECT_EQ(with.window_->terminal().text(), without.window_->terminal().text());
}

TEST(OutcomePanel, ACommandSentWhileThePortIsLostIsNotSentAndThePortPanelShowsItDown) {
    OutcomeRig rig(true);
    frmMain& window = *rig.window_;
    QLabel* portPanel = window.controls().panels[0];
    window.setStatusPanel1("COM1->(physical port)");
    rig.send("44");
    ASSERT_EQ(rig.text().rfind("ACK, answer ", 0), 0u) << rig.text();
    EXPECT_FALSE(window.portShownDown());

    rig.port_.unplug(rig.device_);
    rig.idle(0.1);
    EXPECT_TRUE(window.portShownDown());
    EXPECT_EQ(portPanel->text().toStdString(), "COM1->(physical port)"); // its text stays
    EXPECT_TRUE(portPanel->font().strikeOut());
    EXPECT_NE(portPanel->toolTip().toStdString().find("Port COM1 lost"), std::string::npos);

    const std::string paneBefore = window.terminal().text();
    rig.send("44");
    // The pane echoes as it always did; the panel says what happened.
    EXPECT_NE(window.terminal().text().find("Sent  --> <STX>44<ETX><ETX>", paneBefore.size()),
              std::string::npos);
    EXPECT_EQ(rig.text(), "not sent: port lost");
    EXPECT_FALSE(rig.panel_->silenceTimer().isActive());
    rig.idle(4.0);
    EXPECT_EQ(rig.text(), "not sent: port lost");
    EXPECT_TRUE(window.portShownDown());

    // Back: the panel as it was, and the next command goes out.
    ASSERT_TRUE(rig.port_.setPortOpen(true));
    EXPECT_FALSE(window.portShownDown());
    EXPECT_FALSE(portPanel->font().strikeOut());
    EXPECT_TRUE(portPanel->toolTip().isEmpty());
    window.state().bAckRcvd = true;
    rig.send("44");
    EXPECT_EQ(rig.text().rfind("ACK, answer ", 0), 0u) << rig.text();

    // A port closed on purpose is no lost port.
    rig.port_.setPortOpen(false);
    rig.send("44");
    EXPECT_EQ(rig.text(), "not sent: port closed");
    EXPECT_FALSE(window.portShownDown());
}

// The device's own timing, not the receive pass's: the pass sleeps 100 ms twice before it
// takes an item, which put 200 ms or more on every answer.
TEST(OutcomePanel, TimesAndTheWireTraceAreTheDevicesNotTheReceivePasses) {
    OutcomeRig rig(true);
    rig.device_.model().settings().ackDelay = 0.012;
    rig.device_.model().settings().responseDelay = 0.031;
    // A trace on the simulated clock, so its stamps can be compared with the device's.
    using std::chrono::system_clock;
    const auto simulatedNow = [&rig] {
        return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
            std::chrono::duration<double>(rig.pump_.seconds)));
    };
    SessionLog log(rig.window_->terminal(), rig.prompts_, simulatedNow);
    log.watchLink(rig.port_, rig.window_->link());
    QTemporaryDir folder;
    log.start({folder.filePath(QStringLiteral("timing.log")).toStdString(), false});

    rig.send("44");
    EXPECT_EQ(rig.text(), "ACK, answer 31 ms");
    log.flush();
    std::ifstream trace(log.wirePath(), std::ios::binary);
    std::vector<double> at; // each TX and RX line's time, in seconds of the simulated clock
    std::vector<std::string> words;
    for (std::string line; std::getline(trace, line);) {
        const auto parsed = ParseWireLine(line.substr(0, line.size() - 1)); // CR LF ended
        if (parsed && (parsed->word == "TX" || parsed->word == "RX")) {
            const auto t = ParseLogStamp(parsed->stamp);
            ASSERT_TRUE(t);
            at.push_back(t->hour * 3600.0 + t->minute * 60.0 + t->second +
                         t->millisecond / 1000.0);
            words.push_back(parsed->word + (parsed->bytes == "\x06" ? " ACK" : ""));
        }
    }
    // The command, the ACK after 12 ms, the answer after 31 ms, our ACK for it.
    ASSERT_EQ(words, (std::vector<std::string>{"TX", "RX ACK", "RX", "TX ACK"}));
    EXPECT_NEAR(at[1] - at[0], 0.012, 0.0015);
    EXPECT_NEAR(at[2] - at[0], 0.031, 0.0015);
    EXPECT_GE(at[3], at[2]);
}

TEST(OutcomePanel, ALongOutcomeIsCutWithAnEllipsisAndTheTipHasItWhole) {
    OutcomeRig rig(true);
    rig.window_->show();
    rig.device_.model().faults().badLrcNext = 1;
    rig.send("44");
    const std::string whole = "ACK, answer with wrong LRC";
    ASSERT_EQ(rig.text(), whole);
    for (const int width : {667, 900, 1600}) {
        rig.window_->resize(width, 420);
        QApplication::processEvents();
        rig.window_->statusBar()->layout()->activate();
        QApplication::processEvents();
        const QString shown = rig.label_->text();
        const int room = rig.label_->contentsRect().width();
        EXPECT_LE(rig.label_->fontMetrics().horizontalAdvance(shown), room) << width;
        if (width == 667) {
            EXPECT_NE(shown.toStdString(), whole); // the design width: too narrow for it all
        }
        if (shown.toStdString() != whole) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_EQ(whole.rfind(shown.chopped(1).toStdString(), 0), 0u) << shown.toStdString();
        }
        EXPECT_EQ(rig.tip().rfind(whole + "\n", 0), 0u) << rig.tip();
    }
    // Wide enough, it is all there.
    EXPECT_EQ(rig.label_->text().toStdString(), whole);
}

TEST(OutcomePanel, SilenceIsToldThreeSecondsAfterTheSend) {
    OutcomeRig rig(true);
    rig.device_.model().faults().silent = true;
    rig.window_->controls().cmbCommand->setEditText(QStringLiteral("44"));
    rig.window_->btnSend_Click();
    EXPECT_EQ(rig.text(), "waiting for ACK");
    ASSERT_TRUE(rig.panel_->silenceTimer().isActive());
    EXPECT_GE(rig.panel_->silenceTimer().interval(), 2900);
    EXPECT_LE(rig.panel_->silenceTimer().interval(), 3000);

    rig.pump_.seconds += 2.0; // the timer came early by this clock: nothing yet
    rig.panel_->checkSilence();
    EXPECT_EQ(rig.text(), "waiting for ACK");
    EXPECT_TRUE(rig.panel_->silenceTimer().isActive());

    rig.pump_.seconds += 1.0;
    rig.panel_->checkSilence();
    EXPECT_EQ(rig.text(), "no ACK after 3 s");
    EXPECT_FALSE(rig.panel_->silenceTimer().isActive());
}

// The new panel takes its width from panel 2's share: panel 1, the start of panel 2 and the
// three indicators are where they are without it, at any width.
QRect inBar(OutcomeRig& rig, QWidget* panel) {
    return QRect(panel->mapTo(rig.window_->statusBar(), QPoint(0, 0)), panel->size());
}

TEST(OutcomePanel, TheFiveExistingPanelsStayWhereTheyWere) {
    OutcomeRig with(true);
    OutcomeRig without(false);
    for (OutcomeRig* rig : {&with, &without}) {
        rig->window_->setStatusPanel1("COM40->(physical port)");
        rig->window_->show();
    }
    with.label_->setText(QStringLiteral("ACK, answer 12.3 s"));
    // Panel 2 is mostly empty; while it says "Wait for xmit" it keeps that text's width.
    for (const auto& [widthPx, panel2Text] :
         {std::pair{667, ""}, {667, "Wait for xmit"}, {900, ""}, {1400, "Wait for xmit"}}) {
        for (OutcomeRig* rig : {&with, &without}) {
            rig->window_->setStatusPanel2(panel2Text);
            rig->window_->resize(widthPx, 420);
            QApplication::processEvents();
            rig->window_->statusBar()->layout()->activate();
        }
        for (int i = 0; i < 5; ++i) {
            const QRect a = inBar(with, with.window_->controls().panels[i]);
            const QRect b = inBar(without, without.window_->controls().panels[i]);
            EXPECT_LE(std::abs(a.x() - b.x()), 1) << "panel " << i + 1 << " at " << widthPx;
            if (i != 1) {
                EXPECT_LE(std::abs(a.width() - b.width()), 1)
                    << "panel " << i + 1 << " at " << widthPx;
            }
        }
        const QRect panel2 = inBar(with, with.window_->controls().panels[1]);
        const QRect added = inBar(with, with.label_);
        EXPECT_GE(added.x(), panel2.x() + panel2.width()) << widthPx;
        EXPECT_LE(added.x() + added.width(), inBar(with, with.window_->controls().panels[2]).x())
            << widthPx;
        EXPECT_EQ(added.y(), panel2.y());
        EXPECT_EQ(added.height(), panel2.height());
        EXPECT_GE(panel2.width(), with.window_->controls().panels[1]->minimumSizeHint().width());
        // Wide enough for a usual outcome from the design width on.
        if (std::string(panel2Text).empty()) {
            EXPECT_GT(added.width(), with.label_->fontMetrics().horizontalAdvance(
                                         QStringLiteral("ACK, answer 240 ms")))
                << widthPx;
        }
    }
}

} // namespace
} // namespace kestrova::testing
