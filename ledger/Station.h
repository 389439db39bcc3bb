#pragma once
#include "ledger/Ledger.h"

#include <string>

// The station a series runs at, as its ledger entries name it: its clock, its local time's
// difference from UTC, its computer and its reader's port.
class CStation {
public:
    virtual ~CStation() = default;
    virtual RecordTime Now() const = 0;
    virtual int UtcOffsetMinutes() const = 0;
    virtual std::string Computer() const = 0; // UTF-8
    virtual std::string Port() const = 0;     // as "COM3"

    // entry with this station's time, difference from UTC, computer and port.
    LedgerEntry Stamped(LedgerEntry entry) const;
};
