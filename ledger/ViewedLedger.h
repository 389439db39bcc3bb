#pragma once
#include "ledger/LedgerView.h"

// A ledger that answers from its view in memory; what fills the view is the subclass's.
class CViewedLedger : public CLedger {
public:
    std::optional<LedgerEntry> Find(std::string_view kind, std::string_view identity) const final
    {
        return m_view.Find(kind, identity);
    }
    std::optional<LedgerEntry> FindChip(std::string_view chipSerial) const final { return m_view.FindChip(chipSerial); }
    long long LastRun(std::string_view station, std::string_view port) const final
    {
        return m_view.LastRun(station, port);
    }
    std::optional<LedgerEntry> LastCounted(std::string_view station, std::string_view port) const final
    {
        return m_view.LastCounted(station, port);
    }

protected:
    CLedgerView m_view;
};
