#include "app/outcome_panel.h"

#include "app/frm_main.h"
#include "framing/display.h"

#include <QLabel>
#include <QStatusBar>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// The tool tip shows this much of the frame, rendered with control-character names.
constexpr std::size_t kTipFrameChars = 60;
// A timer is never set shorter than this, whatever the clocks say.
constexpr int kMinTimerMs = 50;

} // namespace

OutcomePanel::OutcomePanel(LinkContext& link, QLabel* panel) : link_(link), panel_(panel) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { checkSilence(); });
    link_.listeners.push_back(this);
}

OutcomePanel::~OutcomePanel() {
    timer_.stop();
    auto& listeners = link_.listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
}

void OutcomePanel::commandSent(const std::string& frame, double now) {
    outcome_.sent(now, !link_.state.bUdvMode);
    if (panel_) {
        std::string shown = FormatForDisplay(frame, 0);
        if (shown.size() > kTipFrameChars) {
            shown = shown.substr(0, kTipFrameChars) + "...";
        }
        const QString at = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        panel_->setToolTip(QStringLiteral("Sent at ") + at + QStringLiteral(": ") +
                           QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size())));
    }
    show();
    armTimer(now);
}

void OutcomePanel::itemTaken(const RxItem& item, double now) {
    outcome_.taken(item, now);
    show();
    if (!outcome_.deadline()) {
        timer_.stop();
    }
}

void OutcomePanel::checkSilence() {
    const double now = link_.pump.now();
    outcome_.tick(now);
    show();
    armTimer(now);
}

void OutcomePanel::armTimer(double now) {
    const auto deadline = outcome_.deadline();
    if (!deadline) {
        timer_.stop();
        return;
    }
    const double ms = std::ceil((*deadline - now) * 1000.0);
    timer_.start(static_cast<int>(std::clamp(ms, static_cast<double>(kMinTimerMs), 60000.0)));
}

void OutcomePanel::show() {
    if (panel_) {
        panel_->setText(QString::fromStdString(outcome_.text()));
    }
}

QLabel* AddOutcomePanel(frmMain& window) {
    QStatusBar* bar = window.statusBar();
    QLabel* sendStatus = window.controls().panels[1];
    auto* panel = new QLabel(bar);
    panel->setObjectName(QStringLiteral("pnlOutcome"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setTextFormat(Qt::PlainText);
    // Its text never widens it: the share it gets is all it takes.
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panel->setMinimumWidth(1);
    // Panels 1 and 2 share the free width 3:2. Re-adding panel 2 with weight 1 and this panel
    // with weight 1 leaves panel 1 its three fifths and splits the rest.
    bar->removeWidget(sendStatus);
    bar->insertWidget(1, sendStatus, 1);
    sendStatus->show();
    bar->insertWidget(2, panel, 1);
    panel->show();
    return panel;
}

} // namespace kestrova
