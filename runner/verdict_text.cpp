/*
 * Puts received frames and lines into the text that patterns are matched against, and explains
 * near misses. FrameGotText and LineGotText chain the steps: strip the LRC or line end, convert
 * with MatchText, escape with AsPattern, cap the length, then add the bytes in hex. The two hint
 * functions try the failed pattern again on slightly longer or shorter text to find where it went
 * wrong. No state is kept between calls.
 */
#include "runner/verdict_text.h"

#include <algorithm>
#include <cstdio>

#include "framing/control_chars.h"
#include "framing/display.h"
#include "runner/script.h"

namespace kestrova {

namespace {

// A longer frame is shown cut (a pattern would not be pasted from it anyway).
constexpr std::size_t kShownLimit = 2000;

std::string capped(std::string text) {
    if (text.size() > kShownLimit) {
        text.resize(kShownLimit);
        text += "...";
    }
    return text;
}

std::string_view withoutLineEnd(std::string_view line) {
    // Takes off every trailing CR and LF, so "OK\r\n\n" becomes "OK".
    while (!line.empty() && (line.back() == LF || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

std::string hexByte(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
    return text;
}

} // namespace

std::string FrameMatchText(std::string_view frame) {
    return MatchText(frame.substr(0, frame.empty() ? 0 : frame.size() - 1));
}

std::string LineMatchText(std::string_view line) {
    return MatchText(withoutLineEnd(line));
}

std::string LrcVerdictText(std::string_view frame) {
    if (frame.size() < 2) {
        return "no LRC";
    }
    // XOR of the bytes after the start character, up to and including the end character: for 02 37
    // 32 30 03 36 it runs 37, 05, 35, 36, which equals the last byte.
    unsigned char want = 0;
    for (std::size_t i = 1; i + 1 < frame.size(); ++i) {
        want ^= static_cast<unsigned char>(frame[i]);
    }
    const auto got = static_cast<unsigned char>(frame.back());
    return got == want ? "LRC ok" : "LRC wrong: " + hexByte(got) + ", want " + hexByte(want);
}

std::string HexText(std::string_view bytes, std::size_t limit) {
    const std::size_t shown = std::min(bytes.size(), limit);
    std::string out;
    AppendHexBytes(out, bytes.substr(0, shown));
    if (shown < bytes.size()) {
        out += " ...";
    }
    return out;
}

std::string AsPattern(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A plain < passes unescaped, as it opens a name like <STX>; the mark for a < that was
        // sent becomes \<.
        if (c == kSentLessThan) {
            out += "\\<";
            continue;
        }
        if (c == '\\' || c == '*' || c == '?') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string FrameGotText(std::string_view frame) {
    return capped(AsPattern(FrameMatchText(frame))) + " (" + LrcVerdictText(frame) + ") [" +
           HexText(frame) + "]";
}

std::string LineGotText(std::string_view line) {
    return capped(AsPattern(LineMatchText(line))) + " [" + HexText(line) + "]";
}

std::string FramePatternHint(std::string_view pattern, std::string_view frame) {
    if (frame.size() < 2) {
        return {};
    }
    const std::string shown = FrameMatchText(frame);
    if (MatchesPattern(pattern, shown)) {
        return {};
    }
    // For 02 37 32 30 03 36 the LRC is the character 6, so the pattern <STX>720<ETX>6 fails on the
    // frame's text but matches here.
    const std::string lrc = MatchText(frame.substr(frame.size() - 1));
    if (MatchesPattern(pattern, shown + lrc)) {
        return "the pattern holds the frame's LRC \"" + ReadableMatchText(lrc) +
               "\": frames are matched without it, leave it out";
    }
    const std::string end = PrintableForm(frame.substr(frame.size() - 2, 1));
    // Drops the end character and the LRC: on the same frame, <STX>720 matches.
    if (MatchesPattern(pattern, MatchText(frame.substr(0, frame.size() - 2)))) {
        return "the pattern leaves out the end character " + end +
               ": frames are matched with it, add it or end the pattern with *";
    }
    return {};
}

std::string LinePatternHint(std::string_view pattern, std::string_view line) {
    const std::string shown = LineMatchText(line);
    if (MatchesPattern(pattern, shown)) {
        return {};
    }
    // The real line end is already gone from shown, so each spelling is tried in turn.
    for (const char* end : {"<LF>", "<CR><LF>", "<CR>"}) {
        if (MatchesPattern(pattern, shown + end)) {
            return "the pattern holds the line end " + std::string(end) +
                   ": lines are matched without it, leave it out";
        }
    }
    return {};
}

} // namespace kestrova
