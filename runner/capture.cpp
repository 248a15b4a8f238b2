/*
 * Takes marked parts out of a device's text by pattern. A pattern is first cut into tokens with
 * one brace pair, then a backtracking matcher fits them to the text and reports where the braced
 * part begins and ends. The capture functions keep that part as a named value of the unit, and the
 * number functions use the same two steps for measuring patterns. Patterns are kept as text and
 * tokenized anew at each use, so parsing a directive and applying it share no state.
 */
#include "runner/capture.h"

#include <algorithm>
#include <cstdio>

#include "runner/match_text.h"

namespace kestrova {

namespace {

enum class TokenKind { Literal, AnyOne, AnyRun, Open, Close, Decimal, Hex };

struct Token {
    TokenKind kind = TokenKind::Literal;
    // Holds the character of a Literal; the other kinds leave it zero.
    char c = 0;
};

// `open` and `close` are indexes into `tokens`, not into the pattern's text. The matcher uses them
// to tell a run inside the braces from one outside. They are set at the first brace of their kind,
// and tokenize lets only one pair through.
struct Tokens {
    std::vector<Token> tokens;
    std::size_t open = 0;
    std::size_t close = 0;
};

constexpr std::string_view kDecimalPlaceholder = "{#}";
constexpr std::string_view kHexPlaceholder = "{#x}";

// The pattern as tokens with exactly one brace pair; nothing when the braces are wrong. With
// `numbers`, the pair is a number's placeholder ("{#}" or "{#x}") and no other brace is plain.
std::optional<Tokens> tokenize(std::string_view pattern, std::string& error, bool numbers = false) {
    Tokens out;
    int opens = 0;
    int closes = 0;
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        const char c = pattern[k];
        // An escaped character is taken as plain text, and the extra step of `k` keeps it from
        // being read again as a wildcard or brace. A backslash at the very end has nothing to
        // escape and falls through to the last branch as a plain backslash.
        if (c == '\\' && k + 1 < pattern.size()) {
            out.tokens.push_back({TokenKind::Literal, pattern[++k]});
        } else if (c == '*') {
            out.tokens.push_back({TokenKind::AnyRun, 0});
        } else if (c == '?') {
            out.tokens.push_back({TokenKind::AnyOne, 0});
        } else if (numbers && c == '{') {
            const std::string_view at = pattern.substr(k);
            const bool hex = at.substr(0, kHexPlaceholder.size()) == kHexPlaceholder;
            if (!hex && at.substr(0, kDecimalPlaceholder.size()) != kDecimalPlaceholder) {
                error = "a brace in a measuring pattern is \\{ or begins {#} or {#x}";
                return std::nullopt;
            }
            if (++opens == 1) {
                out.open = out.tokens.size();
                // A placeholder becomes three tokens, Open, the number and Close, so the close
                // lies two behind the open. In "V={#}" they are at 2, 3 and 4.
                out.close = out.open + 2;
            }
            // The closing brace is part of the placeholder and does not reach the branch for '}',
            // so it is counted here. Without this the check of both counts at the end would refuse
            // the pattern.
            ++closes;
            out.tokens.push_back({TokenKind::Open, 0});
            out.tokens.push_back({hex ? TokenKind::Hex : TokenKind::Decimal, 0});
            out.tokens.push_back({TokenKind::Close, 0});
            // One less than the placeholder's length, since the loop adds the last step itself: 2
            // for "{#}", 3 for "{#x}".
            k += (hex ? kHexPlaceholder.size() : kDecimalPlaceholder.size()) - 1;
        } else if (numbers && c == '}') {
            error = "a brace in a measuring pattern is \\} or ends {#} or {#x}";
            return std::nullopt;
        } else if (c == '{') {
            if (++opens == 1) {
                out.open = out.tokens.size();
            }
            out.tokens.push_back({TokenKind::Open, 0});
        } else if (c == '}') {
            if (++closes == 1) {
                out.close = out.tokens.size();
            }
            out.tokens.push_back({TokenKind::Close, 0});
        } else {
            out.tokens.push_back({TokenKind::Literal, c});
        }
    }
    // Comes before the general check so that a measuring pattern with no placeholder, or with two,
    // gets a message about numbers.
    if (numbers && opens != 1) {
        error = "the pattern needs one place for the number: {#} (decimal) or {#x} "
                "(hexadecimal)";
        return std::nullopt;
    }
    // Counting alone would let "}a{" through, with one brace of each kind but the close at 0 and
    // the open at 2.
    if (opens != 1 || closes != 1 || out.close < out.open) {
        error = "the pattern needs one {...} around the part to capture (\\{ for a plain brace)";
        return std::nullopt;
    }
    return out;
}

// Backtracking over the tokens with a record of states known to fail, so no state is tried
// twice: the work is bounded by tokens times text length. Runs before the braces take as
// little as they can and runs inside as much, so the braced part starts leftmost and is
// as long as it can be; after the braces, as little again.
class Matcher {
public:
    // Keeps a reference to the tokens and a view of the text, so both must outlive the matcher.
    // The record has a column for every position including the end of the text: 7 tokens and 10
    // characters need 8 times 11, or 88 entries.
    Matcher(const Tokens& tokens, std::string_view text)
        // One row past the last token: a run at the end of the pattern asks whether the
        // rest of the text can follow nothing, and that state is recorded too.
        : t_(tokens), text_(text), failed_((tokens.tokens.size() + 1) * (text.size() + 1), false) {}

    // Must return true before begin() and end() mean anything, as a failed search can leave
    // positions from a path it gave up. For "*{KT-*}*" on "id KT-12" the first run takes 3
    // characters, the inner one takes "12", and the part is 3 to 8, "KT-12".
    bool run() { return match(0, 0); }
    std::size_t begin() const { return begin_; }
    std::size_t end() const { return end_; }

private:
    bool match(std::size_t token, std::size_t pos) {
        // The loop moves `token` and `pos` along as long as there is only one way to go. Where it
        // began is kept, since that is the state to be marked as failed.
        const std::size_t startToken = token;
        const std::size_t startPos = pos;
        while (token < t_.tokens.size()) {
            const std::size_t index = token * (text_.size() + 1) + pos;
            if (failed_[index]) {
                return false;
            }
            const Token& tok = t_.tokens[token];
            switch (tok.kind) {
            case TokenKind::Literal:
            case TokenKind::AnyOne:
                if (pos >= text_.size() ||
                    (tok.kind == TokenKind::Literal && text_[pos] != tok.c)) {
                    return fail(startToken, startPos);
                }
                ++token;
                ++pos;
                continue;
            case TokenKind::Decimal:
            case TokenKind::Hex: {
                // The longest number first, so "12.5" is never read as "12" when both fit.
                const std::vector<std::size_t> lengths =
                    numberLengths(text_.substr(pos), tok.kind == TokenKind::Hex);
                for (auto it = lengths.rbegin(); it != lengths.rend(); ++it) {
                    if (match(token + 1, pos + *it)) {
                        return true;
                    }
                }
                return fail(startToken, startPos);
            }
            case TokenKind::Open:
                // A path that fails later may have set this already. The pair occurs once in the
                // pattern, so the path that succeeds passes both braces after that and overwrites
                // what was left.
                begin_ = pos;
                ++token;
                continue;
            case TokenKind::Close:
                end_ = pos;
                ++token;
                continue;
            case TokenKind::AnyRun: {
                const std::size_t room = text_.size() - pos;
                // Decides which end the lengths are tried from. With 3 characters left, a run
                // inside the braces tries 3, 2, 1, 0 and one outside tries 0, 1, 2, 3.
                const bool greedy = token > t_.open && token < t_.close;
                for (std::size_t step = 0; step <= room; ++step) {
                    const std::size_t take = greedy ? room - step : step;
                    if (match(token + 1, pos + take)) {
                        return true;
                    }
                }
                return fail(startToken, startPos);
            }
            }
        }
        // The tokens must use up the whole text. A pattern that may start or end in the middle of
        // it needs a "*" on that side.
        if (pos == text_.size()) {
            return true;
        }
        return fail(startToken, startPos);
    }

    static bool isDigit(char c, bool hex) {
        return (c >= '0' && c <= '9') ||
               (hex && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')));
    }
    // The lengths, shortest first, at which the start of `text` is a whole number, found in
    // one pass. Hexadecimal: digits only. Decimal: a sign, digits, and a point only between
    // digits or before them (".5"), as a device writes a reading.
    static std::vector<std::size_t> numberLengths(std::string_view text, bool hex) {
        // Traced for "12.5": the digits give 1 and 2, the point adds no length of its own, and the
        // 5 gives 4. So "12." is not offered as a number, ".5" gives only 2, and a lone sign gives
        // nothing.
        std::vector<std::size_t> lengths;
        std::size_t k = 0;
        if (!hex && k < text.size() && (text[k] == '+' || text[k] == '-')) {
            ++k;
        }
        while (k < text.size() && isDigit(text[k], hex)) {
            lengths.push_back(++k);
        }
        if (!hex && k < text.size() && text[k] == '.') {
            ++k;
            while (k < text.size() && isDigit(text[k], false)) {
                lengths.push_back(++k);
            }
        }
        return lengths;
    }

    // The state this call began in fails whatever path led to it.
    bool fail(std::size_t startToken, std::size_t startPos) {
        failed_[startToken * (text_.size() + 1) + startPos] = true;
        return false;
    }

    const Tokens& t_;
    std::string_view text_;
    std::vector<bool> failed_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

} // namespace

// Shared by the ask and capture directives, so both accept the same names. Letters are the ASCII
// ones only, and the limit of 64 counts bytes.
bool IsIdentityName(std::string_view name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

namespace {

constexpr std::string_view kBlanks = " \t";

// The first word and what follows it, blanks around both dropped.
std::pair<std::string_view, std::string_view> splitWord(std::string_view text) {
    // Each search result is clamped to the size because npos must not reach remove_prefix. Text
    // that is empty or all blanks gives two empty views.
    const std::size_t start = std::min(text.find_first_not_of(kBlanks), text.size());
    text.remove_prefix(start);
    const std::size_t end = std::min(text.find_first_of(kBlanks), text.size());
    std::string_view rest = text.substr(end);
    rest.remove_prefix(std::min(rest.find_first_not_of(kBlanks), rest.size()));
    const std::size_t last = rest.find_last_not_of(kBlanks);
    return {text.substr(0, end), last == std::string_view::npos ? rest : rest.substr(0, last + 1)};
}

struct SourceName {
    std::string_view word;
    CaptureSource source;
};

constexpr SourceName kSources[] = {
    {"response", CaptureSource::Response},
    {"decoded", CaptureSource::Decoded},
    {"line", CaptureSource::Line},
};

} // namespace

// Reads NAME SOURCE PATTERN, as in "serial response SN={*}". The pattern is all that follows the
// source word, so blanks inside it are kept. The checks run from left to right and the first that
// fails sets `error`; on success `error` is left as it was.
std::optional<CaptureRule> ParseCaptureDirective(std::string_view rest, bool udv,
                                                 std::string& error) {
    const auto [name, afterName] = splitWord(rest);
    const auto [sourceWord, pattern] = splitWord(afterName);
    if (!IsIdentityName(name)) {
        error = "capture needs a name of letters, digits, '_', '-' or '.' (up to 64), then "
                "response, decoded or line and a pattern";
        return std::nullopt;
    }
    std::optional<CaptureSource> source;
    for (const SourceName& known : kSources) {
        if (sourceWord == known.word) {
            source = known.source;
        }
    }
    if (!source) {
        error = "capture " + std::string(name) + " from what? \"" + std::string(sourceWord) +
                "\" is none of response, decoded, line";
        return std::nullopt;
    }
    // A rule is accepted only when both sides agree: `udv` goes with the source line, and its
    // absence with response or decoded.
    if ((*source == CaptureSource::Line) != udv) {
        error = udv ? "the line dialect captures from lines: use capture NAME line"
                    : "the framed dialect captures from frames: use capture NAME response or "
                      "decoded";
        return std::nullopt;
    }
    // Only a test of the braces: the tokens are dropped and the rule keeps the pattern's text.
    // "{#}" has no special meaning here and counts as an ordinary pair around a '#'.
    if (!tokenize(pattern, error)) {
        return std::nullopt;
    }
    return CaptureRule{std::string(name), *source, std::string(pattern)};
}

std::optional<std::string> CapturePart(std::string_view pattern, std::string_view text) {
    std::string error;
    const std::optional<Tokens> tokens = tokenize(PatternForm(pattern), error);
    if (!tokens) {
        return std::nullopt;
    }
    Matcher matcher(*tokens, text);
    // The pair may enclose nothing: the result is then an empty string, which differs from no
    // match.
    if (!matcher.run() || matcher.end() < matcher.begin()) {
        return std::nullopt;
    }
    return std::string(text.substr(matcher.begin(), matcher.end() - matcher.begin()));
}

std::string numberPatternProblem(std::string_view pattern) {
    std::string error;
    // The tokens are of no interest here. The message starts empty and is set only when the
    // pattern is refused, so an empty result means a usable pattern.
    tokenize(PatternForm(pattern), error, true);
    return error;
}

bool numberPatternIsHex(std::string_view pattern) {
    std::string error;
    const std::optional<Tokens> tokens = tokenize(PatternForm(pattern), error, true);
    // The number's token stands directly behind the open brace. A pattern that is refused also
    // gives false, so false alone does not prove a decimal pattern; numberPatternProblem tells the
    // two apart.
    return tokens && tokens->open + 1 < tokens->tokens.size() &&
           tokens->tokens[tokens->open + 1].kind == TokenKind::Hex;
}

std::optional<std::string> numberPart(std::string_view pattern, std::string_view text) {
    std::string error;
    const std::optional<Tokens> tokens = tokenize(PatternForm(pattern), error, true);
    if (!tokens) {
        return std::nullopt;
    }
    Matcher matcher(*tokens, text);
    // Stricter than CapturePart: an empty part is no number. What comes back is still text, with
    // its sign and point as they stood.
    if (!matcher.run() || matcher.end() <= matcher.begin()) {
        return std::nullopt;
    }
    return std::string(text.substr(matcher.begin(), matcher.end() - matcher.begin()));
}

// Adds to `into` and replaces nothing there, so it can be called for one text after another and
// the first value found under a name stays. Several rules of one name act as fallbacks, the later
// ones tried only while none before has matched.
void ApplyCaptures(const std::vector<CaptureRule>& rules, bool line, std::string_view shown,
                   const std::function<std::string()>& decoded, std::vector<Captured>& into) {
    // Filled when the first rule needs it, so `decoded` is called at most once per call, and not
    // at all when no open rule asks for it. An empty function counts as empty text.
    std::optional<std::string> decodedText;
    for (const CaptureRule& rule : rules) {
        bool taken = false;
        for (const Captured& value : into) {
            taken = taken || value.name == rule.name;
        }
        // With `line` set only the line rules apply, otherwise only those for response and
        // decoded.
        if (taken || (rule.source == CaptureSource::Line) != line) {
            continue;
        }
        std::optional<std::string> part;
        if (rule.source == CaptureSource::Decoded) {
            if (!decodedText) {
                decodedText = decoded ? decoded() : std::string();
            }
            part = CapturePart(rule.pattern, *decodedText);
        } else {
            part = CapturePart(rule.pattern, shown);
        }
        if (part) {
            // Stored in the form ReadableMatchText gives, not as the raw part.
            into.push_back({rule.name, ReadableMatchText(*part)});
        }
    }
}

// Goes by name, so one value satisfies all rules of that name. The result is the first rule still
// open, as a pointer into `rules`, so it must not be used after that vector is changed or gone.
// Null means there is nothing left to capture, also when there are no rules.
const CaptureRule* MissingCapture(const std::vector<CaptureRule>& rules,
                                  const std::vector<Captured>& taken) {
    for (const CaptureRule& rule : rules) {
        bool found = false;
        for (const Captured& value : taken) {
            found = found || value.name == rule.name;
        }
        if (!found) {
            return &rule;
        }
    }
    return nullptr;
}

std::string CapturedLine(const Captured& value) {
    // Wraps the value as an identity of one entry, so it is worded by the same function as a whole
    // identity.
    return "captured " + IdentityText({value});
}

} // namespace kestrova
