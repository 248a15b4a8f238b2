#pragma once

#include <QFrame>

#include <functional>
#include <string>

#include "app/mainwindow/elided_label.h"
#include "app/mainwindow/operator_question.h"
#include "runner/run_listener.h"
#include "station/unit_reason.h"

class QLabel;
class QLineEdit;
class QPushButton;

// One port of the station window: the unit's identity, the step under way (k of N), and when
// the unit is done a large PASS / FAIL / ERROR in colour with why under it (the script's words
// for the operator first, then the technical reason fitted to the tile's width, and a label the
// unit contradicts with both values whole), kept until the next unit starts. An operator check
// of the script is asked here, with Pass and Fail buttons, and a value it asks (a serial label)
// is scanned into a line here; the station window opens one tile's question at a time, and
// the tile asking is framed and captioned so. A tile keeps the size the window gives it.
namespace kestrova {

class StationTile : public QFrame, public OperatorPrompt {
    Q_OBJECT

public:
    StationTile(const std::string& port, QWidget* parent = nullptr);

    // The main window holds the port: the station leaves it alone.
    void showHeld();
    void showWaiting();
    // Waiting, and nothing is plugged on the port: the fixture is set up ahead.
    void showNoDevice();
    // The port can never be used (not a serial device): said, and left alone.
    void showUnusable(const std::string& why);
    // Waiting for a unit, with or without a device on the port.
    bool isWaiting() const { return waiting_; }
    // The unit tested before the station was stopped is still plugged: kept as it is.
    void showKept();
    // Whether the Retest button is offered (a finished unit still on the port).
    void offerRetest(bool offer);
    void showUnitStarted(std::uint64_t unit, std::uint64_t planned);
    void showStep(std::uint64_t done, std::uint64_t total);
    void showIdentity(const UnitIdentity& identity);
    // What the results store knew of the unit: "retest 2 (failed 10:42, 72)"; empty: none.
    void showStanding(const std::string& retest);
    // The finished unit's rows wait in the results spool, not yet in the database.
    void showNotStored(bool waiting);
    // The verdict, large, and why in brief under it (the whole of it in a tool tip).
    void showVerdict(UnitVerdict verdict, const UnitReason& reason);
    // The question on this tile is the one open in the window (framed, captioned), or one
    // waiting its turn behind another tile's (said), or neither.
    enum class Turn { None, Open, Waiting };
    void showTurn(Turn turn);
    Turn turn() const { return turn_; }
    OperatorQuestion& question() { return *question_; }

    void ask(const void* owner, const std::string& port, const std::string& question,
             std::function<void(OperatorAnswer)> answer) override;
    void askValue(const void* owner, const std::string& port, const std::string& question,
                  std::function<void(std::optional<std::string>)> answer) override;
    void withdraw(const void* owner) override;

    const std::string& port() const { return port_; }
    QLabel* identityLabel() const { return identity_; }
    QLabel* stepLabel() const { return step_; }
    QLabel* verdictLabel() const { return verdict_; }
    // The technical reason, fitted to the tile's width (its whole text in fullText()).
    ElidedLabel* reasonLabel() const { return reason_; }
    // The script's words for the operator, first, fitted as the reason is.
    ElidedLabel* adviceLabel() const { return advice_; }
    // "label says X" and "unit says Y" on two lines, whole.
    QLabel* mismatchLabel() const { return mismatch_; }
    // "ANSWER HERE" on the tile whose question is open; "waiting to ask" behind it.
    QLabel* turnLabel() const { return turnCaption_; }
    QLabel* standingLabel() const { return standing_; }
    QLabel* storedLabel() const { return stored_; }
    QPushButton* retestButton() const { return retest_; }
    QLabel* questionLabel() const { return question_->questionLabel(); }
    QPushButton* passButton() const { return question_->passButton(); }
    QPushButton* failButton() const { return question_->failButton(); }
    QLineEdit* valueEdit() const { return question_->valueEdit(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    // Retest was clicked: test the unit on the port again.
    void retestRequested();

private:
    QString pulled() const;
    void fitIdentity();
    int identityPoints_ = 0; // the identity's size when it fits

    std::string port_;
    QLabel* name_ = nullptr;
    QLabel* identity_ = nullptr;
    QLabel* step_ = nullptr;
    QLabel* verdict_ = nullptr;
    ElidedLabel* reason_ = nullptr;
    ElidedLabel* advice_ = nullptr;
    QLabel* mismatch_ = nullptr;
    QLabel* turnCaption_ = nullptr;
    Turn turn_ = Turn::None;
    QLabel* standing_ = nullptr;
    QLabel* stored_ = nullptr;
    QPushButton* retest_ = nullptr;
    OperatorQuestion* question_ = nullptr;
    bool waiting_ = false;
};

// The colour a verdict is shown in, "#RRGGBB"; empty for none.
std::string VerdictColour(UnitVerdict verdict);

} // namespace kestrova
