/*
 * Turns the text of a measure directive into a MeasureRule and later uses such rules to read
 * numbers out of a step's answers. parseMeasureDirective takes the words from left to right with
 * nextWord, each call shortening the text that remains. During a step, applyMeasures tries the
 * pattern rules on one answer at a time and addTimeMeasures supplies the time. Both append to the
 * caller's list and pass over a name already in it, so the first value found stands.
 * missingMeasure then tells which pattern rule is still without one.
 */
#include "runner/measure_rule.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "framing/display.h"
#include "runner/capture.h"
#include "runner/script_parser.h"
#include "verdict/measurement_text.h"

namespace kestrova {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kTimeUnit = "ms";
// Hexadecimal fields longer than this do not read back exactly as a double.
constexpr std::size_t kMaxHexDigits = 13;

std::string_view trimmedFront(std::string_view text) {
    // For text that is empty or all blanks the search gives npos; the min turns that into the full
    // length, so the result is empty.
    text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
    return text;
}

// One word of the directive: up to the next blank, or a text in double quotes that ends at a
// quote followed by a blank or the end (so a quote inside, as in *DSN="{#}", stays). Nothing
// when a quoted text has no end; `rest` is what follows it.
std::optional<std::string_view> nextWord(std::string_view& rest) {
    rest = trimmedFront(rest);
    if (!rest.empty() && rest.front() == '"') {
        for (std::size_t k = 1; k < rest.size(); ++k) {
            // In "*DSN="{#}"" V the quote after the equals sign is followed by a brace and the one
            // after the closing brace by another quote, so both stay in the word. The last quote
            // is followed by a blank and ends it, giving *DSN="{#}".
            if (rest[k] == '"' &&
                (k + 1 == rest.size() || kBlanks.find(rest[k + 1]) != std::string_view::npos)) {
                const std::string_view word = rest.substr(1, k - 1);
                rest.remove_prefix(k + 1);
                return word;
            }
        }
        return std::nullopt;
    }
    // With nothing left this returns an empty word, not nullopt, so callers that need a word test
    // for both.
    const std::size_t end = std::min(rest.find_first_of(kBlanks), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

bool printableText(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so a name or unit may hold 8-bit text such as a degree sign.
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

// Only the first character decides: "3.0..3.6" and "<=300" look like limits, "V" and "%" do not.
// Whether the word is valid is left to parseLimits.
bool looksLikeLimits(std::string_view word) {
    return !word.empty() &&
           std::string_view("0123456789+-.<>=").find(word.front()) != std::string_view::npos;
}

struct SourceName {
    std::string_view word;
    MeasureSource source;
};

// The error for an unknown source and the kForm text spell these words out again, so a new source
// has to be added there as well.
constexpr SourceName kSources[] = {
    {"response", MeasureSource::Response},
    {"decoded", MeasureSource::Decoded},
    {"line", MeasureSource::Line},
    {"time", MeasureSource::Time},
};

bool taken(const std::vector<Measurement>& into, const std::string& name) {
    for (const Measurement& m : into) {
        if (m.name == name) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<MeasureRule> parseMeasureDirective(std::string_view rest, bool udv,
                                                 std::string& error) {
    constexpr const char* kForm = "measure needs a name (in double quotes when it has blanks), "
                                  "then response, decoded or line and a pattern, or time; then "
                                  "limits and a unit if any";
    MeasureRule rule;
    const std::optional<std::string_view> name = nextWord(rest);
    if (!name) {
        error = "measure's name has no closing double quote";
        return std::nullopt;
    }
    if (name->empty() || name->size() > kMaxMeasureNameBytes || !printableText(*name)) {
        error = std::string(kForm) + "; a name is printable text of up to " +
                std::to_string(kMaxMeasureNameBytes) + " bytes";
        return std::nullopt;
    }
    rule.name = std::string(*name);
    const std::optional<std::string_view> sourceWord = nextWord(rest);
    std::optional<MeasureSource> source;
    for (const SourceName& known : kSources) {
        // An unclosed quote leaves sourceWord empty; it matches nothing here and ends in the same
        // error as an unknown word.
        if (sourceWord && *sourceWord == known.word) {
            source = known.source;
        }
    }
    if (!source) {
        error = "measure " + QuotedForMessage(rule.name) + " from what? " +
                QuotedForMessage(sourceWord.value_or("")) +
                " is none of response, decoded, line, time";
        return std::nullopt;
    }
    rule.source = *source;
    if (rule.source != MeasureSource::Time) {
        // The line source and the line dialect must go together: both sides true or both false
        // pass, a mix is refused. Time is exempt and works in either dialect.
        if ((rule.source == MeasureSource::Line) != udv) {
            error = udv ? "the line dialect measures in lines: use measure NAME line"
                        : "the framed dialect measures in frames: use measure NAME response or "
                          "decoded";
            return std::nullopt;
        }
        const std::optional<std::string_view> pattern = nextWord(rest);
        if (!pattern) {
            error = "measure's pattern has no closing double quote";
            return std::nullopt;
        }
        if (pattern->empty()) {
            error = std::string(kForm);
            return std::nullopt;
        }
        // Converted before the check, so numberPatternProblem sees the very form that is stored
        // and matched later.
        rule.pattern = PrintableForm(*pattern);
        if (const std::string problem = numberPatternProblem(rule.pattern); !problem.empty()) {
            error = "measure " + QuotedForMessage(rule.name) + ": " + problem;
            return std::nullopt;
        }
    }
    std::vector<std::string_view> words;
    while (!trimmedFront(rest).empty()) {
        const std::optional<std::string_view> word = nextWord(rest);
        if (!word) {
            error = "measure " + QuotedForMessage(rule.name) + ": a double quote with no end";
            return std::nullopt;
        }
        // These are views into the directive's text, so that text must outlive the parse; the rule
        // itself keeps its own copies.
        words.push_back(*word);
    }
    if (words.size() > 2) {
        error = "measure " + QuotedForMessage(rule.name) +
                " takes limits and a unit after its pattern, nothing more (a pattern with "
                "blanks goes in double quotes)";
        return std::nullopt;
    }
    std::size_t next = 0;
    // Of two words the first must be limits, whatever it looks like, so "V 3" is reported as bad
    // limits. A lone word goes by its look: "<=300" is limits, "V" is a unit.
    if (next < words.size() && (words.size() == 2 || looksLikeLimits(words[next]))) {
        std::optional<MeasurementLimits> limits = parseLimits(words[next], error);
        if (!limits) {
            error = "measure " + QuotedForMessage(rule.name) + ": " + PrintableForm(error);
            return std::nullopt;
        }
        rule.limits = *limits;
        ++next;
    }
    if (next < words.size()) {
        const std::string_view unit = words[next];
        if (unit.size() > kMaxMeasureUnitBytes || !printableText(unit)) {
            error = "measure " + QuotedForMessage(rule.name) +
                    ": a unit is printable text of "
                    "up to " +
                    std::to_string(kMaxMeasureUnitBytes) + " bytes";
            return std::nullopt;
        }
        rule.unit = std::string(unit);
    }
    // The unit of a time may be left out or written as "ms"; either way the rule ends up with
    // "ms".
    if (rule.source == MeasureSource::Time) {
        if (!rule.unit.empty() && rule.unit != kTimeUnit) {
            error = "measure " + QuotedForMessage(rule.name) + ": time is in ms, not " +
                    QuotedForMessage(rule.unit);
            return std::nullopt;
        }
        rule.unit = std::string(kTimeUnit);
    }
    return rule;
}

// Nothing is returned both when the text does not hold the pattern and when the number cannot be
// taken as a double; callers treat the two alike.
std::optional<double> measuredValue(const MeasureRule& rule, std::string_view text) {
    const std::optional<std::string> part = numberPart(rule.pattern, text);
    if (!part) {
        return std::nullopt;
    }
    if (numberPatternIsHex(rule.pattern)) {
        std::string_view digits = *part;
        // Padding zeros must not count towards the digit limit: "0000000000001F" has 14 digits but
        // shrinks to "1F", which is 31. The last digit is kept, so "0000" reads as 0.
        while (digits.size() > 1 && digits.front() == '0') {
            digits.remove_prefix(1);
        }
        std::uint64_t value = 0;
        // Thirteen hexadecimal digits are 52 bits, which fit the 53 bits a double holds exactly.
        if (digits.size() > kMaxHexDigits ||
            std::from_chars(digits.data(), digits.data() + digits.size(), value, 16).ec !=
                std::errc()) {
            return std::nullopt;
        }
        return static_cast<double>(value);
    }
    std::string_view decimal = *part;
    // "+5" and "-.5" read as written; from_chars takes neither a '+' nor a bare point.
    const bool negative = !decimal.empty() && decimal.front() == '-';
    if (!decimal.empty() && (decimal.front() == '+' || decimal.front() == '-')) {
        decimal.remove_prefix(1);
    }
    // "-.5" loses its sign above, becomes "0.5" here, and gets the sign back on return as -0.5.
    std::string digits(decimal);
    if (!digits.empty() && digits.front() == '.') {
        digits.insert(digits.begin(), '0');
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                           std::chars_format::fixed);
    // The whole text has to be consumed. The fixed format takes no exponent, so "1e3" stops at the
    // "e" and is refused rather than read as 1.
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

void applyMeasures(const std::vector<MeasureRule>& rules, bool line, std::string_view shown,
                   const std::function<std::string()>& decoded, std::vector<Measurement>& into) {
    std::optional<std::string> decodedText;
    for (const MeasureRule& rule : rules) {
        if (rule.source == MeasureSource::Time || taken(into, rule.name) ||
            (rule.source == MeasureSource::Line) != line) {
            continue;
        }
        std::optional<double> value;
        if (rule.source == MeasureSource::Decoded) {
            // The decoder is asked at most once per answer, and only when a decoded rule still
            // lacks its value. Without a decoder the text is empty.
            if (!decodedText) {
                decodedText = decoded ? decoded() : std::string();
            }
            value = measuredValue(rule, *decodedText);
        } else {
            value = measuredValue(rule, shown);
        }
        // A rule that finds nothing adds no entry and so stays open for the next answer.
        if (value) {
            into.push_back(judgedMeasurement(rule.name, *value, rule.unit, rule.limits));
        }
    }
}

const MeasureRule* missingMeasure(const std::vector<MeasureRule>& rules,
                                  const std::vector<Measurement>& taken) {
    for (const MeasureRule& rule : rules) {
        // The parameter hides the helper function of the same name, hence the qualified call. The
        // pointer returned leads into `rules` and holds only while that vector is unchanged.
        if (rule.source != MeasureSource::Time && !kestrova::taken(taken, rule.name)) {
            return &rule;
        }
    }
    return nullptr;
}

// A time of 300.04 ms is kept and judged as 300.0, one of 300.06 as 300.1, so the second fails a
// limit of "<=300" and the first does not. A negative time counts as 0.
void addTimeMeasures(const std::vector<MeasureRule>& rules, double ms,
                     std::vector<Measurement>& into) {
    // A tenth of a millisecond: finer is the clock's noise, and the value judged is the one
    // kept, so no face shows a time within its limits that failed.
    const double kept = std::round(std::max(ms, 0.0) * 10.0) / 10.0;
    for (const MeasureRule& rule : rules) {
        if (rule.source == MeasureSource::Time && !taken(into, rule.name)) {
            into.push_back(judgedMeasurement(rule.name, kept, rule.unit, rule.limits));
        }
    }
}

} // namespace kestrova
