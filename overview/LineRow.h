#pragma once
#include <cstdint>
#include <string>

// One row of the ledger as the overview counts it, whatever shape the ledger's own rows take:
// texts that repeat from row to row (computer, port, kind, chip, list file, note) are numbers
// into the overview's table of texts, times are milliseconds since 1970 in UTC.
enum class LineRowKind : std::uint8_t {
    Reserved,
    Counted,
    WrittenNotVerified,
    Released, // a reservation given back without a write
    RunStart,
    RunStop,
    Override,
};

// How a run ended, as its stop row says.
enum class LineRunEnd : std::uint8_t { None, Stopped, Finished, RecordFailure };

struct LineRow {
    static constexpr std::int64_t kNone = -1;

    LineRowKind kind = LineRowKind::Reserved;
    std::int64_t utcMs = 0;
    std::int32_t utcOffsetMinutes = 0;
    std::uint32_t station = 0, port = 0, page = 0, chip = 0, listFile = 0, note = 0;
    std::string identity; // hexadecimal digits, upper case; empty on a run's rows
    std::int32_t countryCode = -1;      // an animal identity's; -1 for others
    std::int64_t nationalCode = kNone;  // an animal identity's
    std::int64_t run = 0;
    std::int64_t counter = kNone, listEntry = kNone, listLine = kNone;
    LineRunEnd runEnd = LineRunEnd::None; // on a run's stop row

    std::int64_t LocalMs() const { return utcMs + std::int64_t{utcOffsetMinutes} * 60'000; }
};
