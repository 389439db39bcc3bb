#pragma once
#include "batch/FinishedTags.h"
#include "ledger/Ledger.h"
#include "ledger/Station.h"

// The finished tags as the ledger knows them, for the station's reader: what the batch engine
// asks before a write, answered from the ledger's view.
class CFinishedOnLedger final : public CFinishedTags {
public:
    // All three must outlive the object.
    CFinishedOnLedger(const CLedger& ledger, const CIdentityKind& kind, const CStation& station);

    std::optional<std::string> Carrying(const IdentityBytes& identity, const IdentityBytes& due) const override;
    std::optional<std::string> Chip(const ChipSignature& serial) const override;
    bool LastCountedWithoutChip() const override;

private:
    const CLedger& m_ledger;
    const CIdentityKind& m_kind;
    const CStation& m_station;
};
