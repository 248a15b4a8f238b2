#include "runner/unit_why.h"

#include "framing/display.h"
#include "runner/step_result.h"

namespace kestrova {

namespace {

// Enough to tell one answer from another at arm's length; the tool tip has the rest.
constexpr std::size_t kPartLimit = 28;
constexpr std::size_t kReasonLimit = 60;

} // namespace

std::string Shortened(const std::string& text, std::size_t limit) {
    constexpr std::size_t kMark = 3;
    if (text.size() <= limit) {
        return text;
    }
    std::size_t cut = limit > kMark ? limit - kMark : 0;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut; // a continuation byte: the character starts before it
    }
    return text.substr(0, cut) + "...";
}

UnitWhy WhyOf(const UnitEnd& end) {
    UnitWhy why;
    if (end.verdict == UnitVerdict::Pass || end.verdict == UnitVerdict::Running) {
        return why;
    }
    // An error outranks a failure: an error unit is told by its first error step, or by what
    // ended it between steps.
    const StepVerdict wanted =
        end.verdict == UnitVerdict::Error ? StepVerdict::Error : StepVerdict::Fail;
    const StepResult* decided = nullptr;
    for (const StepResult& step : end.summary.failures) {
        if (step.verdict == wanted) {
            decided = &step;
            break;
        }
    }
    if (decided == nullptr) {
        why.brief = Shortened(PrintableForm(end.error), kReasonLimit);
        why.whole = PrintableForm(end.error);
        return why;
    }
    const StepResult& first = *decided;
    why.step = "line " + std::to_string(first.line) + ": " +
               PrintableForm(first.name.empty() ? first.command : first.name);
    const std::string& got = first.gotShown.empty() ? first.got : first.gotShown;
    if (!first.expected.empty() && !got.empty()) {
        why.brief = "expected " + Shortened(PrintableForm(first.expected), kPartLimit) +
                    ", got " + Shortened(PrintableForm(got), kPartLimit);
    } else {
        why.brief = Shortened(PrintableForm(first.reason), kReasonLimit);
    }
    why.whole = RunStepLine(first);
    return why;
}

} // namespace kestrova
