#pragma once

#include <QPointer>
#include <QTimer>

#include <string>

#include "link/exchange_outcome.h"
#include "link/link_context.h"

class QLabel;

// A status-bar panel of its own that tells what the last command sent came to ("ACK 12 ms",
// "ACK, answer 240 ms", "NAK", "no ACK after 3 s"); its tool tip says when the command went
// out. It only listens to the window's link: it adds no wait to a send and no line to the
// pane.
namespace kestrova {

class frmMain;

class OutcomePanel : public LinkListener {
public:
    // Registers on the link; the link must outlive the panel (it unregisters when it goes).
    OutcomePanel(LinkContext& link, QLabel* panel);
    ~OutcomePanel() override;
    OutcomePanel(const OutcomePanel&) = delete;
    OutcomePanel& operator=(const OutcomePanel&) = delete;

    void commandSent(const std::string& frame, double now) override;
    void itemTaken(const RxItem& item, double now) override;

    // The moment the silence may have come (the timer's tick).
    void checkSilence();
    const QTimer& silenceTimer() const { return timer_; }

private:
    void show();
    void armTimer(double now);

    LinkContext& link_;
    QPointer<QLabel> panel_;
    ExchangeOutcome outcome_;
    QTimer timer_;
    QString sentTip_; // when the last command went out, and its frame
};

// Adds the panel between the send status (panel 2) and the NUM indicator. Its width comes out
// of panel 2's share, so panel 1, the start of panel 2 and the three indicators stay where
// they were.
QLabel* AddOutcomePanel(frmMain& window);

} // namespace kestrova
