/*
 * Turns points in time into fixed-width local-time text and back. LogClock reads its source, or
 * the system clock when none is set, and its stamps all come from stampAt, which caches the text
 * of the current second and does not let a stamp sort before the previous one. stamp and
 * stampBefore return a reference to the same string, so a later call can change it.
 */
#include "record/log_clock.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace kestrova {

namespace {

// The widths in the formats are only minimums, so a larger number would lengthen the text;
// clamping keeps each field at its width.
int held(int value, int low, int high) {
    return std::clamp(value, low, high);
}

// Reads `width` decimal digits at `at`; -1 when any is not a digit.
int digits(std::string_view text, std::size_t at, std::size_t width) {
    if (at + width > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// C++ division rounds toward zero; this rounds down, so times before 1970 keep milliseconds from 0
// to 999: -1500 gives -2 seconds and 500 ms. `by` must be positive.
std::int64_t floorDiv(std::int64_t value, std::int64_t by) {
    const std::int64_t q = value / by;
    return (value % by != 0 && value < 0) ? q - 1 : q;
}

} // namespace

std::string FormatLogStamp(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", held(t.year, 0, 9999),
                  held(t.month, 1, 12), held(t.day, 1, 31), held(t.hour, 0, 23),
                  held(t.minute, 0, 59), held(t.second, 0, 60), held(t.millisecond, 0, 999));
    return text;
}

// Uses no colons or spaces, so it can be part of a file name on Windows too.
std::string FormatFileStamp(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d-%02d-%02d", held(t.year, 0, 9999),
                  held(t.month, 1, 12), held(t.day, 1, 31), held(t.hour, 0, 23),
                  held(t.minute, 0, 59), held(t.second, 0, 60));
    return text;
}

std::optional<LocalTime> ParseLogStamp(std::string_view text) {
    if (text.size() != kLogStampLength || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.') {
        return std::nullopt;
    }
    const LocalTime t{digits(text, 0, 4),  digits(text, 5, 2),  digits(text, 8, 2),
                      digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2),
                      digits(text, 20, 3)};
    // digits gives -1 for a field that is not a number, so the lower bounds catch that as well.
    // Second 60 is allowed for a leap second.
    if (t.year < 0 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 ||
        t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60 ||
        t.millisecond < 0) {
        return std::nullopt;
    }
    return t;
}

LocalTime LocalTimeAt(std::chrono::system_clock::time_point when) {
    const std::int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::int64_t seconds = floorDiv(ms, 1000);
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm parts{};
#if defined(_WIN32)
    if (localtime_s(&parts, &whole) != 0) {
        return {};
    }
#else
    if (localtime_r(&whole, &parts) == nullptr) {
        return {};
    }
#endif
    return {parts.tm_year + 1900,
            parts.tm_mon + 1,
            parts.tm_mday,
            parts.tm_hour,
            parts.tm_min,
            parts.tm_sec,
            static_cast<int>(ms - seconds * 1000)};
}

LogClock::LogClock(Source source) : source_(std::move(source)) {}

const std::string& LogClock::stamp() {
    return stampAt(source_ ? source_() : std::chrono::system_clock::now());
}

// Negative seconds count as 0, so the time asked for is not later than now. The result still
// cannot sort before the last stamp.
const std::string& LogClock::stampBefore(double seconds) {
    const auto now = source_ ? source_() : std::chrono::system_clock::now();
    return stampAt(now - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::duration<double>(std::max(0.0, seconds))));
}

const std::string& LogClock::stampAt(std::chrono::system_clock::time_point when) {
    const std::int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    if (ms == lastMs_ && !stamp_.empty()) {
        return stamp_;
    }
    lastMs_ = ms;
    const std::int64_t second = floorDiv(ms, 1000);
    // Local time is looked up only when the second changes. The prefix runs through the '.', 20 of
    // the 23 characters, and the three digits after it are added below.
    if (second != cachedSecond_) {
        cachedSecond_ = second;
        cachedLocal_ = LocalTimeAt(when);
        cachedLocal_.millisecond = 0;
        secondPrefix_ = FormatLogStamp(cachedLocal_);
        secondPrefix_.resize(kLogStampLength - 3);
    }
    const int milli = static_cast<int>(ms - second * 1000);
    candidate_.assign(secondPrefix_);
    candidate_.push_back(static_cast<char>('0' + milli / 100));
    candidate_.push_back(static_cast<char>('0' + milli / 10 % 10));
    candidate_.push_back(static_cast<char>('0' + milli % 10));
    // Fixed width: text order is time order.
    if (stamp_.empty() || candidate_ > stamp_) {
        // Only a later text replaces the last stamp; when the clock is set back, the old one
        // repeats until the time passes it.
        stamp_.swap(candidate_);
    }
    return stamp_;
}

// Parsed back from the stamp, so it does not run backwards either.
LocalTime LogClock::now() {
    const std::string& text = stamp();
    return ParseLogStamp(text).value_or(LocalTime{});
}

} // namespace kestrova
