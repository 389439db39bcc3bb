/*
 * Runs several simulated stations at once against one database ledger, then checks that tags,
 * journals and server tell the same story. RunLedgerStations gives each station a thread in
 * RunStation, with threads for dropped connections and the setup's fault beside them, and joins
 * them all before CheckStations reads the evidence. A StationRun carries what one station saw; the
 * journals and the server's rows are read afresh, so the check does not rest on the stations' word
 * alone. The identities of a run lie in one window from setup.start, which keeps rows of other
 * runs on the same table out of the check.
 */
#include "bench/LedgerStations.h"

#include "batch/BatchSeries.h"
#include "batch/Em4001IdentityKind.h"
#include "batch/IdArithmetic.h"
#include "ledger/FileLedger.h"
#include "ledger/LedgerRelay.h"
#include "ledger/MirroredLedger.h"
#include "ledger/OdbcLedger.h"
#include "ledger/OdbcStatement.h"
#include "ledger/PlainRecordFolder.h"
#include "reader/ReaderGate.h"
#include "simulator/SimulatorControl.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each station's blank tags come one at a time; the station takes each away once counted.
constexpr char kScenario[] = "latency-scale = 0\ntrace-memory = 0\nfeeder t5577 every=1000000000\n";
constexpr char kPort[] = "COM3";
// A station that needs more ticks than this per tag has stalled.
constexpr long long kTicksPerTagLimit = 1000;
// 16,777,216 identities. FreshStart picks starts that are multiples of this and WindowRows reads
// this far, so a run must issue fewer than that.
constexpr unsigned long long kRunWindow = 1ull << 24;

const CEm4001IdentityKind kKind;

long long MicrosecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// This text is the station's name in the ledger, its records folder and its connection's
// Description. RunStation and CheckStations both reach the folder through it, so they find the
// same journals.
std::string StationName(int station)
{
    return "station " + std::to_string(station);
}

fs::path StationFolder(const LedgerStationsSetup& setup, int station)
{
    return setup.records / StationName(station);
}

RecordTime UtcNow()
{
    using namespace std::chrono;
    // Date and time of day come from one reading of the clock; with two, a midnight in between
    // could pair the old date with the new time.
    const system_clock::time_point now = system_clock::now();
    const sys_days day = floor<days>(now);
    const year_month_day date(day);
    // What is left after the whole days is the time since midnight: 29,103,250 ms becomes 8 h, 5
    // min, 3 s and 250 ms.
    const hh_mm_ss time(floor<milliseconds>(now - day));
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
            static_cast<int>(time.subseconds().count())};
}

// A station of the bench: its name and port, on the machine's clock.
class CBenchStation final : public CStation {
public:
    explicit CBenchStation(std::string name) : m_name(std::move(name)) {}
    RecordTime Now() const override { return UtcNow(); }
    // Zero goes with Now, which already gives UTC.
    int UtcOffsetMinutes() const override { return 0; }
    std::string Computer() const override { return m_name; }
    std::string Port() const override { return kPort; }

private:
    std::string m_name;
};

// The series' ledger, with the time the series waits for its reservations and counted rows.
class CTimedLedger final : public CLedgerRelay {
public:
    // The base is built before the members, so it takes its reference while ledger still owns the
    // object; moving the pointer afterwards leaves the object where it is. ledger must not be
    // null, and run must outlive this object.
    CTimedLedger(std::unique_ptr<CLedger> ledger, StationRun& run)
        : CLedgerRelay(*ledger), m_ledger(std::move(ledger)), m_run(run)
    {
    }

    // Failed reservations are timed too, as the series waits for them just the same.
    Reservation Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure) override
    {
        const Clock::time_point start = Clock::now();
        const Reservation reservation = CLedgerRelay::Reserve(entry, failure);
        m_run.reserveMicroseconds += MicrosecondsSince(start);
        return reservation;
    }
    std::optional<LedgerFailure> Record(const LedgerEntry& entry) override
    {
        const Clock::time_point start = Clock::now();
        std::optional<LedgerFailure> failure = CLedgerRelay::Record(entry);
        // Rows in other states pass through untimed, so recordMicroseconds holds the waits for
        // counted rows alone.
        if (entry.state == EntryState::Counted)
            m_run.recordMicroseconds += MicrosecondsSince(start);
        return failure;
    }

private:
    std::unique_ptr<CLedger> m_ledger; // owned here, used through the relay
    StationRun& m_run;
};

// Every row of the journal files in folder.
template <typename Sink>
void ReadJournals(const fs::path& folder, const Sink& sink)
{
    // With the error code, a folder that can't be opened gives an empty range and not an
    // exception: a station that left no folder simply has no rows.
    std::error_code error;
    for (const fs::directory_entry& file : fs::directory_iterator(folder, error)) {
        std::ostringstream text;
        text << std::ifstream(file.path(), std::ios::binary).rdbuf();
        CJournalReader().Read(text.str(), sink);
    }
}

} // namespace

std::string StationsKindName()
{
    return std::string(kKind.RecordPageName());
}

// Ten capital hex digits with leading zeros: 255 becomes 00000000FF. The fixed width makes the
// order of the texts that of the numbers, which WindowRows needs for its range. The buffer holds
// the sixteen digits of the largest 64-bit value and the closing zero.
std::string IdentityText(unsigned long long identity)
{
    char text[17];
    std::snprintf(text, sizeof text, "%010llX", identity);
    return text;
}

unsigned long long FreshStart()
{
    std::random_device random;
    // The factor runs from 1 to 65534, so a start is never 0 and the highest, FFFE000000, has a
    // window that ends at FFFF000000, still ten digits.
    return (1 + random() % 0xFFFE) * kRunWindow;
}

// Plays the operator of one station: opens the ledger, starts a continuous batch and ticks until
// the wanted number of tags is counted or the ticks run out. If the scenario can't be loaded, the
// run comes back empty, and CheckStations sees a station that has not counted its tags.
StationRun RunStation(const LedgerStationsSetup& setup, int station)
{
    StationRun run;
    const sim::CThreadWorld world;
    std::string error;
    if (!sim::LoadScenario(kScenario, &error))
        return run;
    ReaderEntryTable table;
    sim::FillEntryTable(table);
    CReaderGate reader(table);
    reader.OpenComPort(3, 19200);
    reader.SysSetCom(0);

    CBenchStation stamp(StationName(station));
    CBatchSeries series(reader, kKind, stamp, " data.");
    SeriesOptions options;
    options.chip = ChipType::T55x7;
    options.continuous = options.increase = true;
    series.ChangeOptions(options, SeriesOption::Increase);
    const fs::path folder = StationFolder(setup, station);
    CPlainRecordFolder journal(folder);
    const Em4001Id first = Em4001IdFromNumber(setup.start);
    // The identity in the fields, kept across restarts: the ticks move it on, and start begins its
    // search from it.
    IdentityBytes shown(first.begin(), first.end());
    // Write is pressed until the ledger can be read; the box then offers the first identity
    // not issued from the one the fields show, and the operator takes it.
    const auto start = [&] {
        // Each station a computer of its own: its own connection string.
        const std::string connection = (setup.stationConnection.empty() ? setup.connection : setup.stationConnection) +
                                       ";Description=" + StationName(station);
        // A result from OpenLedger is a failure, and each new try gets a newly made ledger. The
        // waiting times still add up over all tries, since each CTimedLedger adds to the same run.
        while (series.OpenLedger(std::make_unique<CTimedLedger>(
            MakeLedger(connection, std::make_unique<CFileLedger>(folder, journal, "stations"), {setup.timeout, nullptr}),
            run)))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Asked only once the ledger is open, because other stations may have issued the shown
        // identity since this one stopped.
        shown = series.NextNotIssued(shown);
        series.StartContinuousBatch(shown);
    };
    start();
    // For 20 tags the station gets 20,000 ticks in all, restarts included; a stalled station thus
    // ends with too few tags and does not hold up the join.
    const long long tickLimit = kTicksPerTagLimit * setup.tagsPerStation;
    for (long long ticks = 0; static_cast<long long>(run.counted.size()) < setup.tagsPerStation && ticks < tickLimit;
         ++ticks) {
        const SeriesTick tick = series.Tick();
        // The count goes by the wording of the series' lines, so a change to that wording must be
        // made here too.
        for (const std::string& line : tick.lines)
            run.passedOver += line.find("passed over") != std::string::npos ? 1 : 0;
        // Taken over before the end is looked at, so that a restart in this same tick begins from
        // the newest identity.
        if (tick.nextIdentity)
            shown = *tick.nextIdentity;
        if (tick.end == SeriesEnd::RecordFailed) {
            // The box names the tag just written, if any: it is set aside.
            ++run.stops;
            if (!tick.written.empty())
                sim::TakeTagAway();
            start();
        } else if (tick.outcome == TickOutcome::Counted) {
            // The span has a fixed length of five, so a counted tick must bring at least five
            // bytes in written.
            run.counted.push_back(FortyBitNumber(std::span<const unsigned char, 5>(tick.written.data(), 5)));
            sim::TakeTagAway();
        }
    }
    series.Stop();
    // Decodes the tags themselves, so an identity that was written but never counted, as after a
    // failed record, can still show up. Tags that hold no readable EM4001 identity are left out.
    for (const sim::LaidTag& tag : sim::LaidTags()) {
        if (tag.decodedEM4001)
            run.written.push_back(FortyBitNumber(*tag.decodedEM4001));
    }
    return run;
}

namespace {

// Ends one of the database's connections now and then, until told to stop: one that stands
// between two statements or runs one.
long long DropConnections(const LedgerStationsSetup& setup, const std::atomic<bool>& done)
{
    // The seed repeats the pauses of a run, not its victims: those are picked by random() on the
    // server.
    std::mt19937 random(setup.seed);
    std::exponential_distribution<double> pause(1.0 / setup.dropEveryMilliseconds);
    COdbcConnection admin;
    long long drops = 0;
    while (!done) {
        // The first drop comes as soon as a station is connected, so that even a short run
        // meets one; the later ones at random.
        const double milliseconds = drops == 0 ? 5.0 : pause(random);
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(1000 * milliseconds)));
        // After a failure the administrator's connection is opened again here; if that fails too,
        // another pause comes before the next try.
        if (!admin.IsOpen() && admin.Open(setup.connection))
            continue;
        std::optional<OdbcError> error;
        {
            // The inner block ends the statement before Close can take away the connection it
            // works on.
            COdbcStatement statement(admin);
            error = statement.Execute(
                "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                "AND pid <> pg_backend_pid() AND state IN ('idle', 'active') ORDER BY random() LIMIT 1");
            // A round that found no connection to end is not counted, so until the first success
            // the pause stays at 5 ms.
            if (!error && statement.Fetch(error) && statement.Number(1).value_or(0) != 0)
                ++drops;
        }
        if (error)
            admin.Close();
    }
    return drops;
}

// Every row of table in the run's window: its identity and column, handed to sink.
template <typename Sink>
void WindowRows(const LedgerStationsSetup& setup, const std::string& table, const std::string& column,
                std::string& failure, const Sink& sink)
{
    COdbcConnection connection;
    std::optional<OdbcError> error = connection.Open(setup.connection);
    COdbcStatement statement(connection);
    // The window is half open: the start belongs to it, start + kRunWindow does not. Kind and
    // bounds are bound as parameters, while table and column become part of the statement's text,
    // where a parameter can't stand; the callers pass literals.
    const OdbcValue window[] = {std::string(kKind.RecordPageName()), IdentityText(setup.start),
                                IdentityText(setup.start + kRunWindow)};
    if (!error)
        error = statement.Execute("SELECT identity_hex, " + column + " FROM " + table +
                                      " WHERE kind = ? AND identity_hex >= ? AND identity_hex < ?",
                                  window);
    // Rows handed over before an error stay with the sink, so with failure set the caller may hold
    // a part of them.
    while (!error && statement.Fetch(error))
        sink(std::stoull(statement.Text(1).value_or("0"), nullptr, 16), statement.Text(2).value_or(""));
    if (error)
        failure = error->text;
}

} // namespace

LedgerStationsFigures RunLedgerStations(const LedgerStationsSetup& setup)
{
    // Tries the server once before any thread starts, as the stations themselves would keep trying
    // to open their ledgers. If it can't be reached, the figures hold just the error's text and no
    // properties.
    COdbcConnection check;
    if (auto error = check.Open(setup.connection)) {
        LedgerStationsFigures figures;
        figures.failure = error->text;
        return figures;
    }
    check.Close();
    const Clock::time_point started = Clock::now();
    // Sized before the threads start and not changed while they run: each station writes its own
    // element, so no lock is needed.
    std::vector<StationRun> runs(static_cast<size_t>(setup.stations));
    std::atomic<bool> done = false;
    long long drops = 0;
    long long faults = 0;
    {
        std::thread dropper, fault;
        if (setup.dropEveryMilliseconds > 0)
            dropper = std::thread([&] { drops = DropConnections(setup, done); });
        if (setup.fault)
            fault = std::thread([&] { faults = setup.fault(done); });
        std::vector<std::thread> stations;
        for (int station = 0; station < setup.stations; ++station)
            stations.emplace_back([&, station] { runs[static_cast<size_t>(station)] = RunStation(setup, station); });
        for (std::thread& station : stations)
            station.join();
        // Set after the stations are joined, so that the faults last as long as the work. drops
        // and faults are plain numbers written by the other threads, and may be read only after
        // the joins below.
        done = true;
        if (dropper.joinable())
            dropper.join();
        if (fault.joinable())
            fault.join();
    }
    LedgerStationsFigures figures = CheckStations(setup, runs);
    figures.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    figures.drops = drops;
    figures.faults = faults;
    return figures;
}

// Gathers three accounts of the run, from the tags, the server and the journals, and counts for
// each property the places where they disagree. It needs the stations finished and their folders
// in place. If a query fails, failure is set and the missing rows show up as violations as well.
LedgerStationsFigures CheckStations(const LedgerStationsSetup& setup, const std::vector<StationRun>& runs)
{
    LedgerStationsFigures figures;

    // A multiset, because an identity on two tags must stay in it twice.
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
    std::map<unsigned long long, std::string> rows; // each identity's state on the server
    WindowRows(setup, "issued_identities", "state", figures.failure,
               [&](unsigned long long identity, const std::string& state) { rows[identity] = state; });
    std::multiset<std::pair<unsigned long long, std::string>> serverEvents;
    WindowRows(setup, "issued_identity_events", "event", figures.failure,
               [&](unsigned long long identity, const std::string& event) { serverEvents.emplace(identity, event); });

    LedgerStationsProperty twice{"no identity on two tags"};
    LedgerStationsProperty countedRow{"every counted identity has its row on the server, counted"};
    LedgerStationsProperty journalRow{"every counted identity has its reserved and counted rows in its station's journal"};
    LedgerStationsProperty doubled{"no event has two rows in a journal (but a reservation released and taken again)"};
    LedgerStationsProperty taggedRow{"every identity on a tag is on the server"};
    LedgerStationsProperty sequence{"the server's identities form one sequence from the start"};
    LedgerStationsProperty all{"each station counted all its tags"};
    LedgerStationsProperty agree{"each identity's latest state in the journals is its state on the server"};
    LedgerStationsProperty story{"the server's events are the journals' rows, one for one"};
    using Moment = std::array<int, 7>;
    std::map<unsigned long long, std::pair<Moment, std::string>> latest; // in all the journals
    std::multiset<std::pair<unsigned long long, std::string>> journalEvents;
    for (const unsigned long long identity : onTags) {
        // The loop meets each copy, so an identity on two tags gives two violations, one on three
        // tags three.
        twice.violations += onTags.count(identity) > 1 ? 1 : 0;
        taggedRow.violations += rows.contains(identity) ? 0 : 1;
    }
    for (const unsigned long long identity : counted) {
        const auto row = rows.find(identity);
        countedRow.violations += row != rows.end() && row->second == "counted" ? 0 : 1;
    }
    for (std::size_t station = 0; station < runs.size(); ++station) {
        // Counted per station, so events in two stations' journals are not taken for doubles.
        std::map<std::pair<unsigned long long, EntryState>, int> events;
        ReadJournals(StationFolder(setup, static_cast<int>(station)), [&](const LedgerEntry& entry) {
            const std::optional<std::string_view> name = StateName(entry.state);
            if (!name || entry.identity.empty())
                return;
            const unsigned long long identity = std::stoull(entry.identity, nullptr, 16);
            if (entry.state == EntryState::Reserved || entry.state == EntryState::Counted || entry.state == EntryState::Released)
                ++events[{identity, entry.state}];
            // Takes in every named state, also those that events above leaves out, since the
            // server's events are compared with all of them.
            journalEvents.emplace(identity, *name);
            const RecordTime& t = entry.time;
            // Arrays compare from the first element on, so year to millisecond in this order
            // compares as time.
            const Moment moment{t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond};
            if (IsIdentityState(entry.state)) {
                auto& [time, state] = latest[identity];
                // An empty state means that the entry was just made. On equal times the row read
                // later wins, so a reservation and its count in the same millisecond leave
                // "counted".
                if (state.empty() || time <= moment)
                    latest[identity] = {moment, std::string(*name)};
            }
        });
        for (const auto& [event, rowCount] : events) {
            const auto released = events.find({event.first, EntryState::Released});
            // Each release allows one more reservation: reserved twice and released once gives 2
            // against 1 + 1, which is in order; a third reservation is a violation. A second
            // counted row is one in any case.
            const int again = event.second == EntryState::Reserved && released != events.end() ? released->second : 0;
            doubled.violations += event.second != EntryState::Released && rowCount > 1 + again ? 1 : 0;
        }
        for (const unsigned long long identity : runs[station].counted) {
            // Both rows must be in this station's own journal; a row in another station's does not
            // help.
            const bool rowsThere = events.contains({identity, EntryState::Reserved}) &&
                                   events.contains({identity, EntryState::Counted});
            journalRow.violations += rowsThere ? 0 : 1;
        }
    }
    // The map runs in rising order, and after a gap the count goes on from the identity found, so
    // a gap costs one violation whatever its length. From start 100, the rows 100, 101, 104, 105
    // give one, at 104.
    unsigned long long expected = setup.start;
    for (const auto& [identity, state] : rows) {
        sequence.violations += identity == expected ? 0 : 1;
        expected = identity + 1;
        // An identity on the server that no station counted, for instance one reserved and then
        // given up.
        figures.recordedGaps += counted.contains(identity) ? 0 : 1;
    }
    for (const StationRun& run : runs)
        all.violations += static_cast<long long>(run.counted.size()) == setup.tagsPerStation ? 0 : 1;
    for (const auto& [identity, state] : rows) {
        const auto journal = latest.find(identity);
        agree.violations += journal != latest.end() && journal->second.second == state ? 0 : 1;
    }
    // The other direction: identities that the journals know and the server lacks, which the loop
    // above can't meet.
    for (const auto& [identity, state] : latest)
        agree.violations += rows.contains(identity) ? 0 : 1;
    // An event twice on the server and once in the journals gives two violations, as the loop
    // meets both copies. Differing counts are settled here, so the loop below looks only for
    // events the server lacks altogether.
    for (const auto& event : serverEvents)
        story.violations += journalEvents.count(event) == serverEvents.count(event) ? 0 : 1;
    for (const auto& event : journalEvents)
        story.violations += serverEvents.contains(event) ? 0 : 1;
    figures.properties = {twice, countedRow, journalRow, doubled, taggedRow, sequence, all, agree, story};
    return figures;
}

// One name and one value to a line, as in "counted 42". The names hold no blanks, because
// StationRunOfText splits at white space. The two waiting times are not part of the text.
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
    // Ends at the end of the text or at the first pair whose value is not a number; what was read
    // until then is kept. Identities of 40 bits fit the signed value. A name that is none of
    // written, counted or stops sets passedOver.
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
