#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runner/match_text.h"

// What a failed step says it got, in the form a pattern is matched against, so a "got" pasted
// into ";@expect response" matches: a frame without its LRC, a line without its line end,
// every byte printable (PrintableForm). The LRC's verdict and the bytes in hex stand beside
// it. Plain functions; the run engine fills its results with them.
namespace kestrova {

// What a frame pattern is matched against: the frame (start character through LRC) without
// its LRC.
std::string FrameMatchText(std::string_view frame);
// What a line pattern is matched against: the line without its line end.
std::string LineMatchText(std::string_view line);

// "LRC ok", or "LRC wrong: 0xEE, want 0x36".
std::string LrcVerdictText(std::string_view frame);

// Upper-case hex pairs, at most `limit` bytes and " ..." when there were more.
std::string HexText(std::string_view bytes, std::size_t limit = 128);

// A match text as a pattern that matches exactly it and nothing else: "\\", "*", "?" and a "<"
// the device sent each behind a backslash, so a "got" pasted into a script matches only that
// answer.
std::string AsPattern(std::string_view text);

// "<STX>720<ETX> (LRC ok) [02 37 32 30 03 36]"
std::string FrameGotText(std::string_view frame);
// "Kestrova PIN-pad [4B 65 ... 0A]"
std::string LineGotText(std::string_view line);

// Why a frame pattern that failed nearly matched: it holds the frame's LRC, or it leaves out
// the end character. Empty when neither is so.
std::string FramePatternHint(std::string_view pattern, std::string_view frame);
// Why a line pattern that failed nearly matched: it holds the line end. Empty otherwise.
std::string LinePatternHint(std::string_view pattern, std::string_view line);

} // namespace kestrova
