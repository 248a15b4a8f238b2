/*
 * Feeds two files through one LogWriter: pane pieces pass through lines_ into the log file, and
 * the port's trace text goes into the wire file as it comes. A non-null writer_ is what marks a
 * running record, so the pane and trace callbacks do nothing while it is null. start() sets up a
 * record, and stopping, restarting, failing and destruction all end it through endRecord(). While
 * recording, a timer polls the writer for renewed files and failures, so both are reported from
 * this object's side and not from the writer's thread.
 */
#include "app/mainwindow/session_log.h"

#include <filesystem>

namespace kestrova {

namespace {

// These are positions in the path list start() gives to LogWriter, log first and wire second;
// changing one order without the other would swap the contents of the two files.
constexpr std::size_t kLogFile = 0;
constexpr std::size_t kWireFile = 1;
constexpr int kCheckIntervalMs = 100;

bool fileExists(const std::string& path) {
    // With an error_code the lookup does not throw; a path that cannot be examined counts as not
    // existing.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::u8path(path), error);
}

} // namespace

std::string SessionLogStoppedLine(const LogFailure& failure) {
    return "\r\n*** Session log stopped: " + failure.path + " could not be written (" +
           failure.reason + ") ***\r\n";
}

std::string SessionLogRenewedLine(const std::vector<std::string>& paths) {
    std::string names;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        names += (i == 0 ? "" : " and ") + paths[i];
    }
    const bool one = paths.size() == 1;
    return "\r\n*** Session log: " + names + (one ? " was" : " were") +
           " deleted or moved; logging goes on in " + (one ? "a new file" : "new files") +
           " of that name ***\r\n";
}

std::string SessionLogFailureMessage(const LogFailure& failure) {
    return "The session log could not be written to " + failure.path + ":\n" + failure.reason +
           "\n\nLogging has stopped; what was written before is kept in the file.";
}

// trace_ is built from the member clock_, as the parameter has been moved from by then; this
// relies on clock_ being declared before trace_ in the class.
SessionLog::SessionLog(TerminalPane& pane, MessagePrompts& prompts, LogClock::Source clock,
                       FlushPolicy policy)
    : pane_(pane), prompts_(prompts), clock_(std::move(clock)), policy_(policy), trace_(clock_) {
    checkTimer_.setInterval(kCheckIntervalMs);
    connect(&checkTimer_, &QTimer::timeout, this, [this] { checkWriter(); });
    pane_.setWatcher(this);
}

// The pane, the port and the trace are let go first, so none of them calls back while the last
// lines are written. No activeChanged is emitted here.
SessionLog::~SessionLog() {
    pane_.setWatcher(nullptr);
    if (port_ != nullptr) {
        port_->removeObserver(this);
    }
    trace_.detach();
    endRecord(true);
}

void SessionLog::watchLink(SerialComponent& port, LinkContext& link) {
    if (port_ != nullptr) {
        port_->removeObserver(this);
    }
    port_ = &port;
    port.addObserver(this);
    trace_.attach(port, link);
}

void SessionLog::portOpenChanged(bool open) {
    // A file made anew names the port as it is then.
    if (open && writer_ != nullptr) {
        putHeaders(false);
    }
}

void SessionLog::putHeaders(bool write) {
    // Asked once for both files, so their headers carry the same values.
    const RecordHeader header = headerSource_ ? headerSource_() : RecordHeader{};
    for (const auto& [file, kind] :
         {std::pair{kLogFile, RecordFileKind::SessionLog}, {kWireFile, RecordFileKind::WireTrace}}) {
        std::string text;
        AppendRecordHeader(text, kind, header);
        if (write) {
            writer_->append(file, text);
        }
        // Comes after the append above because the move gives the text away.
        writer_->setRenewalText(file, std::move(text));
    }
}

void SessionLog::start(const SessionLogTarget& target) {
    endRecord(true);
    // An empty path therefore works as a stop, but it emits activeChanged(false) even when nothing
    // was being recorded.
    if (target.path.empty()) {
        emit activeChanged(false);
        return;
    }
    logPath_ =
        target.folder ? SessionLogPathIn(target.path, clock_.now(), fileExists) : target.path;
    wirePath_ = WireTracePathFor(logPath_);
    writer_ = std::make_unique<LogWriter>(std::vector<std::string>{logPath_, wirePath_}, policy_);
    // Queued before the trace output is set and before the START event, so the header is the first
    // text of each file in this record.
    putHeaders(true);
    // A fresh state, so an unfinished line of the previous record cannot affect the first line of
    // this one.
    lines_ = PaneLogLines();
    trace_.setOutput(this);
    text_.clear();
    const bool open = port_ != nullptr && port_->portOpen();
    AppendWireEvent(text_, clock_.stamp(), "START", open ? port_->portName() + " open" : "");
    writer_->append(kWireFile, text_);
    checkTimer_.start();
    emit activeChanged(true);
}

void SessionLog::stop() {
    const bool was = active();
    endRecord(true);
    if (was) {
        emit activeChanged(false);
    }
}

// May be called with no record running. `traceStop` is false after a write failure, when closing
// lines could not be expected to reach the files.
void SessionLog::endRecord(bool traceStop) {
    checkTimer_.stop();
    trace_.setOutput(nullptr);
    if (writer_ == nullptr) {
        return;
    }
    if (traceStop) {
        text_.clear();
        lines_.cleared(text_); // an open last line still gets its line end
        writer_->append(kLogFile, text_);
        text_.clear();
        AppendWireEvent(text_, clock_.stamp(), "STOP", "");
        writer_->append(kWireFile, text_);
    }
    writer_.reset(); // writes what is pending and closes the files
}

void SessionLog::flush() {
    if (writer_ != nullptr) {
        writer_->flush();
    }
    checkWriter();
}

void SessionLog::checkWriter() {
    tellRenewed();
    if (writer_ == nullptr || !writer_->failed()) {
        return;
    }
    // writer_ stays set and the timer keeps running, so active() is still true and the failure is
    // looked at again on a later tick.
    if (busy_ && busy_()) {
        return; // the timer comes back
    }
    // A copy, because endRecord() destroys the writer that holds the failure.
    const LogFailure failure = writer_->failure().value_or(LogFailure{logPath_, "unknown"});
    // Ends the record before the message box opens: with the timer stopped and writer_ null,
    // events handled while the box is up cannot report the same failure again.
    endRecord(false);
    emit activeChanged(false);
    // The record has ended, so this line reaches the pane only.
    pane_.append(SessionLogStoppedLine(failure));
    prompts_.message(SessionLogFailureMessage(failure), "Log to File", PromptButtons::Ok,
                     PromptIcon::Exclamation);
}

void SessionLog::tellRenewed() {
    if (writer_ == nullptr) {
        return;
    }
    const std::vector<std::string> renewed = writer_->takeRenewed();
    if (!renewed.empty()) {
        // Through the pane, so the new log has the line too.
        pane_.append(SessionLogRenewedLine(renewed));
    }
}

void SessionLog::appended(std::string_view piece) {
    if (writer_ == nullptr) {
        return;
    }
    // text_ is scratch space shared with start() and endRecord(), so each user empties it first;
    // otherwise the previous piece would be written again.
    text_.clear();
    lines_.appended(piece, clock_.stamp(), text_);
    writeLog();
}

void SessionLog::replaced(std::string_view text) {
    if (writer_ == nullptr) {
        return;
    }
    text_.clear();
    lines_.replaced(text, clock_.stamp(), text_);
    writeLog();
}

void SessionLog::cleared() {
    if (writer_ == nullptr) {
        return;
    }
    text_.clear();
    lines_.cleared(text_);
    writeLog();
}

void SessionLog::writeLog() {
    writer_->append(kLogFile, text_);
}

void SessionLog::traced(std::string_view text) {
    if (writer_ != nullptr) {
        writer_->append(kWireFile, text);
    }
}

} // namespace kestrova
