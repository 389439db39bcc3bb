#pragma once
#include <cstdint>
#include <deque>
#include <string>

// Where a production series stands, as the station shows it to an operator across the room.
enum class SeriesState { Ready, Stopped, Running, Finished };

struct SeriesStatus {
    SeriesState state = SeriesState::Ready; // Ready: no run yet on this page
    long long written = 0;    // tags counted in this run
    int perMinute = 0;        // the pace: tags a minute over the run so far, or its last minute once older
    std::string lastWritten;  // the identity counted last, in hexadecimal; empty before the first
    long long listPosition = 0; // a "From File" run: entries done so far, counted or skipped,
    long long listTotal = 0;    // of the list's entries; 0 in any other run
    bool recordFailed = false;  // the run stopped because a tag could not be put on record
    bool locks = false;         // the run locks every tag it counts
    bool protects = false;      // the run password-protects every tag it counts
    long long unconfirmed = 0;  // a "From File" run's entries neither done nor to write: a tag may carry them or not
};

// Follows one run after another from what the page reports: its start, every tag counted,
// and how it ended. Times are milliseconds of any steady clock.
class CSeriesStatus {
public:
    // listTotal: the entries of a "From File" run, 0 for a "Continuous" one; locks and protects:
    // what the run does to every tag it counts.
    void Start(long long listTotal, std::uint64_t nowMs, bool locks = false, bool protects = false);
    void Count(const std::string& identityHex, std::uint64_t nowMs);
    // A list entry is done without a tag: it was issued before.
    void Skip() { ++m_status.listPosition; }
    // How many list entries wait for the operator's word: reserved by a run that never ended.
    void Unconfirmed(long long entries) { m_status.unconfirmed = entries; }
    long long ListDone() const { return m_status.listPosition; }
    // Ends a running run; one already ended stays as it ended.
    void Stop(std::uint64_t nowMs, bool recordFailed = false);
    void Finish(std::uint64_t nowMs);
    // An ended run keeps the pace it had when it ended.
    SeriesStatus Status(std::uint64_t nowMs);

private:
    SeriesStatus m_status;
    std::uint64_t m_startMs = 0;
    std::uint64_t m_endMs = 0;
    std::deque<std::uint64_t> m_countTimes; // of the counts of the last minute
};

// One line, large enough to read from a distance: state, count, pace, last identity, list progress
// with the entries unconfirmed, and whether the run locks or protects its tags.
std::string StatusLine(const SeriesStatus& status);
