#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <string>

#include "link/exchange_outcome.h"
#include "link/link_context.h"

// A status-bar panel of its own that tells what the last command sent came to ("ACK 12 ms",
// "ACK, answer 240 ms", "NAK", "no ACK after 3 s", "not sent: port lost"); its tool tip says
// when the command went out and repeats the whole text, which a narrow panel shows cut with
// an ellipsis. Times run from the send to the moment the answer's bytes reached the program.
// It only listens to the window's link and port: it adds no wait to a send and no line to
// the pane.
namespace kestrova {

class frmMain;

// A label that shows its text cut with an ellipsis when it is too narrow for it; text()
// is what it shows, fullText() the whole.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString full_;
};

class OutcomePanel : public LinkListener, private SerialObserver {
public:
    // Registers on the link and its port; both must outlive the panel (it unregisters when
    // it goes).
    OutcomePanel(LinkContext& link, ElidingLabel* panel);
    ~OutcomePanel() override;
    OutcomePanel(const OutcomePanel&) = delete;
    OutcomePanel& operator=(const OutcomePanel&) = delete;

    void commandSent(const std::string& frame, double now) override;
    void itemTaken(const RxItem& item, double now) override;

    // The whole text (the panel may show it cut).
    std::string text() const { return outcome_.text(); }

    // The moment the silence may have come (the timer's tick).
    void checkSilence();
    const QTimer& silenceTimer() const { return timer_; }

private:
    void show();
    void armTimer(double now);
    // SerialObserver
    void portOpenChanged(bool open) override;
    void bytesWritten(std::string_view bytes) override;
    void portLost(const std::string& line) override;

    LinkContext& link_;
    QPointer<ElidingLabel> panel_;
    ExchangeOutcome outcome_;
    QTimer timer_;
    QString sentTip_; // when the last command went out, and its frame
    // What was last written to the port since the last command (and since it last opened,
    // closed or was lost).
    std::optional<std::string> lastWritten_;
    bool portLost_ = false; // the port was lost and has not opened since
};

// Adds the panel between the send status (panel 2) and the NUM indicator. Its width comes out
// of panel 2's share, so panel 1, the start of panel 2 and the three indicators stay where
// they were.
ElidingLabel* AddOutcomePanel(frmMain& window);

} // namespace kestrova
