#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Moments as the line's people read them: the station's local time, with its offset from UTC.
constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;

// "2026-12-17T16:28:15.123+02:00": the local time of a UTC moment at an offset.
std::string LocalIsoTime(std::int64_t utcMs, int offsetMinutes);
// "2026-12-17" of a local moment (milliseconds since 1970 on the local clock).
std::string LocalIsoDate(std::int64_t localMs);
// A local moment typed as "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM" (or with ":SS"): nothing when
// it is not a date and time of the calendar.
std::optional<std::int64_t> ParseLocalTime(std::string_view text);
