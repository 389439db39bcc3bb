/*
 * Turns millisecond counts into calendar text and typed text back into milliseconds. Both
 * formatting functions go through ClockOf, which splits a count into a day and a time of day.
 * LocalIsoTime shifts the UTC moment by its offset first, while LocalIsoDate and ParseLocalTime
 * work on counts that are already local, so no offset is added there. Nothing here asks the
 * machine for its time zone.
 */
#include "overview/LocalTime.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace {

using namespace std::chrono;

// One moment split in two: the calendar day, and the time since that day's midnight.
struct Clock {
    year_month_day day;
    hh_mm_ss<milliseconds> time;
};

// The count is read as system time purely for its calendar arithmetic, so a local count comes out
// as the local clock shows it. Floor rounds towards the past, which keeps the time of day from
// being negative before 1970: -1 ms is 23:59:59.999 on 1969-12-31.
Clock ClockOf(std::int64_t ms)
{
    const sys_time<milliseconds> moment{milliseconds(ms)};
    const sys_days day = floor<days>(moment);
    return {year_month_day(day), hh_mm_ss<milliseconds>(moment - day)};
}

// Reads exactly count characters as a number. The parser may stop early, as at the x of "1x", so
// its end must be the end of the field; it also takes a minus sign, so a result such as -5 is
// refused. The length check comes first, which lets callers ask for fields beyond the end of a
// short text.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value)
{
    if (at + count > text.size())
        return false;
    const char* begin = text.data() + at;
    const auto [end, error] = std::from_chars(begin, begin + count, value);
    return error == std::errc() && end == begin + count && value >= 0;
}

} // namespace

std::string LocalIsoTime(std::int64_t utcMs, int offsetMinutes)
{
    // The offset is widened to 64 bits before the multiplication. With utcMs 0 and an offset of
    // -90 minutes this gives -5,400,000, written as 1969-12-31T22:30:00.000-01:30.
    const std::int64_t localMs = utcMs + std::int64_t{offsetMinutes} * 60'000;
    const Clock local = ClockOf(localMs);
    // Hours and minutes are taken from the size of the offset and the sign is written apart;
    // dividing -90 directly would give -1 and -30, and so two minus signs.
    const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[48] = {};
    std::snprintf(text, sizeof text, "%sT%02d:%02d:%02d.%03d%c%02d:%02d", LocalIsoDate(localMs).c_str(), int(local.time.hours().count()), int(local.time.minutes().count()),
                  int(local.time.seconds().count()), int(local.time.subseconds().count()), offsetMinutes < 0 ? '-' : '+',
                  offset / 60, offset % 60);
    return text;
}

std::string LocalIsoDate(std::int64_t localMs)
{
    const Clock local = ClockOf(localMs);
    char text[16] = {};
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(local.day.year()), unsigned(local.day.month()),
                  unsigned(local.day.day()));
    return text;
}

std::optional<std::int64_t> ParseLocalTime(std::string_view text)
{
    int y = 0, m = 0, d = 0, hour = 0, minute = 0, second = 0;
    // The tests run from left to right, and the length is known to be at least 10 before the
    // separators are indexed.
    if (!Digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, m) || text[7] != '-' ||
        !Digits(text, 8, 2, d))
        return std::nullopt;
    // A date alone skips this block and keeps hour, minute and second at zero, which is that day's
    // midnight.
    if (text.size() > 10) {
        const bool clock = (text[10] == 'T' || text[10] == ' ') && Digits(text, 11, 2, hour) && text.size() >= 16 &&
                           text[13] == ':' && Digits(text, 14, 2, minute);
        // Seconds count only in a text of exactly 19 characters. A length of 16 is accepted
        // without them, and a length between, such as "2026-12-17T16:28:1", is refused below.
        const bool seconds = text.size() == 19 && text[16] == ':' && Digits(text, 17, 2, second);
        if (!clock || (text.size() != 16 && !seconds) || hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
    }
    const year_month_day day{year(y), month(static_cast<unsigned>(m)), std::chrono::day(static_cast<unsigned>(d))};
    // The digits may still name no real day: 2026-02-30 and month 13 are refused here.
    if (!day.ok())
        return std::nullopt;
    // The result stays on the local clock: "1970-01-02T01:00" gives 86,400,000 + 3,600,000 =
    // 90,000,000.
    const auto moment = sys_days(day) + hours(hour) + minutes(minute) + seconds(second);
    return duration_cast<milliseconds>(moment.time_since_epoch()).count();
}
