/*
 * Turns ledger entries into the CSV lines of a journal and such lines back into entries.
 * JournalLine sets out an entry's texts in Column order and CsvField quotes them where needed.
 * CJournalReader::Read cuts text into fields and gives the first line to ReadHeader, which notes
 * where each known column stands; ReadRow then fills m_entry from each row and passes it to the
 * sink. Both directions share kColumnNames and kStateNames, so a change there also changes what
 * can be read of journals already written. Bytes that Read did not take must be given to it again,
 * with what was added since.
 */
#include "ledger/Journal.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iterator>

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kPrefix = "production-";
constexpr std::string_view kExtension = ".csv";

// The order of the columns in a written line, and the index into kColumnNames, JournalLine's
// fields and the reader's m_columns. The size of m_columns is written out as 18 in its class, so a
// column added here needs that number raised too, or ReadHeader would write past the array's end.
enum Column {
    kTime, kComputer, kPort, kPage, kChip, kIdentity, kCountry, kNational, kCounter, kListEntry, kListFile,
    kRun, kVersion, kChipSerial, kListLine, kLocalTime, kRowKind, kNote, kColumnCount
};

constexpr std::string_view kColumnNames[kColumnCount] = {
    "Time (UTC)", "Computer", "Port", "Page", "Chip", "Identity (hex)", "Country code", "National code", "Counter",
    "List entry", "List file", "Run", "Program version", "Chip serial", "List line", "Local time", "Row", "Note"};

// Indexed by the value of EntryState: JournalLine looks a name up by its state, and ReadRow turns
// the position of a name back into the state. A new state needs its name here at the same
// position, and changing a name would make the rows already written with the old one malformed.
constexpr std::string_view kStateNames[] = {"reserved", "counted", "written not verified", "run start", "run stop",
                                            "override", "released", "verified not locked"};

// A missing value becomes an empty field, which ParseOptional reads back as missing; a zero stays
// distinct from it as "0".
std::string Number(const std::optional<long long>& number)
{
    return number ? std::to_string(*number) : std::string();
}

std::string IsoClock(const RecordTime& time)
{
    char text[24] = {};
    std::snprintf(text, sizeof text, "T%02d:%02d:%02d.%03d", time.hour, time.minute, time.second, time.millisecond);
    return IsoDate(time) + text;
}

// The local time of an entry, with its offset from UTC: "2026-12-17T16:28:15.123+02:00".
std::string LocalIsoTime(const RecordTime& utc, int offsetMinutes)
{
    using namespace std::chrono;
    const sys_days day = year_month_day(year(utc.year), month(static_cast<unsigned>(utc.month)),
                                        std::chrono::day(static_cast<unsigned>(utc.day)));
    // The minutes may run past the hour or below zero, and the calendar arithmetic carries them
    // into the day: 23:28 UTC with an offset of 120 becomes 01:28 of the next day, and 00:10 with
    // -60 becomes 23:10 of the day before. Seconds and milliseconds need no change, since the
    // offset is in whole minutes.
    const sys_time<minutes> local = day + hours(utc.hour) + minutes(utc.minute + offsetMinutes);
    const year_month_day localDay(floor<days>(local));
    const hh_mm_ss clock(local - floor<days>(local));
    RecordTime time{int(localDay.year()),          int(unsigned(localDay.month())), int(unsigned(localDay.day())),
                    int(clock.hours().count()),     int(clock.minutes().count()),    utc.second,
                    utc.millisecond};
    // The sign is printed on its own, so the parts come from the absolute value: -210 gives
    // "-03:30", where dividing -210 itself would give both parts a minus.
    const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char zone[16] = {};
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return IsoClock(time) + zone;
}

// Accepts a text only when the number fills it to its end: "12x", " 12" and an empty text are
// refused.
template <typename Number>
bool ParseNumber(std::string_view text, Number& number)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

// An empty text is accepted and leaves number as it was, so the caller must have reset it, as
// ReadRow does for each row.
bool ParseOptional(std::string_view text, std::optional<long long>& number)
{
    if (text.empty())
        return true;
    long long value = 0;
    if (!ParseNumber(text, value))
        return false;
    number = value;
    return true;
}

// "YYYY-MM-DDTHH:MM:SS.mmm", then the zone; the zone's offset in minutes when it is given.
bool ParseIsoTime(std::string_view text, RecordTime& time, int* offsetMinutes)
{
    // Date and time take 23 characters and the zone at least one, so the length is checked before
    // the fixed positions are looked at.
    if (text.size() < 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.')
        return false;
    const bool parsed = ParseNumber(text.substr(0, 4), time.year) && ParseNumber(text.substr(5, 2), time.month) &&
                        ParseNumber(text.substr(8, 2), time.day) && ParseNumber(text.substr(11, 2), time.hour) &&
                        ParseNumber(text.substr(14, 2), time.minute) && ParseNumber(text.substr(17, 2), time.second) &&
                        ParseNumber(text.substr(20, 3), time.millisecond);
    const std::string_view zone = text.substr(23);
    // Without offsetMinutes the text must be in UTC and end in exactly "Z"; with it, a signed
    // offset is required and "Z" is refused. "+02:00" gives 120 and "-03:30" gives -210.
    if (!parsed || !offsetMinutes)
        return parsed && zone == "Z";
    int hours = 0, minutes = 0;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' ||
        !ParseNumber(zone.substr(1, 2), hours) || !ParseNumber(zone.substr(4, 2), minutes))
        return false;
    *offsetMinutes = (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
    return true;
}

} // namespace

std::string JournalHeaderLine()
{
    std::string line(kColumnNames[0]);
    for (std::size_t i = 1; i < kColumnCount; ++i)
        line.append(",").append(kColumnNames[i]);
    return line + std::string(kLineEnd);
}

std::string JournalLine(const LedgerEntry& entry, std::string_view programVersion)
{
    // Position alone ties a text to its heading, so this list must follow Column. The Page column
    // takes entry.kind, and the offset from UTC is kept as part of the local time, from which
    // ReadRow gets it back.
    const std::string fields[kColumnCount] = {IsoTime(entry.time),
                                              entry.station,
                                              entry.port,
                                              entry.kind,
                                              entry.chip,
                                              entry.identity,
                                              entry.countryCode,
                                              entry.nationalCode,
                                              Number(entry.counter),
                                              Number(entry.listEntry),
                                              entry.listFile,
                                              std::to_string(entry.run),
                                              std::string(programVersion),
                                              entry.chipSerial,
                                              Number(entry.listLine),
                                              LocalIsoTime(entry.time, entry.utcOffsetMinutes),
                                              std::string(kStateNames[static_cast<int>(entry.state)]),
                                              entry.note};
    std::string line = CsvField(fields[0]);
    for (std::size_t i = 1; i < kColumnCount; ++i)
        line += ',' + CsvField(fields[i]);
    return line + std::string(kLineEnd);
}

std::string JournalFileName(const RecordTime& time, std::string_view station, std::string_view port)
{
    return std::string(kPrefix) + IsoDate(time) + '-' + std::string(station) + '-' + std::string(port) +
           std::string(kExtension);
}

bool IsJournalFileName(std::string_view name)
{
    // The 10 is the length of a date, whose characters are not looked at:
    // "production-2026-12-17.csv" passes with exactly 11 + 10 + 4 characters, "production-.csv"
    // does not.
    return name.starts_with(kPrefix) && name.ends_with(kExtension) &&
           name.size() >= kPrefix.size() + 10 + kExtension.size();
}

std::string CsvField(std::string_view text)
{
    // Text without these characters is written as it is; a,"b" becomes "a,""b""".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string IsoDate(const RecordTime& time)
{
    char text[16] = {};
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", time.year, time.month, time.day);
    return text;
}

std::string IsoTime(const RecordTime& time)
{
    return IsoClock(time) + 'Z';
}

std::size_t CJournalReader::Read(std::string_view text, const Sink& sink)
{
    std::vector<std::string_view> fields;
    // Moves on only past a complete line. Every early return below therefore leaves an unfinished
    // line to be read from its start next time, and nothing of that line has reached the sink.
    std::size_t taken = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        fields.clear();
        m_unquoted.clear();
        bool lineEnded = false;
        while (!lineEnded) {
            if (at >= text.size())
                return taken;
            if (text[at] == '"') {
                // The fields are views, and those of quoted fields point into m_unquoted. A deque
                // leaves its elements where they are as it grows; a vector would move the strings
                // and leave earlier views dangling.
                std::string& field = m_unquoted.emplace_back();
                std::size_t from = ++at;
                for (;;) {
                    const std::size_t quote = text.find('"', from);
                    // A quote that is the last byte so far may be the closing one or the first of
                    // a doubled pair, so the line waits until the byte after it has arrived.
                    if (quote == std::string_view::npos || quote + 1 >= text.size())
                        return taken;
                    field.append(text.substr(from, quote - from));
                    if (text[quote + 1] != '"') {
                        at = quote + 1;
                        break;
                    }
                    field += '"';
                    from = quote + 2;
                }
                // Whatever follows the closing quote up to the separator belongs to no field.
                while (at < text.size() && text[at] != ',' && text[at] != '\n')
                    ++at;
                fields.push_back(field);
            } else {
                const std::size_t from = at;
                while (at < text.size() && text[at] != ',' && text[at] != '\n')
                    ++at;
                std::string_view field = text.substr(from, at - from);
                // The line ends at the LF, so the CR before it is still on the last field. After a
                // quoted field the skipping loop above has already passed it.
                if (field.ends_with('\r'))
                    field.remove_suffix(1);
                fields.push_back(field);
            }
            if (at >= text.size())
                return taken;
            // After a comma another field follows even when nothing is left before the line's end,
            // so "a," gives two fields, the second empty.
            lineEnded = text[at] == '\n';
            ++at;
        }
        taken = at;
        // Only the first complete line is tried as a header. When it is none, it goes on to
        // ReadRow like a row, and no later line is taken for a header.
        if (!m_headerRead) {
            if (ReadHeader(fields))
                continue;
            m_headerRead = true;
        }
        ReadRow(fields, sink);
    }
    return taken;
}

// Columns are found by name, so their order in the file does not matter and unknown ones are
// passed over. Time, page and identity must be there for the line to count as a header; any other
// column may be missing, and ReadRow then sees its fields as empty.
bool CJournalReader::ReadHeader(const std::vector<std::string_view>& fields)
{
    m_columns.fill(kNone);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        for (int column = 0; column < kColumnCount; ++column) {
            if (fields[i] == kColumnNames[column])
                m_columns[column] = static_cast<int>(i);
        }
    }
    m_headerRead = m_columns[kTime] != kNone && m_columns[kPage] != kNone && m_columns[kIdentity] != kNone;
    m_hasRowKind = m_columns[kRowKind] != kNone;
    return m_headerRead;
}

void CJournalReader::ReadRow(const std::vector<std::string_view>& fields, const Sink& sink)
{
    // A column the file does not have and a row too short to reach it both read as empty text.
    const auto field = [&](int column) {
        const int at = m_columns[column];
        return at == kNone || static_cast<std::size_t>(at) >= fields.size() ? std::string_view() : fields[at];
    };
    if (fields.size() == 1 && fields[0].empty())
        return; // a blank line, such as the one a line cut short leaves
    // The entry is reused from row to row, so whatever an empty field would leave untouched is
    // reset first; otherwise a row without a counter would show the counter of the row before.
    // Counted stands for files without a Row column.
    LedgerEntry& entry = m_entry;
    entry.state = EntryState::Counted;
    entry.utcOffsetMinutes = 0;
    entry.run = 0;
    entry.counter.reset();
    entry.listEntry.reset();
    entry.listLine.reset();
    if (m_hasRowKind) {
        const std::string_view kind = field(kRowKind);
        const auto named = std::find(std::begin(kStateNames), std::end(kStateNames), kind);
        // A kind of row not in kStateNames is counted and passed over rather than taken for a
        // counted tag.
        if (named == std::end(kStateNames)) {
            ++m_malformed;
            return;
        }
        entry.state = static_cast<EntryState>(named - std::begin(kStateNames));
    }
    const bool identityState = IsIdentityState(entry.state);
    entry.kind = field(kPage);
    entry.page = entry.kind;
    entry.identity = field(kIdentity);
    const std::string_view local = field(kLocalTime);
    RecordTime localTime;
    // The time is required, while the local time and the numbers may be empty but not unreadable.
    // Page and identity are demanded only of an identity's states, since a run's start or stop
    // names no identity.
    if (!ParseIsoTime(field(kTime), entry.time, nullptr) ||
        (!local.empty() && !ParseIsoTime(local, localTime, &entry.utcOffsetMinutes)) ||
        !ParseOptional(field(kCounter), entry.counter) || !ParseOptional(field(kListEntry), entry.listEntry) ||
        !ParseOptional(field(kListLine), entry.listLine) ||
        (!field(kRun).empty() && !ParseNumber(field(kRun), entry.run)) ||
        (identityState && (entry.kind.empty() || entry.identity.empty()))) {
        ++m_malformed;
        return;
    }
    entry.countryCode = field(kCountry);
    entry.nationalCode = field(kNational);
    entry.station = field(kComputer);
    entry.port = field(kPort);
    entry.chip = field(kChip);
    entry.listFile = field(kListFile);
    entry.chipSerial = field(kChipSerial);
    entry.note = field(kNote);
    // The sink gets a reference to m_entry, which the next row overwrites, so a sink that keeps
    // the entry must copy it.
    sink(entry);
}
