#include "app/mainwindow/outcome_panel.h"

#include "app/mainwindow/frm_main.h"
#include "app/mainwindow/outside_text.h"
#include "framing/display.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kestrova {

namespace {

// The tool tip shows this much of the frame, rendered with control-character names.
constexpr std::size_t kTipFrameChars = 60;
// A timer is never set shorter than this, whatever the clocks say.
constexpr int kMinTimerMs = 50;
// The status bar's gap between panels, and the weight panel 2 was added with.
constexpr int kPanelGapPx = 6;
constexpr int kSendStatusWeight = 2;

} // namespace

void ElidingLabel::setFullText(const QString& text) {
    full_ = text;
    elide();
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidingLabel::elide() {
    const int room = contentsRect().width() - 2 * margin() - std::max(0, indent());
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, room)));
}

OutcomePanel::OutcomePanel(LinkContext& link, ElidingLabel* panel) : link_(link), panel_(panel) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { checkSilence(); });
    link_.listeners.push_back(this);
    link_.port.addObserver(this);
}

OutcomePanel::~OutcomePanel() {
    timer_.stop();
    link_.port.removeObserver(this);
    auto& listeners = link_.listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
}

void OutcomePanel::portOpenChanged(bool open) {
    portLost_ = false;
    lastWritten_.reset();
    (void)open;
}

void OutcomePanel::bytesWritten(std::string_view bytes) {
    lastWritten_ = std::string(bytes);
}

void OutcomePanel::portLost(const std::string&) {
    portLost_ = true;
    lastWritten_.reset();
}

void OutcomePanel::commandSent(const std::string& frame, double now) {
    // The pane echoes a command whether or not it went out; the panel tells the truth. The
    // frame is the last thing written when it went (the line dialect adds its line feed).
    const bool written = lastWritten_ && lastWritten_->rfind(frame, 0) == 0;
    lastWritten_.reset();
    if (written) {
        outcome_.sent(now, !link_.state.bUdvMode);
    } else {
        outcome_.notSent(portLost_);
    }
    if (panel_) {
        std::string shown = FormatForDisplay(frame, 0);
        if (shown.size() > kTipFrameChars) {
            shown = shown.substr(0, kTipFrameChars) + "...";
        }
        const QString at = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        sentTip_ = QStringLiteral("Sent at ") + at + QStringLiteral(": ") +
                   QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size()));
    }
    show();
    armTimer(now);
}

void OutcomePanel::itemTaken(const RxItem& item, double now) {
    (void)now; // the pass's time; the answer's own time is when its bytes came
    outcome_.taken(item, item.arrivedAt);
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
        const QString text = QString::fromStdString(outcome_.text());
        panel_->setFullText(text);
        // A narrow window can cut the panel's text; the tip always has all of it.
        panel_->setToolTip(
            PlainToolTip(text.isEmpty() ? sentTip_ : text + QLatin1Char('\n') + sentTip_));
    }
}

ElidingLabel* AddOutcomePanel(frmMain& window) {
    QStatusBar* bar = window.statusBar();
    QLabel* sendStatus = window.controls().panels[1];
    auto* panel = new ElidingLabel(bar);
    panel->setObjectName(QStringLiteral("pnlOutcome"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setTextFormat(Qt::PlainText);
    // Its text never widens it: the share it gets is all it takes.
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panel->setMinimumWidth(1);
    // Panel 2 and this one share the place panel 2 had, in a row of their own: the bar keeps
    // the same items with the same weights, so panel 1, the start of panel 2 and the
    // indicators stay where they were.
    auto* pair = new QWidget(bar);
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kPanelGapPx);
    // Some Qt versions hide the widget behind the removed one as well: the panels' visibility
    // is put back as it was.
    bool visible[std::size(MainControls{}.panels)] = {};
    for (std::size_t i = 0; i < std::size(visible); ++i) {
        visible[i] = !window.controls().panels[i]->isHidden();
    }
    bar->removeWidget(sendStatus);
    // Panel 2 holds short transient texts and keeps at least their width; the rest goes
    // mostly to the outcome, whose texts are longer.
    row->addWidget(sendStatus, 1);
    row->addWidget(panel, 3);
    bar->insertWidget(1, pair, kSendStatusWeight);
    for (std::size_t i = 0; i < std::size(visible); ++i) {
        window.controls().panels[i]->setVisible(visible[i]);
    }
    panel->show();
    pair->show();
    return panel;
}

} // namespace kestrova
