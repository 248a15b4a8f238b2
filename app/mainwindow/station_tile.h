#pragma once

#include <QFrame>

#include <functional>
#include <string>

#include "app/mainwindow/operator_question.h"
#include "runner/run_listener.h"
#include "runner/unit_why.h"

class QLabel;
class QPushButton;

// One port of the station window: the unit's identity, the step under way (k of N), and when
// the unit is done a large PASS / FAIL / ERROR in colour with why, kept until the next unit
// starts. An operator check of the script is asked here, with Pass and Fail buttons.
namespace kestrova {

class StationTile : public QFrame, public OperatorPrompt {
    Q_OBJECT

public:
    StationTile(const std::string& port, QWidget* parent = nullptr);

    // The main window holds the port: the station leaves it alone.
    void showHeld();
    void showWaiting();
    // The unit on the port was tested before the station was stopped and is still there.
    void showKept();
    void showUnitStarted(std::uint64_t unit, std::uint64_t planned);
    // `done` steps of `total` have their verdict.
    void showStep(std::uint64_t done, std::uint64_t total);
    void showIdentity(const UnitIdentity& identity);
    // What the results store knew of the unit: "retest 2 (failed 10:42, 72)"; empty: none.
    void showStanding(const std::string& retest);
    void showVerdict(UnitVerdict verdict, const UnitWhy& why);

    void ask(const void* owner, const std::string& port, const std::string& question,
             std::function<void(OperatorAnswer)> answer) override;
    void withdraw(const void* owner) override;

    const std::string& port() const { return port_; }
    QLabel* identityLabel() const { return identity_; }
    QLabel* stepLabel() const { return step_; }
    QLabel* verdictLabel() const { return verdict_; }
    QLabel* whyLabel() const { return why_; }
    QLabel* standingLabel() const { return standing_; }
    // Shown while a finished unit is on the port: tests it again without unplugging.
    QPushButton* retestButton() const { return retest_; }

signals:
    void retestRequested();

public:
    QLabel* questionLabel() const { return question_->questionLabel(); }
    QPushButton* passButton() const { return question_->passButton(); }
    QPushButton* failButton() const { return question_->failButton(); }

private:
    std::string port_;
    QLabel* name_ = nullptr;
    QLabel* identity_ = nullptr;
    QLabel* step_ = nullptr;
    QLabel* verdict_ = nullptr;
    QLabel* why_ = nullptr;
    QLabel* standing_ = nullptr;
    QPushButton* retest_ = nullptr;
    // A unit has been on the port since the window opened: its going is told.
    bool hadUnit_ = false;
    OperatorQuestion* question_ = nullptr;
};

// The colour a verdict is shown in, "#RRGGBB"; empty for none.
std::string VerdictColour(UnitVerdict verdict);

} // namespace kestrova
