/*
 * Turns one ledger entry into the overview's own row. LineRowOf maps the entry's state through
 * KindOf and gives up on a state without a kind, then swaps texts for numbers from the text table
 * and parses the codes and the time into integers. The text numbers have meaning only with that
 * same table, which CLineFigures::Json needs to get the texts back.
 */
#include "overview/LedgerRows.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>

namespace {

std::optional<LineRowKind> KindOf(EntryState state)
{
    switch (state) {
    case EntryState::Reserved:
        return LineRowKind::Reserved;
    case EntryState::Counted:
        return LineRowKind::Counted;
    case EntryState::WrittenNotVerified:
    case EntryState::VerifiedNotLocked: // set aside as well, carrying the identity
        return LineRowKind::WrittenNotVerified;
    case EntryState::RunStart:
        return LineRowKind::RunStart;
    case EntryState::RunStop:
        return LineRowKind::RunStop;
    case EntryState::Override:
        return LineRowKind::Override;
    case EntryState::Released:
        return LineRowKind::Released;
    }
    return std::nullopt;
}

// The note must equal a StopNote text exactly; other notes, an empty one included, count as
// Stopped.
LineRunEnd RunEndOf(std::string_view note)
{
    if (note == StopNote(StopReason::Finish))
        return LineRunEnd::Finished;
    if (note == StopNote(StopReason::RecordFailure))
        return LineRunEnd::RecordFailure;
    return LineRunEnd::Stopped;
}

// The whole text has to be the number: "276" gives 276, while "", "27x" and a value too large for
// the type give none.
template <typename Number>
Number Parsed(std::string_view text, Number none)
{
    Number value = none;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : none;
}

} // namespace

std::int64_t UtcMilliseconds(const RecordTime& time)
{
    using namespace std::chrono;
    // For example, 1970-01-02 00:00:01.500 gives 86,401,500: one day of 86,400,000 ms plus 1,500
    // ms.
    const sys_days day = year_month_day(year(time.year), month(static_cast<unsigned>(time.month)),
                                        std::chrono::day(static_cast<unsigned>(time.day)));
    const auto moment = day + hours(time.hour) + minutes(time.minute) + seconds(time.second) +
                        milliseconds(time.millisecond);
    return duration_cast<milliseconds>(moment.time_since_epoch()).count();
}

std::optional<LineRow> LineRowOf(const LedgerEntry& entry, CTextTable& texts)
{
    const std::optional<LineRowKind> kind = KindOf(entry.state);
    if (!kind)
        return std::nullopt;
    LineRow row;
    row.kind = *kind;
    row.utcMs = UtcMilliseconds(entry.time);
    row.utcOffsetMinutes = entry.utcOffsetMinutes;
    row.station = texts.Number(entry.station);
    row.port = texts.Number(entry.port);
    row.page = texts.Number(entry.kind);
    row.chip = texts.Number(entry.chip);
    row.listFile = texts.Number(entry.listFile);
    row.note = texts.Number(entry.note);
    row.identity = entry.identity;
    // CLineRecord::RowsOf raises the searched text to upper case as well, and a look-up matches
    // only if both do. The unsigned char keeps negative values from toupper, for which they are
    // undefined.
    std::transform(row.identity.begin(), row.identity.end(), row.identity.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // -1 marks a country code that is missing or not a number; CLineRecord::Add indexes an animal
    // only when both codes are zero or more.
    row.countryCode = Parsed<std::int32_t>(entry.countryCode, -1);
    row.nationalCode = Parsed<std::int64_t>(entry.nationalCode, LineRow::kNone);
    row.run = entry.run;
    row.counter = entry.counter.value_or(LineRow::kNone);
    row.listEntry = entry.listEntry.value_or(LineRow::kNone);
    row.listLine = entry.listLine.value_or(LineRow::kNone);
    if (row.kind == LineRowKind::RunStop)
        row.runEnd = RunEndOf(entry.note);
    return row;
}
