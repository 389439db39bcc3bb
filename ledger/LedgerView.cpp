/*
 * Builds the state of a ledger in memory from entries given one by one to Add, and answers lookups
 * from it. m_identities owns the rows; m_chips and m_lastCounts only point into it, which holds
 * because an unordered_map keeps its elements in place when it grows and rows are dropped only by
 * Clear, all together. A row can be overwritten after a pointer to it was stored, so FindChip and
 * LastCounted check it again before answering. Lookups number texts through Known, which adds
 * nothing, while Add uses Intern.
 */
#include "ledger/LedgerView.h"

#include "ledger/PackedIdentity.h"

#include <algorithm>

namespace {

// Compares field by field from the year down. Equal times are not earlier either way round, so in
// Add the entry that comes second wins a tie.
bool Earlier(const RecordTime& a, const RecordTime& b)
{
    const auto fields = [](const RecordTime& t) {
        return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
    };
    return fields(a) < fields(b);
}

} // namespace

// The kind's number, then the identity, packed.
std::string CLedgerView::Key(std::uint32_t kind, std::string_view identity)
{
    // Low byte first: kind 258 becomes the bytes 2 and 1. Entry cuts off these two bytes to get
    // the identity back.
    return std::string{static_cast<char>(kind & 0xFF), static_cast<char>(kind >> 8)} + PackedIdentity(identity);
}

std::uint32_t CLedgerView::Intern(std::string_view text, std::uint32_t& hint)
{
    // The hint is only a guess and is checked against the text; the size test covers the first
    // call, when nothing is stored yet.
    if (hint < m_texts.size() && m_texts[hint] == text)
        return hint;
    if (const std::optional<std::uint32_t> known = Known(text))
        return hint = *known;
    // The keys of m_textIds are views of these stored strings, not of the caller's text. A deque
    // leaves its elements where they are when it grows at the end; a vector would move them and
    // break the views.
    const std::string& stored = m_texts.emplace_back(text);
    hint = static_cast<std::uint32_t>(m_texts.size() - 1);
    m_textIds.emplace(stored, hint);
    return hint;
}

void CLedgerView::Expect(std::size_t identities)
{
    // reserve takes a total, so what is already held is added: 1000 held and 500 expected asks for
    // 1500.
    m_identities.reserve(m_identities.size() + identities);
    m_chips.reserve(m_chips.size() + identities);
}

std::optional<std::uint32_t> CLedgerView::Known(std::string_view text) const
{
    const auto found = m_textIds.find(text);
    return found == m_textIds.end() ? std::nullopt : std::optional(found->second);
}

void CLedgerView::Add(const LedgerEntry& entry)
{
    const std::uint32_t station = Intern(entry.station, m_hints.station);
    const std::uint32_t port = Intern(entry.port, m_hints.port);
    // A reader not seen before starts at 0. This comes before the state test, so entries that are
    // no identity state raise the last run too, and max keeps an older entry from lowering it.
    long long& run = m_runs[{station, port}];
    run = std::max(run, entry.run);
    if (!IsIdentityState(entry.state))
        return;
    const Held held{entry.state,
                    entry.time,
                    entry.utcOffsetMinutes,
                    station,
                    port,
                    Intern(entry.kind, m_hints.kind),
                    Intern(entry.chip, m_hints.chip),
                    Intern(entry.listFile, m_hints.listFile),
                    entry.run,
                    entry.counter,
                    entry.listEntry,
                    entry.listLine,
                    entry.chipSerial};
    const auto [at, added] = m_identities.try_emplace(Key(held.kind, entry.identity), held);
    // One station's entries come in the order it made them; between stations the later
    // time tells, as far as their clocks agree.
    const bool sameStation = at->second.station == station && at->second.port == port;
    // With a row of 10:00 held, another reader's entry of 09:59 is dropped and one of 10:00
    // replaces it; the same reader's entry replaces it whatever its time.
    if (!added && (sameStation || !Earlier(entry.time, at->second.time)))
        at->second = held;
    if (held.state != EntryState::Counted)
        return;
    if (!held.chipSerial.empty())
        m_chips.insert_or_assign(held.chipSerial, &*at);
    // last is the place in the map and first tells whether this is the reader's first count, which
    // try_emplace has then already stored.
    const auto [last, first] = m_lastCounts.try_emplace({station, port}, LastCount{&*at, entry.time});
    if (!first && !Earlier(entry.time, last->second.time))
        last->second = {&*at, entry.time};
}

void CLedgerView::Clear()
{
    m_chips.clear();
    m_identities.clear();
    m_runs.clear();
    m_lastCounts.clear();
    // Goes before m_texts, whose strings its keys view.
    m_textIds.clear();
    m_texts.clear();
    m_hints = {};
}

LedgerEntry CLedgerView::Entry(const Identities::value_type& held) const
{
    const auto& [key, value] = held;
    LedgerEntry entry;
    entry.state = value.state;
    entry.kind = m_texts[value.kind];
    // The page is not held in a row, so the kind stands in for it.
    entry.page = entry.kind;
    entry.identity = UnpackedIdentity(std::string_view(key).substr(2));
    entry.time = value.time;
    entry.utcOffsetMinutes = value.utcOffsetMinutes;
    entry.station = m_texts[value.station];
    entry.port = m_texts[value.port];
    entry.chip = m_texts[value.chip];
    entry.chipSerial = value.chipSerial;
    entry.run = value.run;
    entry.counter = value.counter;
    entry.listEntry = value.listEntry;
    entry.listLine = value.listLine;
    entry.listFile = m_texts[value.listFile];
    return entry;
}

std::optional<LedgerEntry> CLedgerView::Find(std::string_view kind, std::string_view identity) const
{
    const std::optional<std::uint32_t> kindId = Known(kind);
    if (!kindId)
        return std::nullopt;
    const auto found = m_identities.find(Key(*kindId, identity));
    // A released identity looks to callers like one never issued, but its row stays, so Add still
    // weighs later entries against its time.
    if (found == m_identities.end() || found->second.state == EntryState::Released)
        return std::nullopt;
    return Entry(*found);
}

std::optional<LedgerEntry> CLedgerView::FindChip(std::string_view chipSerial) const
{
    const auto found = m_chips.find(std::string(chipSerial));
    if (found == m_chips.end())
        return std::nullopt;
    // The chip's identity may have moved on since, at an operator's override.
    const Held& held = found->second->second;
    if (held.state != EntryState::Counted || held.chipSerial != chipSerial)
        return std::nullopt;
    return Entry(*found->second);
}

std::optional<CLedgerView::Reader> CLedgerView::KnownReader(std::string_view station, std::string_view port) const
{
    const std::optional<std::uint32_t> stationId = Known(station);
    const std::optional<std::uint32_t> portId = Known(port);
    if (!stationId || !portId)
        return std::nullopt;
    return Reader{*stationId, *portId};
}

long long CLedgerView::LastRun(std::string_view station, std::string_view port) const
{
    const std::optional<Reader> reader = KnownReader(station, port);
    const auto found = reader ? m_runs.find(*reader) : m_runs.end();
    return found == m_runs.end() ? 0 : found->second;
}

std::optional<LedgerEntry> CLedgerView::LastCounted(std::string_view station, std::string_view port) const
{
    const std::optional<Reader> reader = KnownReader(station, port);
    const auto found = reader ? m_lastCounts.find(*reader) : m_lastCounts.end();
    if (found == m_lastCounts.end())
        return std::nullopt;
    // The identity may have moved on since, at an operator's override.
    const Held& held = found->second.at->second;
    // The row may also have passed to another reader that counted the same identity later; it is
    // then no longer this reader's count.
    if (held.state != EntryState::Counted || Reader{held.station, held.port} != *reader)
        return std::nullopt;
    return Entry(*found->second.at);
}

bool CLedgerView::Taken(const LedgerEntry& entry) const
{
    return ReservationTaken(Find(entry.kind, entry.identity), entry);
}
