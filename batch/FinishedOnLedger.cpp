#include "batch/FinishedOnLedger.h"

#include "common/Conversions.h"

CFinishedOnLedger::CFinishedOnLedger(const CLedger& ledger, const CIdentityKind& kind, const CStation& station)
    : m_ledger(ledger), m_kind(kind), m_station(station)
{
}

std::optional<std::string> CFinishedOnLedger::Carrying(const IdentityBytes& identity, const IdentityBytes& due) const
{
    const std::optional<LedgerEntry> held = m_ledger.Find(m_kind.RecordPageName(), m_kind.Recorded(identity).hex);
    // A tag the ledger could not answer for is left alone; the series' tick then stops.
    if (m_ledger.LookupFailure())
        return std::string();
    // Exactly as written: an animal tag whose flag bytes differ carries no identity written here.
    if (!held || m_kind.IdentityFromListEntry(held->identity) != identity)
        return std::nullopt;
    const bool setAside = held->state == EntryState::WrittenNotVerified || held->state == EntryState::VerifiedNotLocked;
    const bool finished = held->state == EntryState::Counted || (setAside && identity != due);
    return finished ? std::optional(held->identity) : std::nullopt;
}

std::optional<std::string> CFinishedOnLedger::Chip(const ChipSignature& serial) const
{
    const std::optional<LedgerEntry> counted = m_ledger.FindChip(BytesToHexA(serial));
    if (m_ledger.LookupFailure())
        return std::string();
    return counted ? std::optional(counted->identity) : std::nullopt;
}

bool CFinishedOnLedger::LastCountedWithoutChip() const
{
    const std::optional<LedgerEntry> last = m_ledger.LastCounted(m_station.Computer(), m_station.Port());
    return m_ledger.LookupFailure() || (last && last->chipSerial.empty());
}
