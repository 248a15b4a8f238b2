#pragma once

#include "record/log_clock.h"
#include "link/link_context.h"
#include "link/serial_component.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The wire trace: every byte the program writes to the port and every chunk it reads, with
// the time and the bytes in hex, so an exchange can be read byte for byte, the ACKs the
// program sends and the bytes the receive rules throw away included.
//
// One line per event, CR LF ended:
//   2026-12-16 14:03:07.123 TX 02 34 34 03 03     bytes written to the port
//   2026-12-16 14:03:07.180 RX 06                 a chunk read from the port, at the time
//                                                 it reached the program (never before the
//                                                 line above)
//   2026-12-16 14:03:07.400 DROP 41 42            bytes of the reads above that the receive
//                                                 rules discarded (junk, a frame given up)
//   2026-12-16 14:03:05.002 OPEN COM41            the port was opened; CLOSE COM41 likewise
//   2026-12-16 14:09:44.918 LOST Port COM41 lost (device hung up)
//   2026-12-16 14:09:44.918 UNSENT 50408 bytes written were never taken by the device
//                                                 (a device's run: TX lines are the bytes
//                                                 that left the port, this what never did)
// A chunk longer than kWireBytesPerLine continues on further lines with the same time and
// word, so joining the hex of all RX lines gives exactly the bytes received.
namespace kestrova {

inline constexpr std::size_t kWireBytesPerLine = 32;

enum class WireDirection { Tx, Rx, Drop };

const char* WireWord(WireDirection direction);

// Appends the lines for one chunk to `out` (nothing for an empty chunk).
void AppendWireLines(std::string& out, std::string_view stamp, WireDirection direction,
                     std::string_view bytes);
// Appends one event line: stamp, word, and a blank and the text when there is one.
void AppendWireEvent(std::string& out, std::string_view stamp, std::string_view word,
                     std::string_view text);

// One trace line read back (for tests and anyone checking a trace).
struct WireLine {
    std::string stamp;
    std::string word;
    std::string bytes; // TX, RX, DROP: the bytes; other words: the text
};
// Nothing when `line` (without its line end) is not a trace line.
std::optional<WireLine> ParseWireLine(std::string_view line);

// Where the trace's text goes; the session log writes it to its file.
class WireTraceOutput {
public:
    virtual ~WireTraceOutput() = default;
    virtual void traced(std::string_view text) = 0;
};

// Watches a serial component and the link's receive rules and writes their events to an
// output. With no output set it does nothing, cheaply.
class WireTrace : public SerialObserver, public LinkListener {
public:
    explicit WireTrace(LogClock& clock) : clock_(clock) {}
    ~WireTrace() override;
    WireTrace(const WireTrace&) = delete;
    WireTrace& operator=(const WireTrace&) = delete;

    // Watches `port` and `link` until detach() or the end of the trace.
    void attach(SerialComponent& port, LinkContext& link);
    void detach();
    void setOutput(WireTraceOutput* output) { output_ = output; }

    void portOpenChanged(bool open) override;
    void bytesWritten(std::string_view bytes) override;
    void bytesRead(std::string_view bytes) override;
    void portLost(const std::string& line) override;
    void itemTaken(const RxItem& item, double now) override;
    void junkDropped(const std::string& bytes, double now) override;

private:
    void chunk(WireDirection direction, std::string_view bytes);
    void event(std::string_view word, std::string_view text);

    LogClock& clock_;
    WireTraceOutput* output_ = nullptr;
    SerialComponent* port_ = nullptr;
    LinkContext* link_ = nullptr;
    std::string line_; // reused, so a trace line costs no allocation once warm
};

} // namespace kestrova
