#include "record/pane_log_lines.h"

namespace kestrova {

void PaneLogLines::appended(std::string_view piece, std::string_view stamp, std::string& out) {
    std::size_t at = 0;
    while (at < piece.size()) {
        if (!lineOpen_) {
            out.append(stamp);
            lineOpen_ = true;
            bareStamp_ = true;
        }
        if (bareStamp_) {
            // A line that is only its line end gets no blank behind the stamp. A CR at the
            // end of a piece waits for the next piece to tell whether an LF follows it.
            const std::string_view rest = piece.substr(at);
            const bool cr = heldCr_ || rest.front() == '\r';
            const std::size_t lineFeedAt = heldCr_ ? 0 : (rest.front() == '\r' ? 1 : 0);
            if (lineFeedAt < rest.size() && rest[lineFeedAt] == '\n') {
                out.append(cr ? "\r\n" : "\n");
                at += lineFeedAt + 1;
                lineOpen_ = bareStamp_ = heldCr_ = false;
                continue;
            }
            if (cr && lineFeedAt == rest.size()) {
                heldCr_ = true; // a CR alone at the end of the piece
                return;
            }
            out.push_back(' ');
            if (heldCr_) {
                out.push_back('\r');
            }
            bareStamp_ = heldCr_ = false;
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
        // A CR still held becomes the CR of this line end.
        out.append("\r\n");
        lineOpen_ = bareStamp_ = heldCr_ = false;
    }
}

} // namespace kestrova
