#pragma once
#include "batch/BatchEngine.h"
#include "batch/IdentityKind.h"
#include "ledger/Ledger.h"

#include <optional>
#include <string_view>

// The production record's entries of tags: one journal row (ledger/Journal.h) for every tag a
// batch counted and every single write that verified, so that the identities that went out can
// be proved later and the records of several stations merged.

// The counted entry of a tag written with identity, with its kind, page and identity filled.
LedgerEntry WrittenTagEntry(const CIdentityKind& kind, const IdentityBytes& identity);

// The counted entry of a tag that a batch counted (a tick Counted or ListFinished) with the
// page, identity, counter, list entry (a list's, from 1) and chip serial filled; time,
// station, chip and list file are the caller's.
LedgerEntry CountedTagEntry(const CIdentityKind& kind, const TickResult& tick,
                            std::optional<long long> listEntry = std::nullopt);

// The chip type as the chip type list shows it.
std::string_view ChipTypeName(ChipType chip);
