/*
 * Puts the questions of all tiles into one line and shows them one at a time. The prompts handed
 * out by promptFor() push into waiting_, openNext() picks the next one allowed, and open() moves
 * it to its tile; its answer empties open_, goes to the run and leads back to openNext(). Input
 * that comes while no value is open is held in scans_ and partial_ until giveKept() passes it on.
 * With fixtureFirst_ set, chosen_ holds the scanned port that lets one value question through.
 */
#include "app/mainwindow/station_questions.h"

#include <QLineEdit>

#include <algorithm>

#include "app/mainwindow/station_tile.h"
#include "link/port_numbering.h"

namespace kestrova {

// With values waiting for COM3 and COM4 and COM4 chosen, the result is 1; with nothing chosen it
// is empty, and without fixture-first scanning it is 0.
std::optional<std::size_t> NextAsk(const std::vector<WaitingAsk>& waiting, bool fixtureFirst,
                                   const std::optional<std::string>& chosen) {
    for (std::size_t k = 0; k < waiting.size(); ++k) {
        const WaitingAsk& ask = waiting[k];
        if (!fixtureFirst || !ask.value || (chosen && *chosen == ask.port)) {
            return k;
        }
    }
    return std::nullopt;
}

// Compares port numbers, not spelling, and returns the name as `ports` writes it, so the result
// can be compared with a tile's port as plain text.
std::optional<std::string> FixtureScanned(const std::string& scanned,
                                          const std::vector<std::string>& ports) {
    const std::optional<int> number = PortNumberFromName(QString::fromStdString(scanned)
                                                             .trimmed()
                                                             .toStdString());
    if (!number) {
        return std::nullopt;
    }
    for (const std::string& port : ports) {
        if (PortNumberFromName(port) == number) {
            return port;
        }
    }
    return std::nullopt;
}

// What a port's runs ask through: every question goes into the window's one line of them.
class StationQuestions::TilePrompt : public OperatorPrompt {
public:
    TilePrompt(StationQuestions& questions, StationTile* tile) : questions_(questions), tile_(tile) {}

    void ask(const void* owner, const std::string& port, const std::string& question,
             std::function<void(OperatorAnswer)> answer) override {
        questions_.push({tile_, owner, port, question, std::move(answer), {}});
    }
    void askValue(const void* owner, const std::string& port, const std::string& question,
                  std::function<void(std::optional<std::string>)> answer) override {
        questions_.push({tile_, owner, port, question, {}, std::move(answer)});
    }
    void withdraw(const void* owner) override { questions_.withdraw(owner); }

private:
    StationQuestions& questions_;
    StationTile* tile_;
};

StationQuestions::StationQuestions(QObject* parent) : QObject(parent) {}

StationQuestions::~StationQuestions() = default;

// One prompt per tile, made on first use and valid until clear() destroys it. The keys of prompts_
// also serve as the list of known tiles for showTurns(), chosenTile() and scanned().
OperatorPrompt& StationQuestions::promptFor(StationTile* tile) {
    std::unique_ptr<TilePrompt>& prompt = prompts_[tile];
    if (!prompt) {
        prompt = std::make_unique<TilePrompt>(*this, tile);
    }
    return *prompt;
}

// Waiting questions are dropped without their answer functions being called. prompts_ is emptied
// last because the loop needs it to reach the tiles.
void StationQuestions::clear() {
    if (open_) {
        open_->tile->question().withdraw(open_->owner);
    }
    for (const auto& [tile, prompt] : prompts_) {
        tile->showTurn(StationTile::Turn::None);
    }
    open_.reset();
    waiting_.clear();
    scans_.clear();
    partial_.clear();
    chosen_.reset();
    prompts_.clear();
}

StationTile* StationQuestions::openTile() const {
    return open_ ? open_->tile : nullptr;
}

StationTile* StationQuestions::chosenTile() const {
    if (!chosen_) {
        return nullptr;
    }
    for (const auto& [tile, prompt] : prompts_) {
        if (tile->port() == *chosen_) {
            return tile;
        }
    }
    return nullptr;
}

void StationQuestions::push(Ask ask) {
    // answering_ is set only while an answer is being handed to its run, so this recognises a
    // question asked from inside that call.
    if (answering_ != nullptr && ask.owner == answering_) {
        // Asked again at once (the value would not do): its turn goes on.
        if (fixtureFirst_ && ask.value) {
            // Answering a value has just cleared chosen_; without this the operator would have to
            // scan the same fixture again for the repeated question.
            chosen_ = ask.port;
        }
        waiting_.push_front(std::move(ask));
    } else {
        waiting_.push_back(std::move(ask));
    }
    openNext();
}

void StationQuestions::withdraw(const void* owner) {
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                  [owner](const Ask& ask) { return ask.owner == owner; }),
                   waiting_.end());
    if (open_ && open_->owner == owner) {
        // The tile is copied out because reset() destroys the Ask that holds it.
        StationTile* tile = open_->tile;
        open_.reset();
        tile->question().withdraw(owner);
    }
    openNext();
}

void StationQuestions::openNext() {
    if (!open_) {
        std::vector<WaitingAsk> waiting;
        waiting.reserve(waiting_.size());
        // Copied one for one in order, so the index from NextAsk() also fits waiting_.
        for (const Ask& ask : waiting_) {
            waiting.push_back({ask.port, static_cast<bool>(ask.value)});
        }
        if (const std::optional<std::size_t> next = NextAsk(waiting, fixtureFirst_, chosen_)) {
            Ask ask = std::move(waiting_[*next]);
            waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(*next));
            open(std::move(ask));
            return;
        }
    }
    showTurns();
}

void StationQuestions::open(Ask ask) {
    // A copy, as `ask` is still read below and open_ can be emptied by an answer before this
    // method returns.
    open_ = ask;
    StationTile* tile = ask.tile;
    const void* owner = ask.owner;
    // The answer closes the question before the run hears it: the run may ask its next one
    // at once, and that one takes its place in the line.
    const auto answered = [this, owner] {
        open_.reset();
        answering_ = owner;
    };
    // If the run asked again during its answer, open_ is already filled and openNext() only
    // refreshes the tiles; otherwise the next in line opens.
    const auto after = [this] {
        answering_ = nullptr;
        openNext();
    };
    showTurns();
    if (ask.value) {
        // The callback keeps its own copy of the answer function, since answered() destroys the
        // one in open_ before it is called.
        tile->question().askValue(
            owner, ask.port, ask.question,
            [this, answered, after, value = ask.value](std::optional<std::string> given) {
                answered();
                if (fixtureFirst_) {
                    chosen_.reset(); // the next label needs its fixture scanned first
                }
                value(std::move(given));
                after();
            });
        // Has to follow askValue(), because a kept scan is given to the question that is now on
        // the tile.
        giveKept();
    } else {
        tile->question().ask(owner, ask.port, ask.question,
                             [answered, after, check = ask.check](OperatorAnswer answer) {
                                 answered();
                                 check(answer);
                                 after();
                             });
    }
}

// Hands over at most one kept line per question: with "A1" and "A2" kept, this value gets "A1" and
// the next one "A2".
void StationQuestions::giveKept() {
    if (!open_ || !open_->value) {
        return;
    }
    StationTile* tile = open_->tile;
    if (!scans_.empty()) {
        const std::string scan = scans_.front();
        // Removed before it is given: an answer that opens the next value question leads back
        // here, and the same scan would be used twice.
        scans_.pop_front();
        tile->question().giveValue(scan);
        return;
    }
    if (!partial_.isEmpty()) {
        // The rest of the scan goes on where it started.
        tile->valueEdit()->setText(partial_);
        partial_.clear();
    }
}

void StationQuestions::showTurns() {
    for (const auto& [tile, prompt] : prompts_) {
        const bool waits = std::any_of(waiting_.begin(), waiting_.end(),
                                       [tile = tile](const Ask& ask) { return ask.tile == tile; });
        // Open wins over Waiting for a tile that has both an open question and another in line.
        tile->showTurn(open_ && open_->tile == tile ? StationTile::Turn::Open
                       : waits                      ? StationTile::Turn::Waiting
                                                    : StationTile::Turn::None);
    }
}

void StationQuestions::scanned(const std::string& text) {
    if (open_ && open_->value) {
        // What went into the open question's line so far, and the end of it.
        QLineEdit* edit = open_->tile->valueEdit();
        // With "SN" already in the field and "123" arriving, the value given is "SN123".
        const std::string value = (edit->text() + partial_ + QString::fromStdString(text)).toStdString();
        partial_.clear();
        open_->tile->question().giveValue(value);
        return;
    }
    const std::string line = (partial_ + QString::fromStdString(text)).toStdString();
    partial_.clear();
    // Here the line must name a fixture. One that does not is reported and dropped, not kept, so
    // it cannot later be taken for a unit's label.
    if (fixtureFirst_ && !chosen_) {
        std::vector<std::string> ports;
        for (const auto& [tile, prompt] : prompts_) {
            ports.push_back(tile->port());
        }
        if (const std::optional<std::string> fixture = FixtureScanned(line, ports)) {
            chosen_ = fixture;
            emit said(QString::fromStdString("fixture " + *fixture + ": scan its unit's label"));
            openNext();
        } else {
            emit said(QString::fromStdString("\"" + line +
                                             "\" is no fixture of this station: scan the "
                                             "fixture's label first"));
        }
        return;
    }
    // Reached when fixture order is off, or when a fixture is chosen but its value question is not
    // open yet.
    scans_.push_back(line);
}

void StationQuestions::typed(const QString& text) {
    if (open_ && open_->value) {
        QLineEdit* edit = open_->tile->valueEdit();
        // Added at the end of the field, wherever the cursor was; the focus then lets further keys
        // go straight into it.
        edit->setText(edit->text() + text);
        edit->setFocus();
        return;
    }
    partial_ += text;
}

} // namespace kestrova
