#include "decode/decode_response.h"

#include "decode/result_tables.h"

#include <cstdint>

namespace kestrova {
namespace {

constexpr std::string_view kLead = "Decoded response -> ";
constexpr std::size_t kKeyLength = 3;

// Positions and lengths are resolved in 64 bits so that length-relative formulas on short
// responses simply go negative instead of wrapping.
struct Frame {
    std::string_view text;
    std::int64_t length;
    std::int64_t marker; // 1-based position of the first '>'
};

std::int64_t resolve(Pos pos, const Frame& frame) {
    switch (pos.anchor) {
    case Anchor::Length:
        return frame.length + pos.offset;
    case Anchor::Marker:
        return frame.marker + pos.offset;
    case Anchor::Fixed:
        break;
    }
    return pos.offset;
}

// `count` characters from the 1-based `start`, fewer when the text ends sooner, nothing when
// `start` lies beyond the end. The length-relative formulas assume a response of a certain
// size; for a shorter one they give a start before the first character or a negative count.
// Such an extract is empty: the rest of the message is still shown, nothing is read outside
// the text, and a malformed answer from the device cannot stop the terminal.
std::string_view cutText(std::string_view text, std::int64_t start, std::int64_t count) {
    if (start < 1 || count < 0) {
        return {};
    }
    const auto first = static_cast<std::uint64_t>(start - 1);
    if (first >= text.size()) {
        return {};
    }
    return text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
}

// The character at a 1-based position, or nothing when there is none.
std::string_view charAtPosition(std::string_view text, std::int64_t position) {
    return cutText(text, position, 1);
}

bool holds(const Condition& condition, const Frame& frame) {
    switch (condition.when) {
    case When::LongerThan:
        return frame.length > condition.value;
    case When::CharAt:
        return charAtPosition(frame.text, condition.value) == std::string_view(&condition.ch, 1);
    case When::Always:
        break;
    }
    return true;
}

std::string_view detailText(const DetailLookup& lookup, const Frame& frame) {
    if (lookup.position == 0) {
        return {};
    }
    const std::string_view ch = charAtPosition(frame.text, lookup.position);
    if (ch.empty()) {
        return {};
    }
    for (const DetailEntry& entry : lookup.entries) {
        if (entry.code == ch.front()) {
            return entry.message;
        }
    }
    return {};
}

template <typename Rule> std::string buildMessage(const Rule& rule, const Frame& frame) {
    std::string message(detailText(rule.detail, frame));
    message += rule.text;
    for (const Extract& extract : rule.extracts) {
        if (!extract.used) {
            continue;
        }
        message +=
            cutText(frame.text, resolve(extract.start, frame), resolve(extract.count, frame));
        message += extract.after;
    }
    return message;
}

// Keys are compared as text in character-code order (std::string_view compares as unsigned
// char), so a range such as 400..409 takes exactly the three-character keys inside it; a key
// cut short by the end of the response sorts before "400" and matches nothing.
bool keyMatches(const ResultRow& row, std::string_view key) {
    if (row.last.empty()) {
        return key == row.key;
    }
    return key.size() == kKeyLength && row.key <= key && key <= row.last;
}

} // namespace

std::string DecodeResponse(std::string_view text) {
    const std::size_t gt = text.find('>');
    if (gt == std::string_view::npos) {
        return {};
    }
    const Frame frame{text, static_cast<std::int64_t>(text.size()),
                      static_cast<std::int64_t>(gt) + 1};
    const std::string_view key = text.substr(gt + 1, kKeyLength);

    std::string message;
    bool matched = false;
    for (const ResultRow& row : resultTable()) {
        if (keyMatches(row, key) && holds(row.condition, frame)) {
            message = buildMessage(row, frame);
            matched = true;
            break;
        }
    }
    if (!matched) {
        for (const PrefixRule& rule : prefixRules()) {
            if (text.starts_with(rule.prefix) && holds(rule.condition, frame)) {
                message = buildMessage(rule, frame);
                break;
            }
        }
    }

    if (message.empty()) {
        return {};
    }
    std::string result(kLead);
    result += message;
    return result;
}

} // namespace kestrova
