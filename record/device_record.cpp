#include "record/device_record.h"

#include "record/session_log_files.h"
#include "link/port_text.h"

namespace kestrova {

namespace {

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
    if (finished_) {
        return;
    }
    finished_ = true;
    traceEvent("STOP", "");
    if (writer_) {
        writer_->flush();
        failure_ = writer_->failure();
    }
    writer_.reset(); // closes the files
}

std::optional<LogFailure> DeviceRecord::failure() const {
    return writer_ ? writer_->failure() : failure_;
}

void DeviceRecord::portOpenChanged(bool open) {
    traceEvent(open ? "OPEN" : "CLOSE", names_.label);
}

void DeviceRecord::bytesWritten(std::string_view bytes) {
    traceChunk(WireDirection::Tx, bytes);
}

void DeviceRecord::bytesRead(std::string_view bytes) {
    traceChunk(WireDirection::Rx, bytes);
}

void DeviceRecord::portLost(const std::string& line) {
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

void DeviceRecord::traced() {
    if (writer_) {
        writer_->append(kWireFile, text_);
    }
    if (!keepStepTrace_) {
        return;
    }
    if (step_.size() + text_.size() <= kStepTraceLimit) {
        step_ += text_;
    } else {
        stepOmitted_ += text_.size();
    }
}

} // namespace kestrova
