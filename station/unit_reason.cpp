/*
 * Picks the one cause that explains a refused, failed or errored unit and words it in short and in
 * full. The first step with the deciding verdict supplies the texts; a refusal, or an end without
 * such a step, is told by the unit's own error text.
 */
#include "station/unit_reason.h"

#include "framing/display.h"
#include "runner/asked_value.h"

namespace kestrova {

UnitReason UnitReasonOf(const UnitEnd& end) {
    if (end.verdict == UnitVerdict::Refused) {
        return {{}, PrintableForm(end.error), {}, {}, PrintableForm(end.error)};
    }
    if (end.verdict != UnitVerdict::Fail && end.verdict != UnitVerdict::Error) {
        return {};
    }
    // An error outranks a failure: an error unit is told by its first error step, or by what
    // ended it between steps.
    const StepVerdict decides =
        end.verdict == UnitVerdict::Error ? StepVerdict::Error : StepVerdict::Fail;
    // With a failed step 3 and an errored step 7, an Error unit is told by step 7 and a Fail unit
    // by step 3.
    const StepResult* decided = nullptr;
    for (const StepResult& failure : end.summary.failures) {
        if (failure.verdict == decides) {
            decided = &failure;
            break;
        }
    }
    if (decided == nullptr) {
        return {{}, PrintableForm(end.error), {}, {}, PrintableForm(end.error)};
    }
    const StepResult& step = *decided;
    UnitReason reason;
    reason.advice = NameText(step.advice);
    const std::string name = NameText(step.name.empty() ? step.command : step.name);
    const std::string got = step.gotShown.empty() ? PrintableForm(step.got) : step.gotShown;
    reason.brief = name + ": ";
    // The comparison needs both sides; if either is empty, as when nothing came back, the step's
    // reason is given instead.
    if (!step.expected.empty() && !got.empty()) {
        reason.brief += "expected " + PrintableForm(step.expected) + ", got " + got;
    } else {
        reason.brief += PrintableForm(step.reason);
    }
    if (const std::optional<LabelConflictValues> conflict =
            LabelConflictIn(PrintableForm(step.reason))) {
        reason.label = conflict->label;
        reason.unit = conflict->unit;
    }
    reason.whole = (reason.advice.empty() ? std::string() : reason.advice + "\n") +
                   RunStepLine(step);
    return reason;
}

} // namespace kestrova
