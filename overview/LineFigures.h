#pragma once
#include "overview/LineRow.h"
#include "overview/TextTable.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

// The line's figures, kept up to date row by row so that an answer never reads the whole
// ledger again: every station (a computer's reader port) and its run, the line's tags by the
// hour, tags set aside, overrides, identities passed over, and the list runs.
class CLineFigures {
public:
    explicit CLineFigures(int silentMinutes) : m_silentMs(std::int64_t{silentMinutes} * 60'000) {}

    void Add(const LineRow& row);

    // The figures as the page shows them, at the moment nowUtcMs: the line's day and hour are
    // those of the stations' clocks.
    nlohmann::json Json(std::int64_t nowUtcMs, const CTextTable& texts) const;

private:
    // A reservation not yet followed by its tag's row.
    struct Open {
        std::string identity;
        std::int64_t run;
        std::int64_t utcMs;
        int utcOffsetMinutes;
        std::uint32_t listFile;
        std::int64_t listEntry, listLine;
    };
    struct Reader {
        std::int64_t run = 0;
        std::optional<std::int64_t> runStartMs;
        LineRunEnd end = LineRunEnd::None;
        std::int64_t runCounted = 0;
        std::int64_t lastRowMs = 0;
        std::string lastIdentity;
        std::int64_t lastCountMs = 0;
        int lastCountOffset = 0;
        std::deque<std::int64_t> countedMs; // the counts of the hour before the last one
        std::uint32_t listFile = 0;         // of the run's latest identity row
        std::optional<Open> open;
    };
    struct Hour {
        std::int64_t counted = 0, setAside = 0, overrides = 0, passedOver = 0;
    };
    struct ListRun {
        std::unordered_set<std::int64_t> counted; // entries
        std::int64_t highestEntry = 0;
        std::map<std::int64_t, Open> unconfirmed; // by entry
    };
    using ReaderKey = std::pair<std::uint32_t, std::uint32_t>; // computer, port

    void NewRun(Reader& reader, std::int64_t run);
    void PassOver(const Open& open);
    void Close(Reader& reader, const LineRow& row);
    Hour& HourOf(std::int64_t utcMs, int utcOffsetMinutes);
    std::string_view State(const Reader& reader, std::int64_t nowUtcMs) const;

    const std::int64_t m_silentMs;
    std::map<ReaderKey, Reader> m_readers;
    std::map<std::int64_t, Hour> m_hours; // by local hour since 1970
    std::map<std::uint32_t, ListRun> m_lists;
    std::int64_t m_unconfirmed = 0; // reservations a run left when it ended without its stop row
    std::int64_t m_latestMs = 0;
    int m_lineOffset = 0; // the UTC offset of the latest row: the line's clock
};
