// A "From File" run of a station whose ledger is the test server: the entries another station
// took, before the run or during it, are skipped, and the entries written are counted there.
#include "OdbcTestServer.h"
#include "batch/BatchSeries.h"
#include "batch/Em4001IdentityKind.h"
#include "bench/LedgerStations.h"
#include "ledger/FileLedger.h"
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

const CEm4001IdentityKind kKind;

// This station's stamp; its list run keeps its rows on the ledger alone.
class CStationStamp final : public CSeriesRecord {
public:
    std::optional<RecordFailure> Open() override { return std::nullopt; }
    std::optional<RecordFailure> Append(RecordRow) override { return std::nullopt; }
    void Stamp(RecordRow& row) const override
    {
        row.time = RecordTime{2026, 12, 17, 9, 0, 0, 0};
        // The name by which the final check tells this station's rows from the other's.
        row.computer = "STATION-1";
        row.port = "COM3";
    }
};

// Takes the kind from the same identity kind the series uses; under another kind the reservation
// would not stand in the way of the list's entry.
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

class ListRunOnDatabase : public OnTestServer {};

} // namespace

TEST_F(ListRunOnDatabase, EntriesAnotherStationTookAreSkippedAndTheRestCountedOnTheServer)
{
    std::string error;
    ASSERT_TRUE(sim::LoadScenario("latency-scale = 0\ntrace-memory = 64\nfeeder t5577 every=6 count=100\n", &error))
        << error;
    ReaderEntryTable table;
    sim::FillEntryTable(table);
    CReaderGate gate(table);
    ASSERT_EQ(gate.OpenComPort(3, 19200), 0);
    ASSERT_EQ(gate.SysSetCom(0), 0);

    // Four consecutive identities from a fresh start, so that rows already on the server do not
    // count as taken. The same text goes into the vector and, one to a line, into the list file.
    const unsigned long long start = FreshStart();
    std::vector<std::string> entries;
    std::string list;
    for (unsigned long long i = 0; i < 4; ++i)
        list += entries.emplace_back(IdentityText(start + i)) + "\n";
    const fs::path folder = fs::temp_directory_path() / ("list-run-" + entries[0]);
    fs::create_directories(folder);
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before LoadList reads it.
    std::ofstream(folder / "ids.txt", std::ios::binary) << list;

    // A ledger of its own, straight on the server and without a local copy. It plays the other
    // station and later reads the results back.
    COdbcLedger otherStation(m_connection);
    ASSERT_FALSE(otherStation.Load());
    std::optional<LedgerFailure> failure;
    // Taken before the list is loaded, so the series can already report it: IssuedListEntries must
    // give index 1, counted from zero.
    ASSERT_EQ(otherStation.Reserve(OtherStationsReservation(entries[1]), failure), Reservation::Reserved);

    CStationStamp record;
    CBatchSeries series(gate, kKind, record, " data.");
    SeriesOptions options;
    options.chip = ChipType::T55x7;
    options.fromFile = true;
    series.ChangeOptions(options, SeriesOption::FromFile);
    CPlainRecordFolder journal(folder / "records");
    ASSERT_EQ(series.OpenLedger(MakeLedger(m_connection, std::make_unique<CFileLedger>(folder / "records", journal, "test"))),
              std::nullopt);
    ASSERT_TRUE(series.LoadList(folder / "ids.txt"));
    const std::vector<std::size_t> issued = series.IssuedListEntries();
    EXPECT_EQ(issued, std::vector<std::size_t>{1}) << "taken before the run";
    series.StartListBatch(issued, IssuedEntries::Skip);
    // Comes after the start but before the first Tick. The entry is not among those passed as
    // issued, so the run can learn of it from the ledger alone and must then skip it instead of
    // stopping.
    ASSERT_EQ(otherStation.Reserve(OtherStationsReservation(entries[2]), failure), Reservation::Reserved)
        << "taken during the run, before its first write here";

    std::vector<std::string> lines;
    // The limit of 500 ticks turns a run that never ends into a failure at the check below, where
    // it would otherwise hang.
    for (int tick = 0; tick < 500 && series.Run() != BatchRun::None; ++tick) {
        const SeriesTick result = series.Tick();
        lines.insert(lines.end(), result.lines.begin(), result.lines.end());
    }
    // Done before the checks on the result, so the folder goes even if one of them ends the test.
    fs::remove_all(folder);

    ASSERT_EQ(series.Run(), BatchRun::None) << "the list finished";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(entries[2]) != std::string::npos; }),
              1)
        << "one line names the entry skipped during the run";
    // In the order of the list: the first and last entries are written and counted here, while the
    // two in the middle keep the other station's reservation, neither taken over nor counted.
    const std::pair<const char*, EntryState> expected[] = {{"STATION-1", EntryState::Counted},
                                                           {"STATION-2", EntryState::Reserved},
                                                           {"STATION-2", EntryState::Reserved},
                                                           {"STATION-1", EntryState::Counted}};
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        // Asked through the other station's ledger, so the answer comes from the server and not
        // from the files this station keeps.
        const std::optional<LedgerEntry> row = otherStation.Find(kKind.RecordPageName(), entries[entry]);
        ASSERT_TRUE(row) << entries[entry];
        EXPECT_EQ(row->station, expected[entry].first) << entries[entry];
        EXPECT_EQ(row->state, expected[entry].second) << entries[entry];
    }
}
