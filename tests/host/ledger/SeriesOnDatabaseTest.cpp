// A production series of a station whose ledger is the test server, on the simulated reader:
// a list's entries that another station took are skipped.
#include "OdbcTestServer.h"
#include "batch/BatchSeries.h"
#include "batch/Em4001IdentityKind.h"
#include "batch/IdArithmetic.h"
#include "bench/LedgerStations.h"
#include "ledger/FileLedger.h"
#include "ledger/FixedStation.h"
#include "ledger/LedgerRelay.h"
#include "ledger/MirroredLedger.h"
#include "ledger/OdbcLedger.h"
#include "ledger/PlainRecordFolder.h"
#include "reader/ReaderGate.h"
#include "simulator/SimulatorControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Runs whole production series as STATION-1 on the simulated reader, while a second ledger on the
// same server plays STATION-2: it takes identities away and reads back what the server holds.
// Start has to come before a batch, as it connects the reader and opens the ledger; the tests then
// drive the batch by Tick. Results are judged by the ticks and by the server's rows, not by
// STATION-1's own copy.
const CEm4001IdentityKind kKind;

LedgerEntry OtherStationsReservation(const std::string& identity)
{
    LedgerEntry entry;
    entry.kind = entry.page = std::string(kKind.RecordPageName());
    entry.identity = identity;
    entry.station = "STATION-2";
    entry.port = "COM4";
    entry.time = RecordTime{2026, 12, 17, 8, 0, 0, 0};
    return entry;
}

// A station's ledger whose link to the server drops right after each reservation: the look-ups
// that guard the tag's write then find no server.
class CLinkDropsAfterReserving final : public CLedgerRelay {
public:
    // The base takes its reference from *ledger before the pointer is moved into the member: bases
    // are initialized first, and the move leaves the ledger itself where it was.
    CLinkDropsAfterReserving(std::unique_ptr<CLedger> ledger, std::string connection)
        : CLedgerRelay(*ledger), m_ledger(std::move(ledger)), m_connection(std::move(connection))
    {
    }
    Reservation Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure) override
    {
        const Reservation reservation = CLedgerRelay::Reserve(entry, failure);
        // Dropped only after the inner call has returned, so a reservation made is already on the
        // server when the link goes. This ends the connection of the fixture's m_otherStation as
        // well.
        DropOtherConnections(m_connection);
        return reservation;
    }

private:
    std::unique_ptr<CLedger> m_ledger;
    std::string m_connection;
};

class SeriesOnDatabase : public OnTestServer {
protected:
    void SetUp() override
    {
        OnTestServer::SetUp();
        // GTEST_SKIP in the base leaves only the base's SetUp; without this check the lines below
        // would go on without a server.
        if (IsSkipped())
            return;
        fs::create_directories(m_folder);
        m_otherStation.emplace(m_connection);
        ASSERT_FALSE(m_otherStation->Load());
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Lays the scenario's tags out, connects the reader and gives the series the server's
    // ledger with its copy in the station's records folder.
    void Start(const char* scenario, const SeriesOptions& options, SeriesOption changed, bool linkDrops = false)
    {
        std::string error;
        ASSERT_TRUE(sim::LoadScenario(scenario, &error)) << error;
        ASSERT_EQ(m_gate.OpenComPort(3, 19200), 0);
        ASSERT_EQ(m_gate.SysSetCom(0), 0);
        m_series.ChangeOptions(options, changed);
        std::unique_ptr<CLedger> ledger =
            MakeLedger(m_connection, std::make_unique<CFileLedger>(m_folder / "records", m_journal, "test"));
        if (linkDrops)
            ledger = std::make_unique<CLinkDropsAfterReserving>(std::move(ledger), m_connection);
        ASSERT_EQ(m_series.OpenLedger(std::move(ledger)), std::nullopt);
    }

    // The lines of the ticks until the run ends.
    std::vector<std::string> RunToItsEnd()
    {
        std::vector<std::string> lines;
        // The limit of 500 ticks keeps a series that never ends from hanging the test. The caller
        // must check Run() to tell a finished run from one cut off here.
        for (int tick = 0; tick < 500 && m_series.Run() != BatchRun::None; ++tick) {
            const SeriesTick result = m_series.Tick();
            lines.insert(lines.end(), result.lines.begin(), result.lines.end());
        }
        return lines;
    }

    EntryState StateOnServer(const std::string& identity) const
    {
        const std::optional<LedgerEntry> row = m_otherStation->Find(kKind.RecordPageName(), identity);
        EXPECT_TRUE(row) << identity;
        // RunStart stands for a missing row: neither test expects it, so the caller's comparison
        // fails too, and an empty optional is never dereferenced.
        return row ? row->state : EntryState::RunStart;
    }

    // The first number the tests issue; the list test uses m_start to m_start + 3. Members are
    // initialized in the order declared, which matters here: m_folder needs m_start, m_gate needs
    // m_table, and m_series needs m_gate and m_station.
    const unsigned long long m_start = FreshStart();
    const fs::path m_folder = fs::temp_directory_path() / ("series-on-database-" + IdentityText(m_start));
    ReaderEntryTable m_table = [] {
        ReaderEntryTable table;
        sim::FillEntryTable(table);
        return table;
    }();
    CReaderGate m_gate{m_table};
    CFixedStation m_station{"STATION-1", "COM3", RecordTime{2026, 12, 17, 9, 0, 0, 0}};
    CBatchSeries m_series{m_gate, kKind, m_station, " data."};
    CPlainRecordFolder m_journal{m_folder / "records"};
    std::optional<COdbcLedger> m_otherStation; // another station on the same server
};

} // namespace

TEST_F(SeriesOnDatabase, AListSkipsTheEntriesAnotherStationTookAndIsCountedOnTheServer)
{
    std::vector<std::string> entries;
    std::string list;
    for (unsigned long long i = 0; i < 4; ++i)
        list += entries.emplace_back(IdentityText(m_start + i)) + "\n";
    // The unnamed stream closes at the end of the statement, so the whole list is on disk before
    // LoadList reads it.
    std::ofstream(m_folder / "ids.txt", std::ios::binary) << list;
    std::optional<LedgerFailure> failure;
    ASSERT_EQ(m_otherStation->Reserve(OtherStationsReservation(entries[1]), failure), Reservation::Reserved);

    SeriesOptions options;
    options.chip = ChipType::T55x7;
    options.fromFile = true;
    Start("latency-scale = 0\ntrace-memory = 64\nfeeder t5577 every=6 count=100\n", options, SeriesOption::FromFile);
    ASSERT_TRUE(m_series.LoadList(m_folder / "ids.txt"));
    const std::vector<std::size_t> issued = m_series.IssuedListEntries(m_series.UnconfirmedListEntries());
    EXPECT_EQ(issued, std::vector<std::size_t>{1}) << "taken before the run";
    m_series.StartListBatch(issued, IssuedEntries::Skip);
    // Reserved after the issued entries were determined and before the first tick: the skipped set
    // {1} does not hold this entry, so the run itself has to notice it.
    ASSERT_EQ(m_otherStation->Reserve(OtherStationsReservation(entries[2]), failure), Reservation::Reserved)
        << "taken during the run, before its first write here";
    const std::vector<std::string> lines = RunToItsEnd();

    ASSERT_EQ(m_series.Run(), BatchRun::None) << "the list finished";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(entries[2]) != std::string::npos; }),
              1)
        << "one line names the entry skipped during the run";
    // The first and last entries went onto tags here; the middle two still show STATION-2's
    // reservations, which this run must not turn into counted ones.
    const EntryState expected[] = {EntryState::Counted, EntryState::Reserved, EntryState::Reserved, EntryState::Counted};
    for (std::size_t entry = 0; entry < entries.size(); ++entry)
        EXPECT_EQ(StateOnServer(entries[entry]), expected[entry]) << entries[entry];
}

TEST_F(SeriesOnDatabase, ALinkLostAfterTheReservationStopsTheSeriesBeforeTheTagIsWritten)
{
    SeriesOptions options;
    options.chip = ChipType::T55x7;
    options.continuous = options.increase = true;
    Start("latency-scale = 0\ntrace-memory = 64\nfeeder t5577 every=6 count=100\n", options, SeriesOption::Increase, true);
    const Em4001Id first = Em4001IdFromNumber(m_start);
    m_series.StartContinuousBatch(IdentityBytes(first.begin(), first.end()));

    // One tick is enough: by its end the identity is reserved, the link is gone and the look-up
    // before the write has failed.
    const SeriesTick tick = m_series.Tick();
    EXPECT_EQ(tick.end, SeriesEnd::RecordFailed) << "the tag's look-up found no server";
    EXPECT_NE(tick.failure.find(L"No tag was written."), std::wstring::npos) << "stopped before the write";
    EXPECT_TRUE(tick.lines.empty()) << "no tag counted";
    EXPECT_EQ(m_series.Run(), BatchRun::None);
    // The drop cut this station's connection too, so it loads again before it is asked for the
    // row.
    ASSERT_FALSE(m_otherStation->Load());
    EXPECT_EQ(StateOnServer(IdentityText(m_start)), EntryState::Reserved) << "reserved, and on no tag";
}
