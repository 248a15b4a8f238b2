#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "verdict/unit_identity.h"

// Which unit was tested: a script captures part of an answer under a name (the firmware
// revision, the key serial number), and the captured values are the unit's identity in the
// run's lines, its report and the results store. Plain C++.
//
//   ;@capture NAME response PATTERN   part of the next response frame (shown form, no LRC)
//   ;@capture NAME decoded PATTERN    part of the decoder's explanation of a response
//   ;@capture NAME line PATTERN       part of an answer line (line dialect)
//
// PATTERN is an expectation pattern ("*", "?", "\") with one pair of braces around the part
// to keep: "<STX>44{*}<ETX>". Braces are plain characters in other patterns; here "\{" and
// "\}" stand for plain ones.
namespace kestrova {

enum class CaptureSource { Response, Decoded, Line };

struct CaptureRule {
    std::string name;
    CaptureSource source = CaptureSource::Response;
    std::string pattern; // as written, braces included
};

// A name a value of the identity may go under: letters, digits, '_', '-' or '.', up to 64.
bool IsIdentityName(std::string_view name);

// Reads what follows ";@capture". `udv`: the script is in the line dialect there. On error
// nothing is returned and `error` says what is wrong.
std::optional<CaptureRule> ParseCaptureDirective(std::string_view rest, bool udv,
                                                 std::string& error);

// The braced part of `text` when the whole of `text` matches `pattern`; the leftmost match,
// the braced part as long as it can be.
std::optional<std::string> CapturePart(std::string_view pattern, std::string_view text);

// A pattern that reads a number (";@measure"): an expectation pattern with one placeholder,
// "{#}" for a decimal number (a sign, digits, a point: "-12", "3.30", ".5") or "{#x}" for
// hexadecimal digits; "\{" and "\}" are plain braces, and no other brace may stand in it.
// Why `pattern` cannot read a number; empty when it can.
std::string numberPatternProblem(std::string_view pattern);
// The placeholder is "{#x}".
bool numberPatternIsHex(std::string_view pattern);
// The number's text when the whole of `text` (a match text) matches `pattern`: the leftmost
// number, as long as it can be; nothing when the text holds none there.
std::optional<std::string> numberPart(std::string_view pattern, std::string_view text);

// Tries every rule not yet taken into `into` against one answer: `shown` is the frame or line
// as shown, `decoded` gives the decoder's explanation when a rule asks for it.
void ApplyCaptures(const std::vector<CaptureRule>& rules, bool line, std::string_view shown,
                   const std::function<std::string()>& decoded, std::vector<Captured>& into);

// The first rule that took nothing, or null.
const CaptureRule* MissingCapture(const std::vector<CaptureRule>& rules,
                                  const std::vector<Captured>& taken);

// The run's line for a captured value: "captured firmware=KT-PP 01.02.03".
std::string CapturedLine(const Captured& value);

} // namespace kestrova
