#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

// The acknowledge protocol's receive rules, with no clock, no port and no window: bytes go in
// with the time they arrived, items come out one at a time from the front of the buffer,
// each frame with the reply (ACK or NAK) to write back. The window's receive handler and the
// unattended runner both take their items here, so they agree by construction; the timing
// (passes, sleeps, waits) stays with them.
namespace kestrova {

enum class RxItemKind {
    Ack,     // the device took our frame
    Eot,     // end of transmission
    Nak,     // the device refused our frame
    Frame,   // a complete STX/ETX or SI/SO frame with its LRC
    Line,    // a UDV answer line (line dialect)
    Dropped, // an unfinished frame given up (see DropCause)
};

enum class DropCause {
    CutFrame,   // a start character (STX or SI) came before its end character
    StaleFrame, // no new byte for kPartialFrameTimeoutSeconds
};

struct RxItem {
    RxItemKind kind = RxItemKind::Ack;
    // Frame: start character through LRC. Line: the buffer taken as one response.
    // Dropped: the bytes given up. Ack/Eot/Nak: the one character.
    std::string bytes;
    // Frame: the receive buffer as it stood when the frame was taken (the frame and whatever
    // arrived behind it, at most kShownTailBytes of that); the window's frame line and the
    // decoder see this.
    std::string buffered;
    bool lrcValid = false; // Frame
    char reply = 0;        // Frame: ACK or NAK, to write before anything is shown; else 0
    DropCause cause = DropCause::CutFrame; // Dropped
    // When the item's last byte arrived (the time received() was given with it), so an
    // answer's time is the device's, not the moment a pass came round to take it.
    double arrivedAt = 0.0;
};

// What one take found.
struct RxTake {
    std::optional<RxItem> item;
    // Bytes in front of the item (or of an unfinished frame, or all of a buffer without any
    // item start) that no rule takes; they are discarded and never shown.
    std::string junk;
};

// An unfinished frame at the front that gets no new byte for this long is dropped, so a
// stray start character or a frame cut by an unplug cannot hold reception forever.
inline constexpr double kPartialFrameTimeoutSeconds = 1.0;
// A UDV line that has not reached its line feed is taken as it stands after this long
// without a new byte.
inline constexpr double kUdvLineGraceSeconds = 1.0;
// A frame line shows at most this many bytes of what waits behind the frame. Normal traffic
// never has that much behind a frame; a flood would otherwise put the whole flood on every
// line.
inline constexpr std::size_t kShownTailBytes = 512;

class ReceiveEngine {
public:
    // Works on `buffer` (the window keeps it as its receive buffer); it must outlive the
    // engine.
    explicit ReceiveEngine(std::string& buffer) : buffer_(buffer) {}

    // Bytes that arrived at `at` (seconds on any monotonic clock; a time before the last one
    // given counts as that one).
    void received(std::string_view bytes, double at);

    // Framed mode: drops any junk at the front, then takes at most one item: ACK, EOT, NAK,
    // a complete frame, or an unfinished frame given up. None while a frame is still
    // coming.
    RxTake takeFramed(double now);

    // Line dialect: the whole buffer as one response once it ends with LF, or once
    // kUdvLineGraceSeconds have passed since its last byte. None while the line is coming.
    RxTake takeLine(double now);

    // Forgets everything (the port was closed, lost or opened).
    void clear();

    bool empty() const { return buffer_.empty(); }
    std::size_t size() const { return buffer_.size(); }
    const std::string& buffer() const { return buffer_; }
    // When the last byte arrived (or the engine was cleared).
    double lastByteAt() const { return lastByteAt_; }

private:
    // Takes the first n bytes out, with the time the last of them arrived.
    std::string takeFront(std::size_t n, double& arrivedAt);

    // The buffer's bytes in runs of one arrival time each, front first.
    struct Arrival {
        std::size_t bytes;
        double at;
    };

    std::string& buffer_;
    std::deque<Arrival> arrivals_;
    std::size_t arrivalBytes_ = 0; // the runs' total: the buffer's size unless changed elsewhere
    double lastByteAt_ = 0.0;
};

// True when the exclusive-or of all bytes of body is 0 (body: everything after the start
// character up to and including the LRC).
bool Valid_Response(std::string_view body);

// The pane's texts for an item, without line ends; shared by every face that shows items.
// Frame: "Rcvd <--  " + the buffered bytes in display mode 0 + " (ACK sent)" or " (NAK sent)".
std::string FrameLineText(const RxItem& frame);
// Frame with a good LRC: what the decoder says of it (empty when it has nothing to say).
std::string DecodedLineText(const RxItem& frame);
// Dropped: one line saying how many bytes were given up and why.
std::string DroppedLineText(const RxItem& dropped);

} // namespace kestrova
