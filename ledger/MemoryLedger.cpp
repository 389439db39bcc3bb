/*
 * Reserve asks the view first and stores through Record, so a refused reservation leaves both the
 * list and the view unchanged.
 */
#include "ledger/MemoryLedger.h"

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
