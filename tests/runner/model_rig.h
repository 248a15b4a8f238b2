#pragma once

// The run engine and the simulated PIN-pad's model wired back to back in virtual time.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "runner/run_engine.h"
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
        engine = std::make_unique<RunEngine>(script, options);
    }

    void deliver() {
        const std::string out = engine->takeOutgoing();
        if (!out.empty()) {
            model.receive(out, now);
        }
        for (StepResult& result : engine->takeResults()) {
            results.push_back(std::move(result));
        }
    }

    // Runs until the engine is done or a minute of virtual time passed.
    void run() {
        if (!engine->started()) {
            engine->start(now);
            deliver();
        }
        const double limit = now + 60.0;
        while (!engine->finished() && now < limit) {
            if (const std::optional<std::string> question = engine->pendingPrompt()) {
                questions.push_back(*question);
                engine->answerPrompt(operatorAnswer, now);
                deliver();
                continue;
            }
            std::optional<double> next = engine->nextDeadline();
            const std::optional<double> due = model.nextDue();
            if (due && (!next || *due < *next)) {
                next = due;
            }
            ASSERT_TRUE(next.has_value()) << "the run waits for nothing that will come";
            now = std::max(now, *next);
            const std::string bytes = model.takeDue(now);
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

    PinPadModel model;
    Script script;
    std::unique_ptr<RunEngine> engine;
    double now = 1000.0;
    std::vector<StepResult> results;
    // What the operator answers to every check, and the questions asked.
    OperatorAnswer operatorAnswer = OperatorAnswer::NoOperator;
    std::vector<std::string> questions;
};

} // namespace kestrova
