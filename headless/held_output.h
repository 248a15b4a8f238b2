#pragma once

#include <deque>
#include <ostream>
#include <string>
#include <utility>

// The program's lines held back while an operator question is open on the terminal, so the
// question stands on a line of its own and what the operator types is not broken up by other
// ports' lines; they follow, in order, once it is answered. Plain C++.
namespace kestrova {

class HeldOutput {
public:
    // Writes `line` and a line end to `stream` now, or when the hold ends.
    void write(std::ostream& stream, const std::string& line);
    void hold() { holding_ = true; }
    // Ends the hold: the held lines go out in the order they came.
    void release();
    bool holding() const { return holding_; }

private:
    std::deque<std::pair<std::ostream*, std::string>> held_;
    bool holding_ = false;
};

// The one the headless program's standard output and error go through.
HeldOutput& TerminalOutput();

} // namespace kestrova
