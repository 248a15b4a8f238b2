#include "record/pane_log_lines.h"

namespace kestrova {

void PaneLogLines::appended(std::string_view piece, std::string_view stamp, std::string& out) {
    std::size_t at = 0;
    while (at < piece.size()) {
        if (!lineOpen_) {
            out.append(stamp);
            out.push_back(' ');
            lineOpen_ = true;
        }
        const std::size_t lineFeed = piece.find('\n', at);
        if (lineFeed == std::string_view::npos) {
            out.append(piece.substr(at));
            return;
        }
        out.append(piece.substr(at, lineFeed + 1 - at));
        lineOpen_ = false;
        at = lineFeed + 1;
    }
}

void PaneLogLines::replaced(std::string_view text, std::string_view stamp, std::string& out) {
    cleared(out);
    appended(text, stamp, out);
}

void PaneLogLines::cleared(std::string& out) {
    if (lineOpen_) {
        out.append("\r\n");
        lineOpen_ = false;
    }
}

} // namespace kestrova
