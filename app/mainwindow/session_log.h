#pragma once

#include "record/log_clock.h"
#include "record/log_writer.h"
#include "record/pane_log_lines.h"
#include "record/record_header.h"
#include "record/session_log_files.h"
#include "app/mainwindow/terminal_pane.h"
#include "record/wire_trace.h"
#include "link/link_seams.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace kestrova {

// The record of a session: the session log (every piece the terminal pane gets, each line
// stamped with the local time, see PaneLogLines) and beside it the wire trace (every byte
// written to and read from the port, see WireTrace), in two files: "x.log" and
// "x.wire.log".
//
// Nothing here waits for a disk: the text is handed to a LogWriter, which writes it from
// its own thread within 100 ms, and everything at stop() and at the end. When a file cannot
// be written the record stops; the pane gets one line and the operator one message naming
// the file and the reason, at the first moment no receive pass is running; the program
// and the pane go on, and the file keeps what reached it.
//
// Each file starts with its header (see RecordHeader). A file deleted or moved away while
// recording is made anew at its path within a second or so, starting with a line that says
// so and the header again; the pane gets one line about it.
class SessionLog : public QObject,
                   public TerminalWatcher,
                   private WireTraceOutput,
                   private SerialObserver {
    Q_OBJECT

public:
    SessionLog(TerminalPane& pane, MessagePrompts& prompts, LogClock::Source clock = {},
               FlushPolicy policy = {});
    ~SessionLog() override;
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    // Traces this port and the link's receive rules from now on.
    void watchLink(SerialComponent& port, LinkContext& link);
    // While `busy` says so, a failure waits to be reported (the window holds reports while
    // a receive pass runs, so a message box cannot stretch the pass).
    void setReportGate(std::function<bool()> busy) { busy_ = std::move(busy); }
    // What the files' headers say, asked when a file starts (empty: a header of empty values).
    void setHeaderSource(std::function<RecordHeader()> source) {
        headerSource_ = std::move(source);
    }

    // Records to the target from now on (a running record ends first): a folder gets a new
    // dated file, a file is appended to. The files are opened by the writer; one that cannot
    // be opened is reported like any other failure.
    void start(const SessionLogTarget& target);
    void stop();
    bool active() const { return writer_ != nullptr; }
    const std::string& logPath() const { return logPath_; }
    const std::string& wirePath() const { return wirePath_; }

    // Returns once everything recorded so far is on disk (or writing failed), then reports
    // a failure if the gate allows.
    void flush();
    // Reports a failed writer once (see above). Runs from a timer while recording.
    void checkWriter();

    // TerminalWatcher
    void appended(std::string_view piece) override;
    void replaced(std::string_view text) override;
    void cleared() override;

signals:
    void activeChanged(bool active);

private:
    void traced(std::string_view text) override;
    void portOpenChanged(bool open) override;
    void writeLog();
    void endRecord(bool traceStop);
    // Sets the headers a file made anew starts with; appends them now when `write` is set.
    void putHeaders(bool write);
    void tellRenewed();

    TerminalPane& pane_;
    MessagePrompts& prompts_;
    LogClock clock_;
    FlushPolicy policy_;
    PaneLogLines lines_;
    WireTrace trace_;
    SerialComponent* port_ = nullptr;
    std::unique_ptr<LogWriter> writer_;
    std::string logPath_;
    std::string wirePath_;
    std::string text_; // reused for each piece's log text
    std::function<bool()> busy_;
    std::function<RecordHeader()> headerSource_;
    QTimer checkTimer_;
};

// The texts of a failure report.
std::string SessionLogStoppedLine(const LogFailure& failure);
std::string SessionLogFailureMessage(const LogFailure& failure);
// The pane's line when files of the record were deleted or moved and made anew.
std::string SessionLogRenewedLine(const std::vector<std::string>& paths);

} // namespace kestrova
