/*
 * Turns what happens on one device's port into two files and an in-memory trace of the current
 * step. Wire traffic and events pass through traceChunk or traceEvent, which build a stamped piece
 * in the shared buffer text_, and then through traced, which hands it to the writer and to the
 * step's trace. Written bytes wait in unsent_ until settleWrites finds that the port has let them
 * go. finish settles what is left, ends the trace and closes the files.
 */
#include "record/device_record.h"

#include "record/session_log_files.h"
#include "link/port_text.h"

#include <algorithm>

namespace kestrova {

namespace {

// Indices into the path list that startFiles gives to LogWriter; the order there must match.
constexpr std::size_t kLogFile = 0;
constexpr std::size_t kWireFile = 1;

} // namespace

DeviceRecord::DeviceRecord(PortNames names, bool keepStepTrace, LogClock::Source clock)
    : names_(std::move(names)), keepStepTrace_(keepStepTrace), clock_(std::move(clock)) {}

DeviceRecord::~DeviceRecord() {
    finish();
}

void DeviceRecord::startFiles(const std::string& logPath, const RecordHeader& header) {
    logPath_ = logPath;
    wirePath_ = WireTracePathFor(logPath);
    writer_ = std::make_unique<LogWriter>(std::vector<std::string>{logPath_, wirePath_});
    for (const auto& [file, kind] :
         {std::pair{kLogFile, RecordFileKind::SessionLog}, {kWireFile, RecordFileKind::WireTrace}}) {
        std::string text;
        AppendRecordHeader(text, kind, header);
        writer_->append(file, text);
        writer_->setRenewalText(file, std::move(text)); // a file made anew starts with it too
    }
    traceEvent("START", names_.label);
}

void DeviceRecord::logLine(std::string_view line) {
    // Without files, before startFiles or after finish, the line is dropped.
    if (!writer_) {
        return;
    }
    text_.clear();
    lines_.appended(std::string(line) + "\r\n", clock_.stamp(), text_);
    writer_->append(kLogFile, text_);
}

void DeviceRecord::dropped(std::string_view bytes) {
    traceChunk(WireDirection::Drop, bytes);
}

void DeviceRecord::stepStarted() {
    step_.clear();
    stepOmitted_ = 0;
}

std::string DeviceRecord::stepTrace() const {
    if (stepOmitted_ == 0) {
        return step_;
    }
    return step_ + "(" + std::to_string(stepOmitted_) + " more bytes of trace not kept)\r\n";
}

void DeviceRecord::finish() {
    // Lets the destructor call this again after an explicit finish.
    if (finished_) {
        return;
    }
    // Must come before finished_ is set, since from then on traceChunk and traceEvent refuse
    // everything but STOP.
    writesDiscarded();
    finished_ = true;
    traceEvent("STOP", "");
    if (writer_) {
        writer_->flush();
        // Kept so that failure() can still answer once the writer is gone.
        failure_ = writer_->failure();
    }
    writer_.reset(); // closes the files
}

std::optional<LogFailure> DeviceRecord::failure() const {
    return writer_ ? writer_->failure() : failure_;
}

void DeviceRecord::portOpenChanged(bool open) {
    if (!open) {
        // Closed by someone who did not settle them first: the port's count is gone with it.
        unsentSaid("bytes written were still held by the port when it closed");
    }
    traceEvent(open ? "OPEN" : "CLOSE", names_.label);
}

void DeviceRecord::bytesWritten(std::string_view bytes) {
    unsent_.append(bytes);
    settleWrites();
}

void DeviceRecord::bytesRead(std::string_view bytes) {
    settleWrites(); // what went out went before its answer came
    traceChunk(WireDirection::Rx, bytes);
}

void DeviceRecord::settleWrites() {
    if (unsent_.empty()) {
        return;
    }
    std::size_t held = 0;
    if (pendingWrites_) {
        held = static_cast<std::size_t>(std::max(0, pendingWrites_()));
    }
    // The port's count covers only what was written here; anything more is not ours to say.
    held = std::min(held, unsent_.size());
    // Bytes leave in the order written, so the front of unsent_ has gone: with 10 waiting and 4
    // still held, the first 6 are traced and the last 4 stay.
    const std::size_t gone = unsent_.size() - held;
    traceChunk(WireDirection::Tx, std::string_view(unsent_).substr(0, gone));
    unsent_.erase(0, gone);
}

void DeviceRecord::writesDiscarded() {
    settleWrites();
    unsentSaid("bytes written were never taken by the device");
}

void DeviceRecord::unsentSaid(std::string_view what) {
    if (unsent_.empty()) {
        return;
    }
    const std::size_t count = unsent_.size();
    unsent_.clear();
    traceEvent("UNSENT", std::to_string(count) + " " + std::string(what));
}

void DeviceRecord::portLost(const std::string& line) {
    // The port is gone with whatever it held; nothing says those bytes left.
    unsentSaid("bytes written were held by the port when it went");
    traceEvent("LOST",
               PortTextAsGiven(line, names_.componentName, names_.device, names_.label));
}

void DeviceRecord::traceChunk(WireDirection direction, std::string_view bytes) {
    if (bytes.empty() || finished_) {
        return;
    }
    text_.clear();
    AppendWireLines(text_, clock_.stamp(), direction, bytes);
    traced();
}

void DeviceRecord::traceEvent(std::string_view word, std::string_view text) {
    if (finished_ && word != "STOP") {
        return;
    }
    text_.clear();
    AppendWireEvent(text_, clock_.stamp(), word, text);
    traced();
}

// Works without a writer too, so the step's trace is collected even when no files were started.
void DeviceRecord::traced() {
    if (writer_) {
        writer_->append(kWireFile, text_);
    }
    if (!keepStepTrace_) {
        return;
    }
    // A piece is kept whole or only counted. With 65,530 bytes kept, a piece of 6 still fits the
    // limit of 65,536 and one of 7 is left out.
    if (step_.size() + text_.size() <= kStepTraceLimit) {
        step_ += text_;
    } else {
        stepOmitted_ += text_.size();
    }
}

} // namespace kestrova
