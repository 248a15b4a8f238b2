#pragma once

// The data the response decoder runs on: the result table keyed by command code and result
// character, the detail lists some rows look up, and the prefix rules for responses whose key
// is in no row. The decoder itself (decode_response.cpp) only interprets these records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrova {

// Where a position or a length comes from. Positions are 1-based like the response layouts.
enum class Anchor : std::uint8_t {
    Fixed,  // the offset itself
    Length, // the length of the response plus the offset (the offset is usually negative)
    Marker, // the position of the first '>' plus the offset (the key's characters follow it)
};

struct Pos {
    Anchor anchor = Anchor::Fixed;
    std::int32_t offset = 0;

    constexpr Pos() = default;
    // Plain numbers in the tables are fixed positions and lengths.
    constexpr Pos(std::int32_t fixed) : offset(fixed) {} // NOLINT(google-explicit-constructor)
    constexpr Pos(Anchor from, std::int32_t by) : anchor(from), offset(by) {}
};

// Lets the tables write length-relative formulas as "kLen - 13".
struct ResponseLength {};
inline constexpr ResponseLength kLen{};
constexpr Pos operator-(ResponseLength, std::int32_t n) {
    return {Anchor::Length, -n};
}

constexpr Pos afterMarker(std::int32_t n) {
    return {Anchor::Marker, n};
}

// A piece cut out of the response, followed by a fixed text.
struct Extract {
    Pos start;
    Pos count;
    std::string_view after;
    bool used = false;
};

constexpr Extract cut(Pos start, Pos count, std::string_view after = {}) {
    return {start, count, after, true};
}

inline constexpr std::size_t kMaxExtracts = 5;

// One entry of a detail list: the character looked up and its message.
struct DetailEntry {
    char code;
    std::string_view message;
};

// Looks the character at `position` up in `entries`; position 0 means no lookup.
struct DetailLookup {
    std::int32_t position = 0;
    std::span<const DetailEntry> entries{};
};

enum class When : std::uint8_t {
    Always,
    LongerThan, // the response is longer than `value` characters
    CharAt,     // the character at position `value` is `ch`
};

struct Condition {
    When when = When::Always;
    std::int32_t value = 0;
    char ch = '\0';
};

constexpr Condition longerThan(std::int32_t n) {
    return {When::LongerThan, n, '\0'};
}
constexpr Condition charAt(std::int32_t position, char ch) {
    return {When::CharAt, position, ch};
}

// A row of the result table. It applies when the key equals `key`, or, when `last` is set, lies
// between `key` and `last` compared as text, and its condition holds. The message is the
// detail text (if any), then `text`, then each used extract with its trailing text.
struct ResultRow {
    std::string_view key;
    std::string_view last{};
    Condition condition{};
    DetailLookup detail{};
    std::string_view text{};
    std::array<Extract, kMaxExtracts> extracts{};
};

// A prefix rule: applies when the response begins with `prefix` and its condition holds. The
// message is built as for a result row.
struct PrefixRule {
    std::string_view prefix;
    Condition condition{};
    DetailLookup detail{};
    std::string_view text{};
    std::array<Extract, kMaxExtracts> extracts{};
};

// Rows in the order they are tried; the first row that applies gives the message.
std::span<const ResultRow> resultTable();

// Rules in the order they are tried when no row of the result table applies.
std::span<const PrefixRule> prefixRules();

} // namespace kestrova
