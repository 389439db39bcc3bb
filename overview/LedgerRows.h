#pragma once
#include "ledger/Ledger.h"
#include "overview/LineRow.h"
#include "overview/TextTable.h"

#include <optional>

// The one place that knows the ledger's own row type: the overview counts its own rows, so
// that a change of the ledger's rows moves this adapter alone. Nothing when the row is of a
// kind the overview does not count.
std::optional<LineRow> LineRowOf(const LedgerEntry& entry, CTextTable& texts);

// Milliseconds since 1970 of a UTC time as the ledger keeps it.
std::int64_t UtcMilliseconds(const RecordTime& time);
