#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/receive_engine.h"

// What the window does with the line right after an operator stopped a test run. The device
// may still be answering the command the run was stopped in; handed straight to the window's
// receive handler, that answer would show in the pane after the run's closing line as if it
// answered nothing, and a frame would go unanswered by the run that caused it. So the test-run
// window keeps the port a little longer and lets this drain take what comes: every frame is
// answered with ACK or NAK as the protocol requires, and each item is described as a late
// answer of the stopped step (the window lists it under that step). The drain ends once the
// line has been quiet for the step's quiet time, or at the step's timeout from the stop if
// the device keeps talking; what is left unfinished then is given up.
//
// Plain logic with no clock and no port: the window passes in the bytes and the time, writes
// takeOutgoing() and calls tick() at nextDeadline().
namespace kestrova {

struct DrainLimits {
    int quietMs = 200;   // the line quiet this long ends the drain
    int limitMs = 3000;  // the drain ends this long after the stop in any case
    bool udv = false;    // the line dialect: answers are lines, nothing is acknowledged
};

class LateAnswerDrain {
public:
    LateAnswerDrain(DrainLimits limits, double now);
    LateAnswerDrain(const LateAnswerDrain&) = delete;
    LateAnswerDrain& operator=(const LateAnswerDrain&) = delete;

    void received(std::string_view bytes, double now);
    void tick(double now);

    // ACK or NAK for the frames taken, in order; emptied by the call.
    std::string takeOutgoing();
    // One text per item taken ("<STX>44KT-PP 01.02<ETX>H (ACK sent)"); emptied by the call.
    std::vector<std::string> takeLateItems();
    // When tick() is due next; none once done.
    std::optional<double> nextDeadline() const;
    bool done() const { return done_; }

private:
    void take(double now);
    void checkEnd(double now);

    DrainLimits limits_;
    std::string buffer_;
    ReceiveEngine rx_;
    double stoppedAt_ = 0.0;
    double lastActivity_ = 0.0;
    bool done_ = false;
    std::string outgoing_;
    std::vector<std::string> items_;
};

} // namespace kestrova
