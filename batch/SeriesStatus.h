#pragma once
#include <cstdint>
#include <deque>
#include <string>

// Where a production series stands, as the station shows it to an operator across the room.
enum class SeriesState { Stopped, Running, Finished };

struct SeriesStatus {
    SeriesState state = SeriesState::Stopped;
    long long written = 0;    // tags counted in this run
    int perMinute = 0;        // tags counted in the last sixty seconds
    std::string lastWritten;  // the identity counted last, in hexadecimal; empty before the first
    long long listPosition = 0; // a "From File" run: entries done so far, counted or skipped,
    long long listTotal = 0;    // of the list's entries; 0 in any other run
    bool recordFailed = false;  // the run stopped because a tag could not be put on record
};

// Follows one run after another from what the page reports: its start, every tag counted,
// and how it ended. Times are milliseconds of any steady clock.
class CSeriesStatus {
public:
    // listTotal: the entries of a "From File" run, 0 for a "Continuous" one.
    void Start(long long listTotal);
    void Count(const std::string& identityHex, std::uint64_t nowMs);
    // A list entry is done without a tag: it was issued before.
    void Skip() { ++m_status.listPosition; }
    // Ends a running run; one already ended stays as it ended.
    void Stop(bool recordFailed = false);
    void Finish();
    SeriesStatus Status(std::uint64_t nowMs);

private:
    SeriesStatus m_status;
    std::deque<std::uint64_t> m_countTimes; // of the counts of the last minute
};

// One line, large enough to read from a distance: state, count, rate, last identity, list progress.
std::string StatusLine(const SeriesStatus& status);
