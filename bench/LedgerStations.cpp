#include "bench/LedgerStations.h"

#include "ledger/OdbcLedger.h"
#include "ledger/OdbcStatement.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;


std::string IdentityText(unsigned long long identity)
{
    char text[17];
    std::snprintf(text, sizeof text, "%010llX", identity);
    return text;
}

long long MicrosecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// Connects until the server takes the station again, as an operator pressing Write again would.
void StartFromLedger(COdbcLedger& ledger)
{
    while (ledger.Load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

StationRun RunStation(const LedgerStationsSetup& setup, int station)
{
    StationRun run;
    COdbcLedger ledger(setup.connection);
    StartFromLedger(ledger);
    LedgerEntry entry;
    entry.kind = setup.kind;
    entry.station = "station " + std::to_string(station);
    entry.port = "COM" + std::to_string(station + 1);
    entry.page = "EM4001 batch";
    entry.chip = "T55x7";
    entry.run = 1;
    entry.time = RecordTime{2026, 12, 17, 8, 0, 0, 0};
    unsigned long long next = setup.start;
    while (static_cast<long long>(run.counted.size()) < setup.tagsPerStation) {
        entry.identity = IdentityText(next);
        entry.state = EntryState::Reserved;
        entry.counter = static_cast<long long>(run.counted.size()) + 1;
        std::optional<LedgerFailure> failure;
        const Clock::time_point reserving = Clock::now();
        const Reservation reservation = ledger.Reserve(entry, failure);
        run.reserveMicroseconds += MicrosecondsSince(reserving);
        if (reservation == Reservation::Taken) {
            ++run.passedOver;
            ++next;
            continue;
        }
        if (reservation == Reservation::Failed) {
            // Nothing was written; the next start offers this identity again unless it landed.
            ++run.stops;
            ++entry.run;
            StartFromLedger(ledger);
            continue;
        }
        run.written.push_back(next);
        entry.state = EntryState::Counted;
        const Clock::time_point recording = Clock::now();
        const bool recorded = !ledger.Record(entry);
        run.recordMicroseconds += MicrosecondsSince(recording);
        if (recorded) {
            run.counted.push_back(next);
        } else {
            // The tag carries the identity uncounted; the ledger holds it as reserved or counted.
            ++run.stops;
            ++entry.run;
            StartFromLedger(ledger);
        }
        ++next;
    }
    return run;
}

namespace {

// Ends one of the database's connections now and then, until told to stop: one that stands
// between two statements or runs one.
long long DropConnections(const LedgerStationsSetup& setup, const std::atomic<bool>& done)
{
    std::mt19937 random(setup.seed);
    std::exponential_distribution<double> pause(1.0 / setup.dropEveryMilliseconds);
    COdbcConnection admin;
    long long drops = 0;
    while (!done) {
        // The first drop comes as soon as a station is connected, so that even a short run
        // meets one; the later ones at random.
        const double milliseconds = drops == 0 ? 5.0 : pause(random);
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(1000 * milliseconds)));
        if (!admin.IsOpen() && admin.Open(setup.connection))
            continue;
        std::optional<OdbcError> error;
        {
            COdbcStatement statement(admin);
            error = statement.Execute(
                "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                "AND pid <> pg_backend_pid() AND state IN ('idle', 'active') ORDER BY random() LIMIT 1");
            if (!error && statement.Fetch(error) && statement.Number(1).value_or(0) != 0)
                ++drops;
        }
        if (error)
            admin.Close();
    }
    return drops;
}

// Every identity of the kind on the ledger, with its state's name.
std::map<unsigned long long, std::string> LedgerRows(const LedgerStationsSetup& setup, std::string& failure)
{
    std::map<unsigned long long, std::string> rows;
    COdbcConnection connection;
    std::optional<OdbcError> error = connection.Open(setup.connection);
    COdbcStatement statement(connection);
    const OdbcValue kind[] = {setup.kind};
    if (!error)
        error = statement.Execute("SELECT identity_hex, state FROM issued_identities WHERE kind = ?", kind);
    while (!error && statement.Fetch(error))
        rows[std::stoull(statement.Text(1).value_or("0"), nullptr, 16)] = statement.Text(2).value_or("");
    if (error)
        failure = error->text;
    return rows;
}

} // namespace

LedgerStationsFigures RunLedgerStations(const LedgerStationsSetup& setup)
{
    COdbcConnection check;
    if (auto error = check.Open(setup.connection)) {
        LedgerStationsFigures figures;
        figures.failure = error->text;
        return figures;
    }
    check.Close();
    const Clock::time_point started = Clock::now();
    std::vector<StationRun> runs(static_cast<size_t>(setup.stations));
    std::atomic<bool> done = false;
    long long drops = 0;
    {
        std::thread dropper;
        if (setup.dropEveryMilliseconds > 0)
            dropper = std::thread([&] { drops = DropConnections(setup, done); });
        std::vector<std::thread> stations;
        for (int station = 0; station < setup.stations; ++station)
            stations.emplace_back([&, station] { runs[static_cast<size_t>(station)] = RunStation(setup, station); });
        for (std::thread& station : stations)
            station.join();
        done = true;
        if (dropper.joinable())
            dropper.join();
    }
    LedgerStationsFigures figures = CheckStations(setup, runs);
    figures.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    figures.drops = drops;
    return figures;
}

LedgerStationsFigures CheckStations(const LedgerStationsSetup& setup, const std::vector<StationRun>& runs)
{
    LedgerStationsFigures figures;

    std::multiset<unsigned long long> onTags;
    std::set<unsigned long long> counted;
    for (const StationRun& run : runs) {
        onTags.insert(run.written.begin(), run.written.end());
        counted.insert(run.counted.begin(), run.counted.end());
        figures.counted += static_cast<long long>(run.counted.size());
        figures.passedOver += run.passedOver;
        figures.stops += run.stops;
        figures.reserveMicroseconds += run.reserveMicroseconds;
        figures.recordMicroseconds += run.recordMicroseconds;
    }
    figures.written = static_cast<long long>(onTags.size());
    const std::map<unsigned long long, std::string> rows = LedgerRows(setup, figures.failure);

    LedgerStationsProperty twice{"no identity on two tags"};
    LedgerStationsProperty countedRow{"every counted identity has its row, counted"};
    LedgerStationsProperty taggedRow{"every identity on a tag is on the ledger"};
    LedgerStationsProperty sequence{"the ledger's identities form one sequence from the start"};
    LedgerStationsProperty all{"each station counted all its tags"};
    for (const unsigned long long identity : onTags) {
        twice.violations += onTags.count(identity) > 1 ? 1 : 0;
        taggedRow.violations += rows.contains(identity) ? 0 : 1;
    }
    for (const unsigned long long identity : counted) {
        const auto row = rows.find(identity);
        countedRow.violations += row != rows.end() && row->second == "counted" ? 0 : 1;
    }
    unsigned long long expected = setup.start;
    for (const auto& [identity, state] : rows) {
        sequence.violations += identity == expected ? 0 : 1;
        expected = identity + 1;
        figures.recordedGaps += counted.contains(identity) ? 0 : 1;
    }
    for (const StationRun& run : runs)
        all.violations += static_cast<long long>(run.counted.size()) == setup.tagsPerStation ? 0 : 1;
    figures.properties = {twice, countedRow, taggedRow, sequence, all};
    return figures;
}

std::string StationRunText(const StationRun& run)
{
    std::ostringstream text;
    text << "passed-over " << run.passedOver << "\nstops " << run.stops << "\n";
    for (const unsigned long long identity : run.written)
        text << "written " << identity << "\n";
    for (const unsigned long long identity : run.counted)
        text << "counted " << identity << "\n";
    return text.str();
}

StationRun StationRunOfText(const std::string& text)
{
    StationRun run;
    std::istringstream lines(text);
    std::string name;
    long long value = 0;
    while (lines >> name >> value) {
        if (name == "written")
            run.written.push_back(static_cast<unsigned long long>(value));
        else if (name == "counted")
            run.counted.push_back(static_cast<unsigned long long>(value));
        else
            (name == "stops" ? run.stops : run.passedOver) = value;
    }
    return run;
}
