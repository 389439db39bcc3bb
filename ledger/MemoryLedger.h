#pragma once
#include "ledger/LedgerView.h"

#include <vector>

// A ledger that lives only as long as the object: for tests, and for a series that keeps
// no record.
class CMemoryLedger final : public CLedger {
public:
    std::optional<LedgerFailure> Load() override { return std::nullopt; }
    std::optional<LedgerEntry> Find(std::string_view kind, std::string_view identity) const override;
    std::optional<LedgerEntry> FindChip(std::string_view chipSerial) const override;
    long long LastRun(std::string_view station, std::string_view port) const override;
    Reservation Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure) override;
    std::optional<LedgerFailure> Record(const LedgerEntry& entry) override;

    // Every entry put on it, in order.
    const std::vector<LedgerEntry>& Entries() const { return m_entries; }

private:
    CLedgerView m_view;
    std::vector<LedgerEntry> m_entries;
};
