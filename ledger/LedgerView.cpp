#include "ledger/LedgerView.h"

#include <algorithm>

namespace {

bool HoldsIdentity(EntryState state)
{
    return state == EntryState::Reserved || state == EntryState::Counted || state == EntryState::WrittenNotVerified;
}

} // namespace

std::string CLedgerView::Key(std::string_view first, std::string_view second)
{
    std::string key(first);
    key += '\0';
    key += second;
    return key;
}

void CLedgerView::Add(const LedgerEntry& entry)
{
    long long& run = m_runs[Key(entry.station, entry.port)];
    run = std::max(run, entry.run);
    if (!HoldsIdentity(entry.state))
        return;
    m_identities.insert_or_assign(Key(entry.kind, entry.identity), entry);
    if (entry.state == EntryState::Counted && !entry.chipSerial.empty())
        m_chips.insert_or_assign(entry.chipSerial, entry);
}

void CLedgerView::Clear()
{
    m_identities.clear();
    m_chips.clear();
    m_runs.clear();
}

std::optional<LedgerEntry> CLedgerView::Find(std::string_view kind, std::string_view identity) const
{
    const auto found = m_identities.find(Key(kind, identity));
    return found == m_identities.end() ? std::nullopt : std::optional(found->second);
}

std::optional<LedgerEntry> CLedgerView::FindChip(std::string_view chipSerial) const
{
    const auto found = m_chips.find(std::string(chipSerial));
    return found == m_chips.end() ? std::nullopt : std::optional(found->second);
}

long long CLedgerView::LastRun(std::string_view station, std::string_view port) const
{
    const auto found = m_runs.find(Key(station, port));
    return found == m_runs.end() ? 0 : found->second;
}

bool CLedgerView::Taken(const LedgerEntry& entry) const
{
    const std::optional<LedgerEntry> held = Find(entry.kind, entry.identity);
    if (!held)
        return false;
    const bool sameRun = held->station == entry.station && held->port == entry.port && held->run == entry.run;
    return held->state == EntryState::Counted || !sameRun;
}
