#pragma once
#include "ledger/Station.h"

#include <string>
#include <utility>

// A station that stamps what it was given: the tests' and the soak's stations, whose entries
// must not depend on the machine's clock or name.
class CFixedStation final : public CStation {
public:
    CFixedStation(std::string computer, std::string port, RecordTime time = {})
        : computer(std::move(computer)), port(std::move(port)), time(time)
    {
    }

    RecordTime Now() const override { return time; }
    int UtcOffsetMinutes() const override { return utcOffsetMinutes; }
    std::string Computer() const override { return computer; }
    std::string Port() const override { return port; }

    std::string computer;
    std::string port;
    RecordTime time;
    int utcOffsetMinutes = 0;
};
