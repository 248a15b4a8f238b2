#pragma once

// The run engine and the simulated PIN-pad's model wired back to back in virtual time.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/run_engine.h"
#include "runner/script_lines.h"
#include "sim/pinpad_model.h"

namespace kestrova {

// The engine and the device model wired back to back; time jumps to the next thing due.
struct ModelRig {
    explicit ModelRig(const std::string& text, RunOptions options = {},
                      PinPadSettings settings = {})
        : model(std::move(settings)) {
        ScriptParse parse = ParseScript(text, "rig.txt");
        EXPECT_TRUE(parse.errors.empty()) << (parse.errors.empty() ? "" : parse.errors[0].text());
        script = parse.script.value_or(Script{});
        // The lines the script was checked from, as a run in memory reads them.
        lines = std::make_unique<TextScriptLines>(script.text ? std::string_view(*script.text)
                                                              : std::string_view());
        engine = std::make_unique<RunEngine>(script, *lines, options);
    }

    void deliver() {
        for (RunEvent& event : engine->takeEvents()) {
            if (event.kind == RunEvent::Kind::Result) {
                results.push_back(std::move(event.result));
            } else if (event.kind == RunEvent::Kind::Dropped) {
                dropped += event.bytes;
            } else if (event.kind != RunEvent::Kind::Dropped && portUp) {
                model.receive(event.bytes, now);
            }
        }
    }

    // Runs until the engine is done or a minute of virtual time passed.
    void run() { runUntil(now + 60.0, true); }

    // Runs until `limit` in virtual time (or the end of the run).
    void runUntil(double limit, bool mustMove = false) {
        if (!engine->started()) {
            engine->start(now);
            deliver();
        }
        while (!engine->finished() && now < limit) {
            if (const std::optional<std::string> question = engine->pendingPrompt()) {
                questions.push_back(*question);
                if (!engine->pendingAsksValue()) {
                    engine->answerPrompt(operatorAnswer, now);
                } else if (typed.empty()) {
                    engine->answerPrompt(OperatorAnswer::NoOperator, now);
                } else {
                    engine->answerValue(typed.front(), now);
                    typed.erase(typed.begin());
                }
                deliver();
                continue;
            }
            std::optional<double> next = engine->nextDeadline();
            const std::optional<double> due = portUp ? model.nextDue() : std::nullopt;
            if (due && (!next || *due < *next)) {
                next = due;
            }
            if (!mustMove && (!next || *next > limit)) {
                now = limit;
                return;
            }
            ASSERT_TRUE(next.has_value()) << "the run waits for nothing that will come";
            now = std::max(now, *next);
            const std::string bytes = portUp ? model.takeDue(now) : std::string();
            if (!bytes.empty()) {
                engine->received(bytes, now);
            }
            engine->tick(now);
            deliver();
        }
    }

    const StepResult& only() {
        EXPECT_EQ(results.size(), 1u);
        static const StepResult none;
        return results.empty() ? none : results.front();
    }

    // The device went away as a restart takes it (a ";@wait-port" step).
    void unplug() {
        portUp = false;
        engine->portGone(now);
        deliver();
    }
    void plugIn() {
        portUp = true;
        model = PinPadModel(PinPadSettings{});
        engine->portBack(now);
        deliver();
    }

    std::vector<std::string> notRun() {
        std::vector<std::string> texts;
        engine->forEachStepNotRun([&texts](const ScriptStep& step) {
            texts.push_back(step.text);
            return true;
        });
        return texts;
    }

    PinPadModel model;
    bool portUp = true;
    Script script;
    std::unique_ptr<TextScriptLines> lines; // over the script's text
    std::unique_ptr<RunEngine> engine;
    double now = 1000.0;
    std::vector<StepResult> results;
    std::string dropped; // every byte the engine gave up, in order
    // What the operator answers to every check, and the questions asked.
    OperatorAnswer operatorAnswer = OperatorAnswer::NoOperator;
    std::vector<std::string> questions;
    // What the operator types for each value asked, in turn; none left: nobody answers.
    std::vector<std::string> typed;
};

} // namespace kestrova
