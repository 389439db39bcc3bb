/*
 * Keeps running production figures from ledger rows and gives them out as JSON. Add files a row
 * under its reader, its local hour and its list file, as far as the row's kind concerns them.
 * Reservations tie these together: a Reserved row opens one, a later row with the same identity
 * closes it, and a newer reservation, a stop row or a new run settles one still open as passed
 * over or unconfirmed. Json only reads what Add has gathered.
 */
#include "overview/LineFigures.h"

#include "overview/LocalTime.h"

#include <algorithm>

namespace {

// Rounds down where plain division rounds toward zero: FloorDiv(-1, 60) is 0 - 1 = -1, so a moment
// before 1970 falls in the hour that holds it.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

} // namespace

// The key is the station's local hour: 23:30 UTC on 1 January 1970 with an offset of 60 minutes is
// 24.5 hours, hence key 24, the next day's first hour. A missing hour is created with zeros.
CLineFigures::Hour& CLineFigures::HourOf(std::int64_t utcMs, int utcOffsetMinutes)
{
    return m_hours[FloorDiv(utcMs + std::int64_t{utcOffsetMinutes} * 60'000, kHourMs)];
}

void CLineFigures::Add(const LineRow& row)
{
    // Rows can come out of time order, so the line's clock follows the latest time and not the
    // last row added.
    if (row.utcMs >= m_latestMs) {
        m_latestMs = row.utcMs;
        m_lineOffset = row.utcOffsetMinutes;
    }
    Reader& reader = m_readers[{row.station, row.port}];
    reader.lastRowMs = std::max(reader.lastRowMs, row.utcMs);
    // Must come before current is worked out, or the first row of a new run would not count as
    // current.
    if (row.run > reader.run)
        NewRun(reader, row.run);
    // Rows of an earlier run (a day's file read after the next day's) count for the line only.
    const bool current = row.run == reader.run;
    ListRun* list = row.listFile != 0 && row.listEntry >= 0 ? &m_lists[row.listFile] : nullptr;
    if (list)
        list->highestEntry = std::max(list->highestEntry, row.listEntry);
    switch (row.kind) {
    case LineRowKind::RunStart:
        if (current)
            reader.runStartMs = row.utcMs;
        break;
    case LineRowKind::RunStop:
        if (!current)
            break;
        reader.end = row.runEnd;
        // A reservation its run stopped without writing is on no tag: the next run skips it.
        if (reader.open)
            PassOver(*std::exchange(reader.open, std::nullopt));
        break;
    case LineRowKind::Reserved:
        if (!current)
            break;
        // A station holds one reservation at a time: a new one passes over the one before.
        if (reader.open)
            PassOver(*reader.open);
        reader.open = Open{row.identity, row.run, row.utcMs, row.utcOffsetMinutes, row.listFile, row.listEntry,
                           row.listLine};
        reader.listFile = row.listFile;
        break;
    case LineRowKind::Counted:
        ++HourOf(row.utcMs, row.utcOffsetMinutes).counted;
        if (list) {
            // The set keeps an entry counted twice as one. A count also settles an entry left in
            // doubt, though the total in m_unconfirmed stays as it is.
            list->counted.insert(row.listEntry);
            list->unconfirmed.erase(row.listEntry);
        }
        if (!current)
            break;
        ++reader.runCounted;
        if (row.utcMs >= reader.lastCountMs) {
            reader.lastIdentity = row.identity;
            reader.lastCountMs = row.utcMs;
            reader.lastCountOffset = row.utcOffsetMinutes;
        }
        reader.countedMs.push_back(row.utcMs);
        // Measured from the latest count, not from this row: with the latest at 10:30, counts
        // before 09:30 go. The latest count is itself in the queue and ends the loop.
        while (reader.countedMs.front() < reader.lastCountMs - kHourMs)
            reader.countedMs.pop_front();
        reader.listFile = row.listFile;
        Close(reader, row);
        break;
    case LineRowKind::WrittenNotVerified:
        ++HourOf(row.utcMs, row.utcOffsetMinutes).setAside;
        if (current)
            Close(reader, row);
        break;
    case LineRowKind::Released:
        ++HourOf(row.utcMs, row.utcOffsetMinutes).passedOver;
        // The identity is already counted as passed over just above, so its reservation is closed
        // without PassOver, which would count it again.
        if (current)
            Close(reader, row);
        break;
    case LineRowKind::Override:
        ++HourOf(row.utcMs, row.utcOffsetMinutes).overrides;
        break;
    }
}

void CLineFigures::NewRun(Reader& reader, std::int64_t run)
{
    // A reservation left by a run that ended without its stop row (the station lost its power
    // or was ended): no one knows whether a tag took it.
    if (reader.open) {
        ++m_unconfirmed;
        const Open& open = *reader.open;
        // An entry that some row has already counted is not in doubt, so the list does not show
        // it.
        if (open.listFile != 0 && open.listEntry >= 0 && !m_lists[open.listFile].counted.contains(open.listEntry))
            m_lists[open.listFile].unconfirmed.insert_or_assign(open.listEntry, open);
    }
    // The queue is carried across the reset because the last hour's tags are counted for the port,
    // whatever the run. The fresh Reader puts end back to None, so the new run does not inherit
    // the old one's end.
    const std::deque<std::int64_t> counted = std::move(reader.countedMs);
    reader = Reader{};
    reader.run = run;
    reader.countedMs = counted;
}

// Counts in the hour the reservation was made, not the hour of the row that displaced it.
void CLineFigures::PassOver(const Open& open)
{
    ++HourOf(open.utcMs, open.utcOffsetMinutes).passedOver;
}

void CLineFigures::Close(Reader& reader, const LineRow& row)
{
    if (reader.open && reader.open->identity == row.identity)
        reader.open.reset();
}

// A recorded end wins; silence is tested only for a run without one. The bound is strict: with 10
// silent minutes a gap of exactly 600,000 ms is still "running".
std::string_view CLineFigures::State(const Reader& reader, std::int64_t nowUtcMs) const
{
    switch (reader.end) {
    case LineRunEnd::Finished:
        return "finished";
    case LineRunEnd::RecordFailure:
        return "record failure";
    case LineRunEnd::Stopped:
        return "stopped";
    case LineRunEnd::None:
        break;
    }
    return nowUtcMs - reader.lastRowMs > m_silentMs ? "silent" : "running";
}

nlohmann::json CLineFigures::Json(std::int64_t nowUtcMs, const CTextTable& texts) const
{
    using nlohmann::json;
    json stations = json::array();
    std::map<std::pair<std::string, std::string>, const Reader*> byName;
    for (const auto& [key, reader] : m_readers)
        byName.emplace(std::pair(texts.Text(key.first), texts.Text(key.second)), &reader);
    for (const auto& [name, reader] : byName) {
        // The queue was trimmed against the last count, not against now: with the last count at
        // 10:30 and now at 11:00 it can reach back to 09:30, but only counts after 10:00 belong
        // here.
        const auto lastHour = std::upper_bound(reader->countedMs.begin(), reader->countedMs.end(), nowUtcMs - kHourMs);
        json station = {{"computer", name.first},
                        {"port", name.second},
                        {"state", State(*reader, nowUtcMs)},
                        {"run", reader->run},
                        {"tagsInRun", reader->runCounted},
                        {"tagsLastHour", std::distance(lastHour, reader->countedMs.end())},
                        {"lastIdentity", reader->lastIdentity},
                        {"lastTime", reader->lastIdentity.empty()
                                         ? std::string()
                                         : LocalIsoTime(reader->lastCountMs, reader->lastCountOffset)},
                        {"listFile", texts.Text(reader->listFile)}};
        stations.push_back(std::move(station));
    }

    const std::int64_t nowLocal = nowUtcMs + std::int64_t{m_lineOffset} * 60'000;
    const std::int64_t thisHour = FloorDiv(nowLocal, kHourMs);
    // The local day's number times 24 gives a key as m_hours uses it: day 19,000 begins at hour
    // 456,000 and the loop ends with 456,023.
    const std::int64_t firstHour = FloorDiv(nowLocal, kDayMs) * 24;
    Hour today;
    json hours = json::array();
    for (std::int64_t hour = firstHour; hour < firstHour + 24; ++hour) {
        const auto found = m_hours.find(hour);
        const Hour figures = found == m_hours.end() ? Hour{} : found->second;
        hours.push_back(figures.counted);
        today.counted += figures.counted;
        today.setAside += figures.setAside;
        today.overrides += figures.overrides;
        today.passedOver += figures.passedOver;
    }
    const auto hourFound = m_hours.find(thisHour);
    json line = {{"day", LocalIsoDate(nowLocal)},
                 {"now", LocalIsoTime(nowUtcMs, m_lineOffset)},
                 {"tagsToday", today.counted},
                 {"tagsThisHour", hourFound == m_hours.end() ? 0 : hourFound->second.counted},
                 {"tagsByHour", std::move(hours)},
                 {"setAside", today.setAside},
                 {"overrides", today.overrides},
                 {"passedOver", today.passedOver},
                 {"unconfirmed", m_unconfirmed}};

    json lists = json::array();
    std::map<std::string, const ListRun*> listsByName;
    for (const auto& [file, list] : m_lists)
        listsByName.emplace(texts.Text(file), &list);
    for (const auto& [name, list] : listsByName) {
        json unconfirmed = json::array();
        for (const auto& [entry, open] : list->unconfirmed)
            unconfirmed.push_back({{"entry", entry},
                                   {"line", open.listLine},
                                   {"identity", open.identity},
                                   {"time", LocalIsoTime(open.utcMs, open.utcOffsetMinutes)}});
        json working = json::array();
        for (const auto& [reader, figures] : byName) {
            // A reader without a recorded end counts as working on the list, even when State calls
            // it silent.
            if (texts.Text(figures->listFile) == name && figures->end == LineRunEnd::None)
                working.push_back(reader.first + "/" + reader.second);
        }
        lists.push_back({{"file", name},
                         {"counted", list->counted.size()},
                         {"highestEntry", list->highestEntry},
                         {"unconfirmed", std::move(unconfirmed)},
                         {"stations", std::move(working)}});
    }
    return {{"stations", std::move(stations)}, {"line", std::move(line)}, {"lists", std::move(lists)}};
}
