/*
 * Writes lines at once or, during a hold, queues them with the stream's address, so the stream
 * must outlive the hold.
 */
#include "headless/held_output.h"

namespace kestrova {

void HeldOutput::write(std::ostream& stream, const std::string& line) {
    if (holding_) {
        held_.emplace_back(&stream, line);
        return;
    }
    stream << line << '\n' << std::flush;
}

void HeldOutput::release() {
    holding_ = false;
    while (!held_.empty()) {
        // Moved out first, so line outlives the pop.
        const auto [stream, line] = std::move(held_.front());
        held_.pop_front();
        *stream << line << '\n' << std::flush;
    }
}

HeldOutput& TerminalOutput() {
    static HeldOutput output;
    return output;
}

} // namespace kestrova
