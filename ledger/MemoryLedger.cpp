#include "ledger/MemoryLedger.h"

std::optional<LedgerEntry> CMemoryLedger::Find(std::string_view kind, std::string_view identity) const
{
    return m_view.Find(kind, identity);
}

std::optional<LedgerEntry> CMemoryLedger::FindChip(std::string_view chipSerial) const
{
    return m_view.FindChip(chipSerial);
}

long long CMemoryLedger::LastRun(std::string_view station, std::string_view port) const
{
    return m_view.LastRun(station, port);
}

Reservation CMemoryLedger::Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure)
{
    failure.reset();
    if (m_view.Taken(entry))
        return Reservation::Taken;
    Record(entry);
    return Reservation::Reserved;
}

std::optional<LedgerFailure> CMemoryLedger::Record(const LedgerEntry& entry)
{
    m_entries.push_back(entry);
    m_view.Add(entry);
    return std::nullopt;
}
