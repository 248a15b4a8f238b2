// The status-bar panel that tells what the last command came to, on the window's link with the
// simulated PIN-pad.
#include "window_fixture.h"

#include "app/mainwindow/outcome_panel.h"

#include <QLayout>
#include <QStatusBar>

#include <cstdlib>
#include <functional>

namespace kestrova::testing {
namespace {

// A window with or without the outcome panel, the port open on the simulated PIN-pad.
class OutcomeRig {
public:
    explicit OutcomeRig(bool withPanel)
        : device_(PinPadSettings{}, [this] { return pump_.seconds; }),
          window_(std::make_unique<frmMain>(device_, prompts_, pump_)) {
        pump_.device = &device_;
        window_->controls().cmbCommand->setEnabled(true);
        device_.setCommPort(1);
        EXPECT_TRUE(device_.setPortOpen(true));
        device_.setRThreshold(1);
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
    std::string text() const { return label_->text().toStdString(); }
    std::string tip() const { return label_->toolTip().toStdString(); }

    ScriptedPrompts prompts_;
    FakePump pump_;
    SimSerialComponent device_;
    std::unique_ptr<frmMain> window_;
    QLabel* label_ = nullptr;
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
