#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// Turns what the terminal pane is given into the session log's text.
//
// Every line of the log is a line of the pane with the local time in front of it:
// "2026-12-16 14:03:07.123 " followed by the line's bytes exactly as the pane got them, line
// end included; an empty line is the stamp and its line end, with no blank between. A line ends at LF (the CR of the pane's CR LF stays in front of it, as it
// was). The stamp is the time the line's first byte reached the pane. A piece that continues
// a line already begun (the echo line " (ACK rcvd)" ends later, a frame line completed by
// its decoded text) is written as it comes, without a stamp of its own, so each log line
// reads exactly as the pane line; the wire trace holds the time of each part.
//
// The log only grows: when the pane is cleared or its text replaced, the log keeps what it
// had; a line left open is ended with CR LF first, so what follows starts a stamped line.
class PaneLogLines {
public:
    // Each appends the log text for the pane's change to `out`.
    void appended(std::string_view piece, std::string_view stamp, std::string& out);
    void replaced(std::string_view text, std::string_view stamp, std::string& out);
    void cleared(std::string& out);

    // A line has begun and not yet ended.
    bool lineOpen() const { return lineOpen_; }

private:
    bool lineOpen_ = false;
    bool bareStamp_ = false; // the open line has its stamp and nothing after it yet
    bool heldCr_ = false;    // ... and a CR waits to see whether an LF follows
};

} // namespace kestrova
