/*
 * Builds the "# " lines that open a record file and recognises such lines by that mark alone.
 * Values are flattened on their way in, while labels and line ends are appended as they stand, so
 * each call to appendLine yields exactly one line.
 */
#include "record/record_header.h"

namespace kestrova {

namespace {

constexpr std::string_view kMark = "# ";

// One value, one line: a line break inside it would read as a line of its own.
void appendFlat(std::string& out, std::string_view text) {
    // Each break character becomes one blank, so a CR LF inside a value leaves two and the length
    // stays the same.
    for (const char c : text) {
        out.push_back(c == '\r' || c == '\n' ? ' ' : c);
    }
}

void appendLine(std::string& out, std::string_view label, std::string_view value) {
    out.append(kMark);
    out.append(label);
    appendFlat(out, value);
    out.append("\r\n");
}

} // namespace

void AppendRecordHeader(std::string& out, RecordFileKind kind, const RecordHeader& header) {
    out.append(kMark);
    appendFlat(out, header.program.empty() ? std::string_view("Kestrova Tester") : header.program);
    out.append(kind == RecordFileKind::SessionLog ? " session log\r\n" : " wire trace\r\n");
    std::string port = header.port;
    if (!header.portPath.empty()) {
        port += " (" + header.portPath + ")";
    }
    appendLine(out, "Port: ", port);
    appendLine(out, "Line settings: ", header.lineSettings);
    appendLine(out, "Settings file: ",
               header.settingsFile.empty() ? std::string_view("(none)") : header.settingsFile);
}

void AppendFileGoneLine(std::string& out, std::string_view path, std::string_view noticed) {
    out.append(kMark);
    appendFlat(out, path);
    out.append(" was deleted or moved while recording (noticed ");
    appendFlat(out, noticed);
    out.append("); this new file goes on from there\r\n");
}

bool IsRecordHeaderLine(std::string_view line) {
    // substr stops at the end of a shorter line, so an empty line or a lone "#" compares unequal
    // and gives false.
    return line.substr(0, kMark.size()) == kMark;
}

} // namespace kestrova
