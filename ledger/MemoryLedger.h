#pragma once
#include "ledger/ViewedLedger.h"

#include <vector>

// A ledger that lives only as long as the object: for tests, and for a series that keeps
// no record.
class CMemoryLedger final : public CViewedLedger {
public:
    std::optional<LedgerFailure> Load() override { return std::nullopt; }
    Reservation Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure) override;
    std::optional<LedgerFailure> Record(const LedgerEntry& entry) override;

    // Every entry put on it, in order.
    const std::vector<LedgerEntry>& Entries() const { return m_entries; }

private:
    std::vector<LedgerEntry> m_entries;
};
