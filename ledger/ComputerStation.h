#pragma once
#include "ledger/Station.h"

// This computer as the station: Windows' clock and time zone, the computer's name and the
// port the reader is connected on.
class CComputerStation final : public CStation {
public:
    RecordTime Now() const override;
    int UtcOffsetMinutes() const override;
    std::string Computer() const override;
    std::string Port() const override;
};

// The current UTC time, the local time's difference from it, and this computer's name
// (UTF-8), as the record shows them.
RecordTime RecordTimeNow();
int UtcOffsetMinutesNow();
std::string ComputerName();
