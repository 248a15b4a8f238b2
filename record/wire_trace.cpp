/*
 * Turns the events of a serial port and its link into stamped text lines, and reads such lines
 * back one at a time. attach registers the trace with both the port and the link; their callbacks
 * then go through chunk, event or bytesRead, which build the text in the shared line_ and hand it
 * to the output in one call. Without an output no text is built.
 */
#include "record/wire_trace.h"

#include "framing/display.h"
#include "framing/escapes.h"

#include <algorithm>
#include <cctype>

namespace kestrova {

namespace {

// Gives -1 for a character that is no hex digit, so Hex2Dec is asked about digits only.
int hexValue(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 ? Hex2Dec(std::string_view(&c, 1))
                                                             : -1;
}

bool isChunkWord(std::string_view word) {
    return word == "TX" || word == "RX" || word == "DROP";
}

} // namespace

const char* WireWord(WireDirection direction) {
    switch (direction) {
    case WireDirection::Tx:
        return "TX";
    case WireDirection::Rx:
        return "RX";
    case WireDirection::Drop:
        break;
    }
    return "DROP";
}

void AppendWireLines(std::string& out, std::string_view stamp, WireDirection direction,
                     std::string_view bytes) {
    const char* word = WireWord(direction);
    // A chunk of 40 bytes gives two lines, of 32 and 8 bytes, each with the full stamp and word.
    for (std::size_t at = 0; at < bytes.size(); at += kWireBytesPerLine) {
        const std::size_t end = std::min(bytes.size(), at + kWireBytesPerLine);
        out.append(stamp);
        out.push_back(' ');
        out.append(word);
        out.push_back(' ');
        AppendHexBytes(out, bytes.substr(at, end - at));
        out.append("\r\n");
    }
}

void AppendWireEvent(std::string& out, std::string_view stamp, std::string_view word,
                     std::string_view text) {
    out.append(stamp);
    out.push_back(' ');
    out.append(word);
    if (!text.empty()) {
        out.push_back(' ');
    }
    // One event, one line: a line break inside the text would look like a line of its own.
    for (const char c : text) {
        out.push_back(c == '\r' || c == '\n' ? ' ' : c);
    }
    out.append("\r\n");
}

std::optional<WireLine> ParseWireLine(std::string_view line) {
    // The shortest line taken is a stamp, a blank and one more character. The size test has to
    // come first, as the index after it relies on it.
    if (line.size() < kLogStampLength + 2 || line[kLogStampLength] != ' ' ||
        !ParseLogStamp(line.substr(0, kLogStampLength))) {
        return std::nullopt;
    }
    WireLine parsed;
    parsed.stamp = std::string(line.substr(0, kLogStampLength));
    const std::string_view rest = line.substr(kLogStampLength + 1);
    const std::size_t blank = rest.find(' ');
    parsed.word = std::string(rest.substr(0, blank));
    // A second blank right after the stamp leaves the word empty.
    if (parsed.word.empty()) {
        return std::nullopt;
    }
    const std::string_view body =
        blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    if (!isChunkWord(parsed.word)) {
        parsed.bytes = std::string(body);
        return parsed;
    }
    // " HH" per byte after the word.
    if (blank == std::string_view::npos || (body.size() + 1) % 3 != 0) {
        // n bytes take 3n - 1 characters: "41 42" has 5, and 5 + 1 divides by 3. An empty body
        // fails the same test, so a chunk line holds at least one byte.
        return std::nullopt;
    }
    for (std::size_t at = 0; at + 1 < body.size(); at += 3) {
        const int high = hexValue(body[at]);
        const int low = hexValue(body[at + 1]);
        if (high < 0 || low < 0 || (at + 2 < body.size() && body[at + 2] != ' ')) {
            return std::nullopt;
        }
        parsed.bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return parsed;
}

// The port and the link hold plain pointers to this object, so both must still exist here unless
// detach() came earlier.
WireTrace::~WireTrace() {
    detach();
}

void WireTrace::attach(SerialComponent& port, LinkContext& link) {
    // Lets go of an earlier pair first, so attaching twice to the same port does not register the
    // trace twice.
    detach();
    port_ = &port;
    link_ = &link;
    port.addObserver(this);
    link.listeners.push_back(this);
}

// Clearing each pointer makes a second call do nothing.
void WireTrace::detach() {
    if (port_ != nullptr) {
        port_->removeObserver(this);
        port_ = nullptr;
    }
    if (link_ != nullptr) {
        auto& listeners = link_->listeners;
        listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
        link_ = nullptr;
    }
}

void WireTrace::chunk(WireDirection direction, std::string_view bytes) {
    if (output_ == nullptr || bytes.empty()) {
        return;
    }
    line_.clear();
    AppendWireLines(line_, clock_.stamp(), direction, bytes);
    // The output gets a view of line_, which the next event overwrites, so it has to copy what it
    // wants to keep.
    output_->traced(line_);
}

void WireTrace::event(std::string_view word, std::string_view text) {
    if (output_ == nullptr) {
        return;
    }
    line_.clear();
    AppendWireEvent(line_, clock_.stamp(), word, text);
    output_->traced(line_);
}

void WireTrace::portOpenChanged(bool open) {
    event(open ? "OPEN" : "CLOSE", port_ != nullptr ? port_->portName() : std::string());
}

void WireTrace::bytesWritten(std::string_view bytes) {
    chunk(WireDirection::Tx, bytes);
}

void WireTrace::bytesRead(std::string_view bytes) {
    if (output_ == nullptr || bytes.empty()) {
        return;
    }
    // Each run at the time it reached the program, not when a pass came round to read it;
    // a line never goes before the one above it.
    line_.clear();
    std::size_t at = 0;
    if (port_ != nullptr) {
        for (const ByteArrival& run : port_->lastInputArrivals()) {
            // A run is cut to what is left of the chunk, so `at` cannot pass its end.
            const std::size_t count = std::min(run.bytes, bytes.size() - at);
            AppendWireLines(line_, clock_.stampBefore(run.secondsBefore), WireDirection::Rx,
                            bytes.substr(at, count));
            at += count;
        }
    }
    // Bytes that the runs did not cover get the present time: 10 bytes with runs of 4 and 3 leave
    // 3 for this line. With nothing left it adds no line.
    AppendWireLines(line_, clock_.stamp(), WireDirection::Rx, bytes.substr(at));
    output_->traced(line_);
}

void WireTrace::portLost(const std::string& line) {
    event("LOST", line);
}

void WireTrace::itemTaken(const RxItem& item, double) {
    if (item.kind == RxItemKind::Dropped) {
        chunk(WireDirection::Drop, item.bytes);
    }
}

void WireTrace::junkDropped(const std::string& bytes, double) {
    chunk(WireDirection::Drop, bytes);
}

} // namespace kestrova
