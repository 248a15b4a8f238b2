#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Time stamps of the session record: the local time to the millisecond, in a fixed-width
// form that sorts as it reads.
namespace kestrova {

struct LocalTime {
    int year = 1970;
    int month = 1; // 1-12
    int day = 1;   // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// "2026-12-16 14:03:07.123": always 23 characters; a field out of its range is held to it.
std::string FormatLogStamp(const LocalTime& time);
// "2026-12-16_14-03-07": the same time as a file name may hold it (no ":" for Windows).
std::string FormatFileStamp(const LocalTime& time);
// Reads a stamp written by FormatLogStamp back; nothing when `text` is not one.
std::optional<LocalTime> ParseLogStamp(std::string_view text);

// The local time of the system at `when`.
LocalTime LocalTimeAt(std::chrono::system_clock::time_point when);

inline constexpr std::size_t kLogStampLength = 23;

// Hands out stamps that never go backwards: when the system clock is set back, or the hour
// repeats as summer time ends, the last stamp is given again until the time passes it. The
// local time is worked out once a second, so a stamp per line costs little.
class LogClock {
public:
    using Source = std::function<std::chrono::system_clock::time_point()>;

    // An empty source reads the system clock.
    explicit LogClock(Source source = {});

    // The stamp for now.
    const std::string& stamp();
    // The stamp for `seconds` ago, but never before the last stamp given.
    const std::string& stampBefore(double seconds);
    // The local time of the last stamp (for file names of the same moment).
    LocalTime now();

private:
    const std::string& stampAt(std::chrono::system_clock::time_point when);

    Source source_;
    std::int64_t cachedSecond_ = INT64_MIN; // epoch second whose prefix is cached
    std::int64_t lastMs_ = INT64_MIN;
    LocalTime cachedLocal_;
    std::string secondPrefix_; // "2026-12-16 14:03:07."
    std::string stamp_;
    std::string candidate_; // reused, so a stamp costs no allocation
};

} // namespace kestrova
