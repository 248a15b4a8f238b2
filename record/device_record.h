#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "record/log_clock.h"
#include "record/log_writer.h"
#include "record/pane_log_lines.h"
#include "record/record_header.h"
#include "record/wire_trace.h"
#include "link/serial_component.h"

// What one device's run leaves to read afterwards, in the window's formats: the session log
// (every line the run prints, behind the local time) and beside it the wire trace (every byte
// written to and read from the port, the bytes the receive rules discarded, the port's
// opening, closing and loss). For the report it also keeps the trace of the step under way,
// so a failed step can carry the bytes that made it fail. Files are written by a thread of
// their own; the run never waits for a disk.
namespace kestrova {

class DeviceRecord : public SerialObserver {
public:
    // The port is named in the trace as the user gave it (`portLabel`), never by the
    // component's name for it (`componentName`, leading to `device`). `keepStepTrace`:
    // collect each step's trace for the report.
    struct PortNames {
        std::string label;
        std::string componentName;
        std::string device;
    };
    DeviceRecord(PortNames names, bool keepStepTrace, LogClock::Source clock = {});
    ~DeviceRecord() override;
    DeviceRecord(const DeviceRecord&) = delete;
    DeviceRecord& operator=(const DeviceRecord&) = delete;

    // Appends the session log to `logPath` and the wire trace beside it (WireTracePathFor),
    // each starting with the header, as the window's record does, so runs appended to one
    // file are told apart.
    void startFiles(const std::string& logPath, const RecordHeader& header);
    const std::string& logPath() const { return logPath_; }
    const std::string& wirePath() const { return wirePath_; }

    // One line of the run's output (without its line end).
    void logLine(std::string_view line);
    // Bytes the receive rules discarded.
    void dropped(std::string_view bytes);
    // A step begins: its trace starts here.
    void stepStarted();
    // The trace since the last step began (at most kStepTraceLimit bytes of it, and how much
    // more there was).
    std::string stepTrace() const;
    // Writes the end of the record and closes the files.
    void finish();
    // Why the files could not be written, once they could not.
    std::optional<LogFailure> failure() const;

    // How many bytes written the port still holds (not yet gone to the device). Unset: every
    // byte written counts as gone at once.
    void setPendingWrites(std::function<int()> count) { pendingWrites_ = std::move(count); }
    // Traces as sent the bytes written that have left the port by now.
    void settleWrites();
    // The port is about to close (or went): what it still holds never reaches the device.
    // The bytes that left are traced; the rest is said in one UNSENT line.
    void writesDiscarded();

    void portOpenChanged(bool open) override;
    void bytesWritten(std::string_view bytes) override;
    void bytesRead(std::string_view bytes) override;
    void portLost(const std::string& line) override;

    static constexpr std::size_t kStepTraceLimit = 64 * 1024;

private:
    void traceChunk(WireDirection direction, std::string_view bytes);
    void traceEvent(std::string_view word, std::string_view text);
    void traced();
    // One UNSENT line for the bytes written not known to have gone, `what` saying why.
    void unsentSaid(std::string_view what);

    PortNames names_;
    bool keepStepTrace_;
    LogClock clock_;
    std::unique_ptr<LogWriter> writer_;
    PaneLogLines lines_;
    std::string logPath_;
    std::string wirePath_;
    std::string text_; // reused for each piece
    std::string step_;
    std::function<int()> pendingWrites_;
    std::string unsent_; // written, not yet known to have gone
    std::size_t stepOmitted_ = 0;
    std::optional<LogFailure> failure_;
    bool finished_ = false;
};

} // namespace kestrova
