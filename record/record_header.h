#pragma once

#include <string>
#include <string_view>

// The lines a session log and a wire trace start with: what wrote them, over which port and
// line settings, and with which settings file. They are comment lines ("# " in front, CR LF
// at the end, no time stamp), so a reader of the stamped lines can pass over them:
//   # Kestrova Tester 01.02.03 session log
//   # Port: COM41 (/tmp/pinpad)
//   # Line settings: 9600,e,7,1
//   # Settings file: /home/op/Kestrova Tester.INI
// A file made anew because the old one went away while recording starts with one more:
//   # /home/op/logs/rig.log was deleted or moved while recording (noticed 2026-12-16
//     14:05:00.456); this new file goes on from there
// (on one line).
namespace kestrova {

// Plain values, so the window and the headless runner give the same header.
struct RecordHeader {
    std::string program;      // "Kestrova Tester 01.02.03"
    std::string port;         // "COM41"
    std::string portPath;     // what the port leads to ("/tmp/pinpad"); empty: not known
    std::string lineSettings; // "9600,e,7,1"
    std::string settingsFile; // empty: none
};

enum class RecordFileKind { SessionLog, WireTrace };

// Appends the header lines for a file of that kind.
void AppendRecordHeader(std::string& out, RecordFileKind kind, const RecordHeader& header);
// Appends the line a file made anew starts with; `noticed` is the stamp of the moment the old
// file was found gone.
void AppendFileGoneLine(std::string& out, std::string_view path, std::string_view noticed);

// True for a line (with or without its line end) that is one of the above.
bool IsRecordHeaderLine(std::string_view line);

} // namespace kestrova
