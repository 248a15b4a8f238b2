#include "station/unit_reason.h"

#include "framing/display.h"

namespace kestrova {

namespace {

std::string cut(const std::string& text) {
    if (text.size() <= kBriefReasonChars) {
        return text;
    }
    std::size_t end = kBriefReasonChars - 3;
    // Not inside a UTF-8 character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end) + "...";
}

} // namespace

UnitReason UnitReasonOf(const UnitEnd& end) {
    if (end.verdict == UnitVerdict::Refused) {
        return {cut(PrintableForm(end.error)), PrintableForm(end.error)};
    }
    if (end.verdict != UnitVerdict::Fail && end.verdict != UnitVerdict::Error) {
        return {};
    }
    // An error outranks a failure: an error unit is told by its first error step, or by what
    // ended it between steps.
    const StepVerdict decides =
        end.verdict == UnitVerdict::Error ? StepVerdict::Error : StepVerdict::Fail;
    const StepResult* decided = nullptr;
    for (const StepResult& failure : end.summary.failures) {
        if (failure.verdict == decides) {
            decided = &failure;
            break;
        }
    }
    if (decided == nullptr) {
        return {cut(PrintableForm(end.error)), PrintableForm(end.error)};
    }
    const StepResult& step = *decided;
    const std::string name = PrintableForm(step.name.empty() ? step.command : step.name);
    const std::string got = step.gotShown.empty() ? PrintableForm(step.got) : step.gotShown;
    std::string brief = name + ": ";
    if (!step.expected.empty() && !got.empty()) {
        brief += "expected " + PrintableForm(step.expected) + ", got " + got;
    } else {
        brief += PrintableForm(step.reason);
    }
    return {cut(brief), RunStepLine(step)};
}

} // namespace kestrova
