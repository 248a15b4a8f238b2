#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/operator_prompt.h"

// The station window's questions, as the terminal's: one open at a time, in the order asked,
// on the tile of the unit that asked. What is typed or scanned while no value is being asked
// (a scanner types fast, then Enter) is kept for the next value asked, not lost. With
// fixture-first scanning the operator scans the fixture's label (its port name, "COM41")
// before the unit's, and the unit's label can then only go to that fixture's question.
namespace kestrova {

class StationTile;

// A question waiting, as the choice of the next one sees it.
struct WaitingAsk {
    std::string port;
    bool value = false; // a value to type or scan, not a pass or fail
};

// Which of `waiting` (in the order asked) opens next: the first; with fixture-first scanning,
// the first check (nothing to scan), or the first of the scanned fixture's (`chosen`) once one
// was scanned. Nothing when none may open.
std::optional<std::size_t> NextAsk(const std::vector<WaitingAsk>& waiting, bool fixtureFirst,
                                   const std::optional<std::string>& chosen);

// The fixture a scanned text names (a port name, any letter case), among `ports`.
std::optional<std::string> FixtureScanned(const std::string& scanned,
                                          const std::vector<std::string>& ports);

class StationQuestions : public QObject {
    Q_OBJECT

public:
    explicit StationQuestions(QObject* parent = nullptr);
    ~StationQuestions() override;

    // The prompt a port's runs ask through; its questions open on `tile`.
    OperatorPrompt& promptFor(StationTile* tile);
    void setFixtureFirst(bool on) { fixtureFirst_ = on; }
    bool fixtureFirst() const { return fixtureFirst_; }
    // Everything asked, kept or chosen is dropped (the station stopped); the tiles forgotten.
    void clear();

    // A line typed or scanned (ended by Enter) where no value was being asked.
    void scanned(const std::string& text);
    // Keys typed there, not yet ended by Enter.
    void typed(const QString& text);
    // The tile whose question is open; null when none is.
    StationTile* openTile() const;
    // The tile the operator scanned last with fixture-first scanning; null when none.
    StationTile* chosenTile() const;
    // Questions waiting behind the open one.
    std::size_t waitingCount() const { return waiting_.size(); }

signals:
    // Something for the operator to read in the window ("COM9 is no fixture here").
    void said(const QString& text);

private:
    struct Ask {
        StationTile* tile = nullptr;
        const void* owner = nullptr;
        std::string port;
        std::string question;
        std::function<void(OperatorAnswer)> check;
        std::function<void(std::optional<std::string>)> value;
    };
    class TilePrompt;

    void push(Ask ask);
    void withdraw(const void* owner);
    void openNext();
    void open(Ask ask);
    void showTurns();
    void giveKept();

    std::map<StationTile*, std::unique_ptr<TilePrompt>> prompts_;
    std::deque<Ask> waiting_;
    std::optional<Ask> open_;
    // Lines scanned ahead of their question, in order.
    std::deque<std::string> scans_;
    QString partial_;
    bool fixtureFirst_ = false;
    std::optional<std::string> chosen_;
    const void* answering_ = nullptr;
};

} // namespace kestrova
