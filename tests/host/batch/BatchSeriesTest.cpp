// A production series on the simulated reader: the options' rules, the ID list, and the
// ledger kept before a count shows.
#include "batch/BatchSeries.h"
#include "batch/Em4001IdentityKind.h"
#include "common/Conversions.h"
#include "ledger/FileLedger.h"
#include "ledger/FixedStation.h"
#include "ledger/LedgerRelay.h"
#include "ledger/MemoryLedger.h"
#include "ledger/PlainRecordFolder.h"
#include "reader/ReaderGate.h"
#include "simulator/SimulatorControl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const CEm4001IdentityKind kKind;
// Ends in 00 so that an increasing run gives 0100000000, 0100000001 and so on; the tests build the
// identities they expect by changing the last digit.
const IdentityBytes kFirst{0x01, 0x00, 0x00, 0x00, 0x00};
constexpr char kOtherStation[] = "STATION-2";

// A ledger in memory that can be made to refuse reading, reserving or keeping a tag: the
// counted tag numbered failCountAt (from 0) finds the disk full.
class CTestLedger : public CLedgerRelay {
public:
    CTestLedger() : CLedgerRelay(memory) {}

    // A load failure is returned before the memory ledger is involved, so the series sees a ledger
    // it cannot read at all.
    std::optional<LedgerFailure> Load() override { return loadFailure; }
    Reservation Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure) override
    {
        // The refusal is reported twice, by the return value and through the reference parameter,
        // and nothing is put in memory. A reservation refused this way leaves no trace that a
        // later check could mistake for an issued identity.
        if (reserveFailure) {
            failure = reserveFailure;
            return Reservation::Failed;
        }
        return memory.Reserve(entry, failure);
    }
    std::optional<LedgerFailure> Record(const LedgerEntry& entry) override
    {
        // The checks go from narrow to wide: countFailure refuses any counted tag, failCountAt
        // refuses from one particular count on, and recordFailure refuses entries of any state.
        // With failCountAt at 2, the first two counted entries are kept and the third is refused.
        // As a refused entry is not stored, the size stays at 2 and later counts are refused as
        // well.
        if (countFailure && entry.state == EntryState::Counted)
            return countFailure;
        if (entry.state == EntryState::Counted && Counted().size() == failCountAt)
            return LedgerFailure{L"R:\\records\\production.csv", L"The disk is full."};
        return recordFailure ? recordFailure : memory.Record(entry);
    }

    // The identities this station put on it in this state, in order.
    std::vector<std::string> Identities(EntryState state) const
    {
        // Entries of the other station are left out, so tests can seed a ledger with identities
        // counted elsewhere and still compare against just what the series did. Entries stay when
        // a later state follows: an identity that was reserved and then counted appears under both
        // states, and one counted twice appears twice.
        std::vector<std::string> identities;
        for (const LedgerEntry& entry : memory.Entries())
            if (entry.state == state && entry.station != kOtherStation)
                identities.push_back(entry.identity);
        return identities;
    }

    // This station's counted entries, in order.
    std::vector<LedgerEntry> Counted() const
    {
        std::vector<LedgerEntry> counted;
        for (const LedgerEntry& entry : memory.Entries())
            if (entry.state == EntryState::Counted && entry.station != kOtherStation)
                counted.push_back(entry);
        return counted;
    }

    // Public so that tests can put entries in directly, past the failures set below, and look at
    // the raw order of entries.
    CMemoryLedger memory;
    // The largest value stands for no limit, as the number of counted entries will not reach it.
    std::size_t failCountAt = std::numeric_limits<std::size_t>::max();
    std::optional<LedgerFailure> loadFailure;
    std::optional<LedgerFailure> reserveFailure;
    std::optional<LedgerFailure> countFailure;
    std::optional<LedgerFailure> recordFailure;
};

// Builds an entry as another station would have left it. Tests that need some other state or
// station start from this one and overwrite those fields.
LedgerEntry CountedElsewhere(const std::string& identity)
{
    LedgerEntry entry;
    entry.state = EntryState::Counted;
    entry.kind = entry.page = std::string(kKind.RecordPageName());
    entry.identity = identity;
    entry.station = kOtherStation;
    entry.port = "COM4";
    return entry;
}

// Five bools in a row are easy to swap: they stand for password, change of password, continuous,
// increase and from file, in that order. Lock and protect are not covered, and the locking test
// sets them on the result.
SeriesOptions Options(ChipType chip, bool password, bool changePassword, bool continuous, bool increase, bool fromFile)
{
    return {chip, password, changePassword, continuous, increase, fromFile};
}
// A blank tag taken away after its write, before its read-back; another blank one follows.
constexpr char kTagLeavesBeforeReadBack[] = "latency-scale = 0\ntrace-memory = 64\ntag t5577 reads=3\ntag t5577\n";
// Only the start of the line; a test appends the identity it expects, such as 0100000000.
constexpr char kSetAsideLine[] = "已写入但未能校验，请将此标签放到一边/Written but not verified, set this tag aside: ";

// Joins a real series to the simulated reader. The simulator fills the entry table, the gate calls
// through that table, and the series works through the gate while it writes to whichever ledger it
// was given last. A test lays out tags with a scenario, chooses options or a list, starts a run
// and then ticks it by hand. Afterwards it compares the lines shown, the ledger entries and, where
// it matters, the tags themselves or the calls made to the reader.
class BatchSeriesTest : public ::testing::Test {
protected:
    // The gate was constructed on m_table before this fills it, and some tests swap single entries
    // later on. Both work only because the gate looks at m_table itself and not at a copy taken
    // earlier.
    BatchSeriesTest() { sim::FillEntryTable(m_table); }

    void SetUp() override
    {
        // The process number keeps test processes running side by side out of each other's folder.
        // Within one process the same folder is made and removed again around each test.
        m_dir = fs::temp_directory_path() / ("series-test-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        LoadScenario("latency-scale = 0\ntrace-memory = 64\nfeeder t5577 every=6 count=100\n");
        // Each test starts with an empty ledger owned by the series. Once a test opens another
        // one, m_ledger must no longer be used; the reference returned by UseLedger takes its
        // place.
        m_ledger = &UseLedger();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Lays the scenario's tags out and connects the reader.
    void LoadScenario(const char* scenario)
    {
        std::string error;
        // A failed ASSERT leaves only this helper and not the test that called it. The helper may
        // also be called in the middle of a run, which changes the tags under a series that goes
        // on ticking.
        ASSERT_TRUE(sim::LoadScenario(scenario, &error)) << error;
        ASSERT_EQ(m_gate.OpenComPort(3, 19200), 0);
        ASSERT_EQ(m_gate.SysSetCom(0), 0);
    }

    void ChooseChip(ChipType chip, bool continuous, bool increase)
    {
        // Starts from default options, so whatever an earlier case or list had switched on is
        // gone, from file included.
        SeriesOptions options;
        options.chip = chip;
        options.continuous = continuous;
        options.increase = increase;
        m_series.ChangeOptions(options, SeriesOption::Chip);
    }

    fs::path WriteList(const std::string& content)
    {
        const fs::path file = m_dir / "ids.txt";
        // Binary mode keeps the line ends exactly as the test wrote them, \r\n or \n. The stream
        // is a temporary, so the file is flushed and closed at the end of this statement, before
        // anybody loads it.
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    // Ticks until the run ends or maxTicks pass; the ticks that counted a tag, added a line or
    // ended the run.
    std::vector<SeriesTick> RunTicks(int maxTicks) { return RunTicks(m_series, maxTicks); }
    // Drops the ticks in which nothing happened, such as waiting for the next tag, so a test can
    // index the result by tag. The tick that ends a run is kept as well, because Run() is looked
    // at only before the next tick. maxTicks bounds a run that would not end by itself: an
    // exhausted scenario then makes an assertion fail and does not hang the test.
    static std::vector<SeriesTick> RunTicks(CBatchSeries& series, int maxTicks)
    {
        std::vector<SeriesTick> counted;
        for (int tick = 0; tick < maxTicks && series.Run() != BatchRun::None; ++tick) {
            SeriesTick result = series.Tick();
            if (!result.written.empty() || !result.lines.empty() || result.end != SeriesEnd::Running)
                counted.push_back(std::move(result));
        }
        return counted;
    }

    void ChooseList(CBatchSeries& series, const std::string& content)
    {
        // The file has the same name each time, which is why ledger entries of list runs are
        // expected to name ids.txt.
        series.ChangeOptions(Options(ChipType::T55x7, false, false, false, false, true), SeriesOption::FromFile);
        ASSERT_TRUE(series.LoadList(WriteList(content)));
    }

    // A list run killed between two tags, right after it reserved identity: no stop, nothing released.
    void KillListRunAt(CMemoryLedger& kept, const std::string& list, const char* identity)
    {
        CBatchSeries killed{m_gate, kKind, m_station, " data."};
        LoadScenario("latency-scale = 0\nfeeder t5577 every=6 count=100\n");
        ChooseList(killed, list);
        // The series owns only a relay; the entries themselves go to kept, which belongs to the
        // caller. That is how they survive when the killed series is destroyed.
        ASSERT_EQ(killed.OpenLedger(std::make_unique<CLedgerRelay>(kept)), std::nullopt);
        killed.StartListBatch();
        for (int tick = 0; tick < 500; ++tick) {
            killed.Tick();
            // Looked up after each tick, so the helper returns on the first tick that leaves the
            // identity reserved. Returning destroys the series without a Stop, and no RunStop or
            // Released entry is asked for. For 0000000007 in a list of four, the two entries
            // before it are counted by then and the fourth has not been touched.
            const std::optional<LedgerEntry> reserved = kept.Find(kKind.RecordPageName(), identity);
            if (reserved && reserved->state == EntryState::Reserved)
                return;
        }
        FAIL() << identity << " never reserved";
    }

    // Gives the series a ledger holding the identities counted elsewhere.
    CTestLedger& UseLedger(std::initializer_list<const char*> countedElsewhere = {})
    {
        auto ledger = std::make_unique<CTestLedger>();
        for (const char* identity : countedElsewhere)
            ledger->memory.Record(CountedElsewhere(identity));
        // The reference has to be taken before the pointer is moved away. It stays usable as long
        // as the series holds this ledger, that is, until the next OpenLedger.
        CTestLedger& kept = *ledger;
        EXPECT_EQ(m_series.OpenLedger(std::move(ledger)), std::nullopt);
        return kept;
    }

    static std::vector<std::string> Lines(const std::vector<SeriesTick>& ticks)
    {
        // Flattens the lines of several ticks into one list, since one tick can add more than one
        // line and the tests care about their order.
        std::vector<std::string> lines;
        for (const SeriesTick& tick : ticks)
            lines.insert(lines.end(), tick.lines.begin(), tick.lines.end());
        return lines;
    }

    ReaderEntryTable m_table;
    // The series refers to the gate, the kind and the station, so these have to be declared before
    // it and outlive it.
    CReaderGate m_gate{m_table};
    // Port and time are fixed, so entries do not depend on the machine or the clock. The port
    // matters too: reservations under STATION-1 and COM3 are the ones a test expects to be this
    // reader's own.
    CFixedStation m_station{"STATION-1", "COM3", RecordTime{2026, 12, 17, 8, 0, 0, 0}};
    CBatchSeries m_series{m_gate, kKind, m_station, " data."};
    CTestLedger* m_ledger = nullptr; // the one the series opened first
    fs::path m_dir;
};

} // namespace

TEST_F(BatchSeriesTest, OptionsFollowTheirRules)
{
    constexpr ChipType em = ChipType::Em4305;
    struct Case {
        const char* name;
        SeriesOptions shown;
        SeriesOption changed;
        SeriesOptions expected;
    };
    // Each case gives the options as shown just after a click, together with the option that was
    // clicked. The second part is needed because the same state can be resolved in two ways: a new
    // password without a password is dropped when Password was changed, but switches the password
    // on when ChangePassword was changed.
    const Case cases[] = {
        {"passwords only for EM4305", Options(ChipType::HitagS, true, true, false, false, false), SeriesOption::Chip,
         Options(ChipType::HitagS, false, false, false, false, false)},
        {"EM4305 keeps them", Options(em, true, true, false, false, false), SeriesOption::Chip,
         Options(em, true, true, false, false, false)},
        {"no new password without password", Options(em, false, true, false, false, false), SeriesOption::Password,
         Options(em, false, false, false, false, false)},
        {"new password asks for the password", Options(em, false, true, false, false, false),
         SeriesOption::ChangePassword, Options(em, true, true, false, false, false)},
        {"continuous ends from file", Options(em, false, false, true, false, true), SeriesOption::Continuous,
         Options(em, false, false, true, false, false)},
        {"no increase without continuous", Options(em, false, false, false, true, false), SeriesOption::Continuous,
         Options(em, false, false, false, false, false)},
        {"increase is continuous", Options(em, false, false, false, true, true), SeriesOption::Increase,
         Options(em, false, false, true, true, false)},
        {"from file is neither", Options(em, false, false, true, true, true), SeriesOption::FromFile,
         Options(em, false, false, false, false, true)},
    };
    for (const Case& c : cases) {
        m_series.ChangeOptions(c.shown, c.changed);
        EXPECT_EQ(m_series.Options(), c.expected) << c.name;
    }

    // The last case left from file switched on. Preparing a read clears it while the chip stays
    // EM4305.
    m_series.PrepareRead();
    EXPECT_EQ(m_series.Options(), Options(em, false, false, false, false, false)) << "a read neither increases nor lists";
}

TEST_F(BatchSeriesTest, ListLoadingCountsTheEntriesAndAnEmptyListEndsFromFile)
{
    m_series.ChangeOptions(Options(ChipType::T55x7, false, false, false, false, true), SeriesOption::FromFile);
    // The line of the wrong length is named after the total.
    EXPECT_EQ(m_series.LoadList(WriteList("0123456789\r\n012345678\r\nAAAAAAAAAA\r\n")),
              (std::vector<std::string>{"A total of 2 data.", "跳过的行（长度不是 10 个字符）：1（第 2 行）/Lines "
                                                              "skipped, not 10 characters long: 1 (line 2)"}));
    EXPECT_EQ(m_series.ListTotal(), 2);
    EXPECT_TRUE(m_series.Options().fromFile);

    EXPECT_EQ(m_series.LoadList(m_dir / "missing.txt"), std::nullopt);
    EXPECT_EQ(m_series.ListTotal(), 2) << "a list that cannot be read leaves the loaded one";

    // The only line has 5 characters and not 10, so nothing is left to load. front() picks the
    // total, as the line about skipped lines comes after it. Unlike the missing file above, a list
    // that was read and found empty does replace the loaded one.
    EXPECT_EQ(m_series.LoadList(WriteList("12345\r\n")).value().front(), "A total of 0 data.");
    EXPECT_FALSE(m_series.HasList());
    EXPECT_FALSE(m_series.Options().fromFile);
}

TEST_F(BatchSeriesTest, AListBatchPutsEveryEntryOnRecordWithItsFileAndEnds)
{
    m_series.ChangeOptions(Options(ChipType::T55x7, false, false, false, false, true), SeriesOption::FromFile);
    ASSERT_TRUE(m_series.LoadList(WriteList("0123456789\nAAAAAAAAAA\n0000000007\n")));
    m_series.StartListBatch();
    const std::vector<SeriesTick> counted = RunTicks(500);

    // Three ticks and not four: the last entry is counted and the list finished in one tick, as
    // the check of counted.back() below confirms.
    ASSERT_EQ(counted.size(), 3u);
    const std::vector<LedgerEntry> rows = m_ledger->Counted();
    ASSERT_EQ(rows.size(), 3u);
    const char* entries[] = {"0123456789", "AAAAAAAAAA", "0000000007"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // A list run puts two spaces after the colon, a continuous run only one.
        EXPECT_EQ(counted[i].lines, std::vector<std::string>{"Tag counter:  " + std::to_string(i + 1) + " " + entries[i]});
        EXPECT_EQ(counted[i].listPosition, static_cast<long long>(i + 1));
        EXPECT_EQ(rows[i].identity, entries[i]);
        // Ledger positions count from 1, while the entry indexes that the series returns, for
        // example from IssuedListEntries, count from 0.
        EXPECT_EQ(rows[i].listEntry, static_cast<long long>(i + 1));
        EXPECT_EQ(rows[i].listFile, "ids.txt");
        EXPECT_EQ(rows[i].chip, "T55X7");
    }
    EXPECT_EQ(counted.back().end, SeriesEnd::ListFinished);
    EXPECT_FALSE(m_series.Options().fromFile);
}

TEST_F(BatchSeriesTest, ACountShowsOnlyOnceOnRecordAndARecordFailureStopsTheRun)
{
    ChooseChip(ChipType::T55x7, true, true);
    // Tags 1 and 2 are kept and the count of tag 3 is refused. Three ticks are therefore reported
    // below but only two entries are on the ledger.
    m_ledger->failCountAt = 2;
    m_series.StartContinuousBatch(kFirst);
    const std::vector<SeriesTick> counted = RunTicks(500);

    ASSERT_EQ(counted.size(), 3u);
    EXPECT_EQ(m_series.Run(), BatchRun::None);
    const std::vector<LedgerEntry> rows = m_ledger->Counted();
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(counted[i].lines, std::vector<std::string>{"Tag counter: " + std::to_string(i + 1) + " 010000000" +
                                                             std::to_string(i)});
        EXPECT_EQ(rows[i].counter, static_cast<long long>(i + 1));
        EXPECT_EQ(rows[i].identity, "010000000" + std::to_string(i));
    }
    const SeriesTick& failed = counted.back();
    EXPECT_TRUE(failed.lines.empty()) << "no counter line for a tag not on record";
    EXPECT_EQ(failed.end, SeriesEnd::RecordFailed);
    // The third tag already carries 0100000002 although its count was refused, so that identity
    // must not be offered again and the next one is 0100000003.
    EXPECT_EQ(failed.nextIdentity, (IdentityBytes{0x01, 0x00, 0x00, 0x00, 0x03})) << "no tag carries it yet";
    EXPECT_EQ(failed.failure, L"无法写入生产记录/The production record cannot be written.\n"
                              L"批量写卡已停止/The batch has stopped.\n"
                              L"刚写入的标签/Tag just written: 0100000002\n"
                              L"记录文件/Record file: R:\\records\\production.csv\n"
                              L"原因/Reason: The disk is full.");
}

TEST_F(BatchSeriesTest, SingleWritesAndARecordThatCannotBeKeptAreReported)
{
    ChooseChip(ChipType::HitagS, false, false);
    std::wstring failure;
    // A single write has two halves around the write itself: the identity is reserved first, and
    // the result is recorded afterwards with whether it verified.
    EXPECT_EQ(m_series.ReserveSingleWrite(kFirst, failure), Reservation::Reserved);
    EXPECT_EQ(m_ledger->Identities(EntryState::Reserved), std::vector<std::string>{"0100000000"}) << "before the write";
    EXPECT_EQ(m_series.RecordSingleWrite(kFirst, true), std::nullopt);
    const std::vector<LedgerEntry> rows = m_ledger->Counted();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].chip, "HITAG_S");
    EXPECT_EQ(rows[0].counter, std::nullopt);
    EXPECT_EQ(rows[0].run, 0) << "outside a series";

    // Counted, or counted at another station: refused, for the operator to decide.
    EXPECT_EQ(m_series.ReserveSingleWrite(kFirst, failure), Reservation::Taken);
    m_ledger->memory.Record(CountedElsewhere("0100000001"));
    EXPECT_EQ(m_series.ReserveSingleWrite({0x01, 0x00, 0x00, 0x00, 0x01}, failure), Reservation::Taken);
    // One that did not verify may be on its tag; written again here, it is not refused.
    const IdentityBytes unverified{0x01, 0x00, 0x00, 0x00, 0x02};
    EXPECT_EQ(m_series.ReserveSingleWrite(unverified, failure), Reservation::Reserved);
    EXPECT_EQ(m_series.RecordSingleWrite(unverified, false), std::nullopt);
    EXPECT_EQ(m_ledger->Identities(EntryState::WrittenNotVerified), std::vector<std::string>{"0100000002"});
    EXPECT_EQ(m_series.ReserveSingleWrite(unverified, failure), Reservation::Reserved);

    // One entry of this station is counted so far, and the one from the other station is not
    // included. A limit of 1 therefore refuses the very next count.
    m_ledger->failCountAt = 1;
    // value_or turns a missing failure into an empty text, so the test fails on the search and
    // does not throw on an empty optional.
    EXPECT_NE(m_series.RecordSingleWrite(kFirst, true).value_or(L"").find(L"Tag just written: 0100000000"), std::wstring::npos);
    m_ledger->reserveFailure = LedgerFailure{L"R:\\records", L"Access is denied."};
    // The same kind of ledger trouble gives another message at this point. Before the write the
    // text can promise that no tag was written; after it, the text has to name the tag that was.
    EXPECT_EQ(m_series.ReserveSingleWrite({0x01, 0x00, 0x00, 0x00, 0x03}, failure), Reservation::Failed);
    EXPECT_NE(failure.find(L"没有写标签/No tag was written."), std::wstring::npos);

    const std::wstring notKept = m_series.RecordNotKeptText(LedgerFailure{L"R:\\records", L"Access is denied."});
    EXPECT_NE(notKept.find(L"没有写标签/No tag was written."), std::wstring::npos);
}

TEST_F(BatchSeriesTest, AnIncreasingBatchReservesEachIdentityBeforeItsWriteAndPassesOverIssuedOnes)
{
    ChooseChip(ChipType::T55x7, true, true);
    CTestLedger& ledger = UseLedger({"0100000001", "0100000002"});
    m_series.StartContinuousBatch(kFirst);

    // The reservation lands before any tag is written: a power cut after the write leaves it issued.
    const SeriesTick first = m_series.Tick();
    EXPECT_EQ(ledger.Identities(EntryState::Reserved), std::vector<std::string>{"0100000000"});

    std::vector<SeriesTick> ticks{first};
    // Runs until the third count, however many ticks the feeder needs between tags; 500 is only
    // the bound for a run that gets stuck.
    for (int tick = 0; tick < 500 && ledger.Identities(EntryState::Counted).size() < 3; ++tick)
        ticks.push_back(m_series.Tick());
    const std::vector<std::string> written{"0100000000", "0100000003", "0100000004"};
    EXPECT_EQ(ledger.Identities(EntryState::Counted), written);
    // The reservations are the same three identities. Those passed over were not reserved, and
    // stopping at the third count leaves no time for a reservation of 0100000005.
    EXPECT_EQ(ledger.Identities(EntryState::Reserved), written);
    EXPECT_EQ(Lines(ticks), (std::vector<std::string>{
                                "Tag counter: 1 0100000000",
                                "标识已发放，跳过/Identity already issued, passed over: 0100000001",
                                "标识已发放，跳过/Identity already issued, passed over: 0100000002",
                                "Tag counter: 2 0100000003",
                                "Tag counter: 3 0100000004",
                            }));
}

// Two runs that never ended left 0100000001 and 0100000003 reserved at this reader: an increasing
// batch from 0100000000 names both, not only its start, and writes each with the override where it
// would pass it over; another station's reservation is not this reader's to name.
TEST_F(BatchSeriesTest, AnIncreasingBatchNamesEveryUnconfirmedIdentityAheadAndWritesThemWithTheOverride)
{
    ChooseChip(ChipType::T55x7, true, true);
    CTestLedger& ledger = UseLedger({"0100000000", "0100000002"});
    // Only state, station and port differ from an entry counted elsewhere. The port is the same
    // for both stations used below, so it is the station name that sets the foreign reservation
    // apart.
    const auto reserve = [&](const char* identity, const char* station) {
        LedgerEntry entry = CountedElsewhere(identity);
        entry.state = EntryState::Reserved;
        entry.station = station;
        entry.port = "COM3";
        ledger.memory.Record(entry);
    };
    reserve("0100000001", "STATION-1");
    reserve("0100000003", "STATION-1");
    reserve("0100000004", kOtherStation);
    // Walking on from 0100000000: 00 and 02 are counted, 04 is reserved by the other station, and
    // only 01 and 03 are this reader's own open reservations.
    const std::vector<IdentityBytes> unconfirmed = m_series.UnconfirmedAhead(kFirst);
    ASSERT_EQ(unconfirmed.size(), 2u);
    EXPECT_EQ(kKind.Recorded(unconfirmed[0]).hex, "0100000001");
    EXPECT_EQ(kKind.Recorded(unconfirmed[1]).hex, "0100000003");

    // The start identity is itself one of the unconfirmed ones. Passing the whole list is what
    // allows the run to write 03 as well when it gets there, in place of passing it over.
    m_series.StartContinuousBatch(unconfirmed.front(), unconfirmed);
    std::vector<SeriesTick> ticks;
    for (int tick = 0; tick < 500 && ledger.Identities(EntryState::Counted).size() < 3; ++tick)
        ticks.push_back(m_series.Tick());
    // 02 is passed over as counted and 04 as reserved elsewhere, so the third tag gets 05.
    EXPECT_EQ(ledger.Identities(EntryState::Counted), (std::vector<std::string>{"0100000001", "0100000003", "0100000005"}));
    EXPECT_EQ(ledger.Identities(EntryState::Override), (std::vector<std::string>{"0100000001", "0100000003"}));
    EXPECT_TRUE(m_series.UnconfirmedAhead(kFirst).empty());
}

TEST_F(BatchSeriesTest, TheSameIdentityOnEveryTagReservesNothingAndItsOverrideIsOnRecord)
{
    ChooseChip(ChipType::T55x7, true, false);
    CTestLedger& ledger = UseLedger({"0100000000"});
    EXPECT_EQ(m_series.Issued(kFirst).value().station, "STATION-2");
    EXPECT_EQ(m_series.NextNotIssued(kFirst), (IdentityBytes{0x01, 0x00, 0x00, 0x00, 0x01}));

    // The decision goes on record before the run starts, since a run that repeats one identity
    // makes no reservation that would show it.
    EXPECT_EQ(m_series.RecordOverride(kFirst, "issued identity written again"), std::nullopt);
    ASSERT_EQ(ledger.memory.Entries().back().state, EntryState::Override);
    EXPECT_EQ(ledger.memory.Entries().back().identity, "0100000000");
    EXPECT_EQ(ledger.memory.Entries().back().note, "issued identity written again");

    m_series.StartContinuousBatch(kFirst);
    for (int tick = 0; tick < 500 && ledger.Identities(EntryState::Counted).size() < 2; ++tick)
        m_series.Tick();
    // Both entries belong to this station. The one seeded for STATION-2 is filtered out, so the
    // two counts come from two tags written in this run.
    EXPECT_EQ(ledger.Identities(EntryState::Counted), (std::vector<std::string>{"0100000000", "0100000000"}));
    EXPECT_TRUE(ledger.Identities(EntryState::Reserved).empty());
}

TEST_F(BatchSeriesTest, ALedgerThatCannotBeReadOrWrittenKeepsEveryTagBlank)
{
    ChooseChip(ChipType::T55x7, true, true);
    auto unreadable = std::make_unique<CTestLedger>();
    unreadable->loadFailure = LedgerFailure{L"R:\\records", L"Access is denied."};
    // The failure reaches the caller as the finished text for the operator, with the place and the
    // reason taken from the LedgerFailure.
    EXPECT_EQ(m_series.OpenLedger(std::move(unreadable)),
              L"无法读取已发放的标识/The identities already issued cannot be read.\n"
              L"没有写标签/No tag was written.\n"
              L"位置/Where: R:\\records\n"
              L"原因/Reason: Access is denied.");

    UseLedger().reserveFailure = LedgerFailure{L"R:\\records\\journal.csv", L"The disk is full."};
    m_series.StartContinuousBatch(kFirst);
    // The trace is compared before and after the tick. Equal traces show that the reservation is
    // tried before the first probe, so a ledger that refuses it leaves the tag under the reader
    // untouched.
    const std::vector<std::string> callsBefore = sim::TraceLines();
    const SeriesTick tick = m_series.Tick();
    EXPECT_EQ(sim::TraceLines(), callsBefore) << "the reader is not even asked";
    EXPECT_EQ(tick.end, SeriesEnd::RecordFailed);
    EXPECT_EQ(m_series.Run(), BatchRun::None);
    EXPECT_EQ(tick.failure, L"无法写入生产记录/The production record cannot be written.\n"
                            L"批量写卡已停止/The batch has stopped.\n"
                            L"没有写标签/No tag was written.\n"
                            L"记录文件/Record file: R:\\records\\journal.csv\n"
                            L"原因/Reason: The disk is full.");

    // The same refusing ledger is still open, so the list run meets the failure at its first entry
    // and gives the identical text.
    ChooseList(m_series, "0123456789\n");
    m_series.StartListBatch();
    EXPECT_EQ(m_series.Tick().failure, tick.failure) << "a list entry is not written unreserved either";
    EXPECT_EQ(sim::TraceLines(), callsBefore);
    EXPECT_EQ(m_series.Run(), BatchRun::None);
}

// A list run stopped halfway, and the program started again on the same records folder: the
// entries counted are skipped and the rest written in order, counted from 1 again, each with
// its own entry number and file line.
TEST_F(BatchSeriesTest, AListRunResumesAfterTheEntriesCountedBeforeARestart)
{
    const std::string list = "0123456789\nshort\nAAAAAAAAAA\n0000000007\n00000000FF\n";
    const fs::path records = m_dir / "records";
    CPlainRecordFolder folder(records);
    ChooseList(m_series, list);
    ASSERT_EQ(m_series.OpenLedger(std::make_unique<CFileLedger>(records, folder, "1.0.1")), std::nullopt);
    m_series.StartListBatch();
    int counted = 0;
    // A tick with a line stands for one counted tag here, as this fresh run has nothing to pass
    // over or ask away.
    for (int tick = 0; tick < 500 && counted < 2; ++tick)
        counted += m_series.Tick().lines.empty() ? 0 : 1;
    m_series.Stop();
    ASSERT_EQ(counted, 2);

    // A second series stands in for the restarted program. It shares only the reader and the
    // records folder with the first one, so what it knows about issued entries has to come from
    // the files.
    CBatchSeries restarted{m_gate, kKind, m_station, " data."};
    ChooseList(restarted, list);
    auto ledger = std::make_unique<CFileLedger>(records, folder, "1.0.1");
    const CFileLedger& kept = *ledger;
    ASSERT_EQ(restarted.OpenLedger(std::move(ledger)), std::nullopt);
    // The unconfirmed entries are passed in so that they are not listed as issued too; here there
    // are none. Entries 0 and 1 are the two counted before the stop.
    const std::vector<std::size_t> issued = restarted.IssuedListEntries(restarted.UnconfirmedListEntries());
    EXPECT_EQ(issued, (std::vector<std::size_t>{0, 1}));
    restarted.StartListBatch(issued, IssuedEntries::Skip);
    const std::vector<SeriesTick> ticks = RunTicks(restarted, 500);

    // The tag counted last before the restart still lies there: it is asked away, not written.
    EXPECT_EQ(Lines(ticks), (std::vector<std::string>{"此标签已写好，请拿走/Tag already finished, take it away: AAAAAAAAAA",
                                                      "Tag counter:  1 0000000007", "Tag counter:  2 00000000FF"}));
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[1].listPosition, 3) << "the skipped entries are done";
    EXPECT_EQ(ticks.back().end, SeriesEnd::ListFinished);
    const char* written[] = {"0000000007", "00000000FF"};
    const long long entries[] = {3, 4}, lines[] = {4, 5};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::optional<LedgerEntry> entry = kept.Find(kKind.RecordPageName(), written[i]);
        ASSERT_TRUE(entry.has_value()) << written[i];
        EXPECT_EQ(entry->state, EntryState::Counted);
        // The counter belongs to the run and begins at 1 again, although the entry is the third of
        // the list.
        EXPECT_EQ(entry->counter, static_cast<long long>(i + 1));
        EXPECT_EQ(entry->listEntry, entries[i]);
        EXPECT_EQ(entry->listLine, lines[i]);
        EXPECT_EQ(entry->listFile, "ids.txt");
    }
    const SeriesStatus status = restarted.Status();
    EXPECT_EQ(status.state, SeriesState::Finished);
    // Written covers this run alone, while the list position includes the two entries skipped, so
    // a finished list shows 2 written at position 4.
    EXPECT_EQ(status.written, 2);
    EXPECT_EQ(status.listPosition, 4);
}

// A list run killed between two tags leaves the next entry reserved with nothing after it. Resumed,
// that entry is unconfirmed, apart from the issued ones: the operator writes it (the override on
// record) or leaves it (on record as possibly on a tag); either way the run finishes with no entry
// on no tag unaccounted for.
TEST_F(BatchSeriesTest, AListKilledBetweenTagsNamesItsUnconfirmedEntryWhenResumed)
{
    const std::string list = "0123456789\nAAAAAAAAAA\n0000000007\n00000000FF\n";
    for (const UnconfirmedEntries what : {UnconfirmedEntries::Leave, UnconfirmedEntries::Write}) {
        const bool write = what == UnconfirmedEntries::Write;
        SCOPED_TRACE(write ? "write" : "leave");
        CMemoryLedger kept; // the records folder, which outlives the program
        KillListRunAt(kept, list, "0000000007");

        // The killed run used up part of the feeder and left a tag lying there, so the resumed run
        // gets a fresh set of tags.
        LoadScenario("latency-scale = 0\nfeeder t5577 every=6 count=100\n");
        CBatchSeries resumed{m_gate, kKind, m_station, " data."};
        ChooseList(resumed, list);
        ASSERT_EQ(resumed.OpenLedger(std::make_unique<CLedgerRelay>(kept)), std::nullopt);
        const std::vector<std::size_t> unconfirmed = resumed.UnconfirmedListEntries();
        EXPECT_EQ(unconfirmed, std::vector<std::size_t>{2});
        EXPECT_EQ(resumed.IssuedListEntries(unconfirmed), (std::vector<std::size_t>{0, 1}));
        // The two groups are handled apart: entries 0 and 1 are certainly issued and are skipped,
        // and entry 2 is treated according to the operator's choice in what.
        resumed.StartListBatch(resumed.IssuedListEntries(unconfirmed), IssuedEntries::Skip, unconfirmed, what);
        const std::vector<SeriesTick> ticks = RunTicks(resumed, 500);

        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(ticks.back().end, SeriesEnd::ListFinished);
        EXPECT_EQ(resumed.Status().state, SeriesState::Finished);
        const std::optional<LedgerEntry> third = kept.Find(kKind.RecordPageName(), "0000000007");
        ASSERT_TRUE(third.has_value());
        // Leaving the entry does not release its identity. It goes on record as written but not
        // verified, since the killed run may have put it on a tag.
        EXPECT_EQ(third->state, write ? EntryState::Counted : EntryState::WrittenNotVerified);
        EXPECT_EQ(third->listLine, 3);
        EXPECT_EQ(kept.Find(kKind.RecordPageName(), "00000000FF")->state, EntryState::Counted);
        // The reservation left by the killed run has no note, so the first entry of this identity
        // that has one is the decision taken at resume.
        const auto decision = std::find_if(kept.Entries().begin(), kept.Entries().end(), [](const LedgerEntry& entry) {
            return entry.identity == "0000000007" && !entry.note.empty();
        });
        ASSERT_NE(decision, kept.Entries().end());
        EXPECT_EQ(decision->note, write ? "unconfirmed reservation written" : "unconfirmed reservation left");
        EXPECT_TRUE(resumed.UnconfirmedListEntries().empty());
    }
}

// Left for later at Write, an unconfirmed entry is neither done nor written: the run writes the
// rest, says how many wait, and is not finished until the operator writes or leaves them; at
// Cancel again a stop ends the run with the entry still unconfirmed.
TEST_F(BatchSeriesTest, AnUnconfirmedEntryLeftForLaterKeepsTheListUnfinishedUntilDecided)
{
    const std::string list = "0123456789\nAAAAAAAAAA\n0000000007\n00000000FF\n";
    for (const UnconfirmedEntries what : {UnconfirmedEntries::Write, UnconfirmedEntries::Leave, UnconfirmedEntries::Later}) {
        SCOPED_TRACE(static_cast<int>(what));
        CMemoryLedger kept;
        KillListRunAt(kept, list, "0000000007");
        LoadScenario("latency-scale = 0\nfeeder t5577 every=6 count=100\n");
        CBatchSeries resumed{m_gate, kKind, m_station, " data."};
        ChooseList(resumed, list);
        ASSERT_EQ(resumed.OpenLedger(std::make_unique<CLedgerRelay>(kept)), std::nullopt);
        // Each pass resumes with Later and takes the real decision only when the rest of the list
        // is done. The choice under test comes in further down, through DecideUnconfirmed.
        resumed.StartListBatch(resumed.IssuedListEntries(resumed.UnconfirmedListEntries()), IssuedEntries::Skip, resumed.UnconfirmedListEntries(),
                               UnconfirmedEntries::Later);
        std::vector<SeriesTick> ticks = RunTicks(resumed, 500);

        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(ticks.back().end, SeriesEnd::UnconfirmedLeft);
        EXPECT_EQ(ticks.back().lines.back(),
                  "清单的其余条目已完成，还有未确认的条目/The list's other entries are done; entries unconfirmed: 1");
        // Two entries skipped and one written are done, which leaves the waiting entry as the
        // fourth.
        EXPECT_EQ(ticks.back().listPosition, 3);
        EXPECT_EQ(resumed.UndecidedListEntries(), std::vector<std::size_t>{2});
        EXPECT_NE(StatusLine(resumed.Status()).find("3 of 4, 1 未确认/unconfirmed"), std::string::npos)
            << StatusLine(resumed.Status());
        EXPECT_EQ(kept.Find(kKind.RecordPageName(), "00000000FF")->state, EntryState::Counted);

        // The decision itself returns a tick. Leaving the entry finishes the list at once, with no
        // tag needed, while writing it needs more ticks until a tag has taken it.
        ticks = {resumed.DecideUnconfirmed(what)};
        if (what == UnconfirmedEntries::Write) {
            const std::vector<SeriesTick> more = RunTicks(resumed, 500);
            ticks.insert(ticks.end(), more.begin(), more.end());
        }
        // The comma makes Stop run before the status is read. Only the Later case needs it,
        // because the other two have ended their run by themselves.
        const SeriesStatus status = what == UnconfirmedEntries::Later ? (resumed.Stop(), resumed.Status()) : resumed.Status();
        const EntryState third = kept.Find(kKind.RecordPageName(), "0000000007")->state;
        switch (what) {
        case UnconfirmedEntries::Write:
        case UnconfirmedEntries::Leave:
            EXPECT_EQ(ticks.back().end, SeriesEnd::ListFinished);
            EXPECT_EQ(status.state, SeriesState::Finished);
            EXPECT_EQ(status.listPosition, 4);
            EXPECT_EQ(status.unconfirmed, 0);
            EXPECT_EQ(third, what == UnconfirmedEntries::Write ? EntryState::Counted : EntryState::WrittenNotVerified);
            EXPECT_TRUE(resumed.UnconfirmedListEntries().empty());
            if (what == UnconfirmedEntries::Write) { // the run goes on: its counter does too
                std::vector<std::string> counterLines;
                for (const SeriesTick& tick : ticks)
                    std::copy_if(tick.lines.begin(), tick.lines.end(), std::back_inserter(counterLines),
                                 [](const std::string& line) { return line.starts_with("Tag counter:"); });
                // Entry 00000000FF took count 1 before the decision. The entry decided on
                // continues that run and so gets 2, though it stands earlier in the list.
                EXPECT_EQ(counterLines, std::vector<std::string>{"Tag counter:  2 0000000007"});
                EXPECT_EQ(kept.Find(kKind.RecordPageName(), "0000000007")->counter, 2);
            }
            break;
        case UnconfirmedEntries::Later:
            EXPECT_EQ(status.state, SeriesState::Stopped);
            EXPECT_EQ(status.listPosition, 3);
            EXPECT_EQ(status.unconfirmed, 1);
            // Stopping does not release this reservation as it would one the run itself had made:
            // the entry must come up as unconfirmed at the next resume.
            EXPECT_EQ(third, EntryState::Reserved);
            EXPECT_EQ(resumed.UnconfirmedListEntries(), std::vector<std::size_t>{2});
            break;
        }
    }
}

// Entries another station issues during the run are skipped with a line naming them; when the
// last one is, the list finishes without a tag.
TEST_F(BatchSeriesTest, AListEntryIssuedElsewhereDuringTheRunIsSkippedWithItsLine)
{
    ChooseList(m_series, "0123456789\nAAAAAAAAAA\n\n0000000007\n");
    CTestLedger& ledger = UseLedger();
    m_series.StartListBatch();
    // Both are recorded after the start, so the run cannot have known them as issued beforehand
    // and has to discover them when each entry comes due.
    ledger.memory.Record(CountedElsewhere("AAAAAAAAAA"));
    ledger.memory.Record(CountedElsewhere("0000000007"));
    const std::vector<SeriesTick> ticks = RunTicks(500);

    EXPECT_EQ(Lines(ticks), (std::vector<std::string>{
                                "Tag counter:  1 0123456789",
                                "条目已发放，跳过/Entry already issued, skipped: AAAAAAAAAA（第 2 行/line 2）",
                                "条目已发放，跳过/Entry already issued, skipped: 0000000007（第 4 行/line 4）",
                            }));
    EXPECT_EQ(ticks.back().end, SeriesEnd::ListFinished);
    EXPECT_EQ(ticks.back().listPosition, 3);
    EXPECT_EQ(m_series.Run(), BatchRun::None);
    EXPECT_FALSE(m_series.Options().fromFile);
    EXPECT_EQ(ledger.Identities(EntryState::Counted), std::vector<std::string>{"0123456789"});
    EXPECT_EQ(ledger.Identities(EntryState::Reserved), std::vector<std::string>{"0123456789"});
    EXPECT_EQ(ledger.memory.Entries().back().state, EntryState::RunStop);
    EXPECT_EQ(ledger.memory.Entries().back().note, StopNote(StopReason::Finish));
}

// Written again at the operator's word: no reservation, which the ledger would refuse, but one
// override per entry, on the ledger before the entry's write.
TEST_F(BatchSeriesTest, IssuedListEntriesWrittenAgainCarryOneOverrideEach)
{
    ChooseList(m_series, "0123456789\nAAAAAAAAAA\n0000000007\n");
    CTestLedger& ledger = UseLedger({"AAAAAAAAAA"});
    const std::vector<std::size_t> issued = m_series.IssuedListEntries(m_series.UnconfirmedListEntries());
    ASSERT_EQ(issued, std::vector<std::size_t>{1});
    // Only index 1 is named as issued. Entries 0 and 2 are reserved in the usual way, and the
    // override takes the place of the reservation for AAAAAAAAAA.
    m_series.StartListBatch(issued, IssuedEntries::WriteAgain);
    RunTicks(500);

    EXPECT_EQ(ledger.Identities(EntryState::Counted),
              (std::vector<std::string>{"0123456789", "AAAAAAAAAA", "0000000007"}));
    EXPECT_EQ(ledger.Identities(EntryState::Reserved), (std::vector<std::string>{"0123456789", "0000000007"}));
    EXPECT_EQ(ledger.Identities(EntryState::Override), std::vector<std::string>{"AAAAAAAAAA"});
    const auto override = std::find_if(ledger.memory.Entries().begin(), ledger.memory.Entries().end(),
                                       [](const LedgerEntry& entry) { return entry.state == EntryState::Override; });
    EXPECT_EQ(override->listLine, 2);
    EXPECT_EQ(override->note, "issued list entry written again");
}

TEST_F(BatchSeriesTest, ACountedTagTheLedgerCannotKeepStopsTheRunWithoutItsCounterLine)
{
    ChooseChip(ChipType::T55x7, true, true);
    // The third value marks the place as a ledger server, which changes how the failure text names
    // it.
    UseLedger().countFailure = LedgerFailure{L"ledger-server/production", L"The connection was lost.", true};
    m_series.StartContinuousBatch(kFirst);
    const std::vector<SeriesTick> counted = RunTicks(500);

    // The very first count is refused, so the run ends with one reported tick, and that tick has
    // no line.
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(m_series.Run(), BatchRun::None);
    EXPECT_TRUE(counted[0].lines.empty());
    EXPECT_EQ(counted[0].end, SeriesEnd::RecordFailed);
    EXPECT_NE(counted[0].failure.find(L"Tag just written: 0100000000"), std::wstring::npos);
    EXPECT_NE(counted[0].failure.find(L"ledger-server/production"), std::wstring::npos);
    // The line breaks on both sides make the search match the whole line, so a label other than
    // the one for a server would not pass.
    EXPECT_NE(counted[0].failure.find(L"\n台账服务器/Ledger server: ledger-server/production\n"), std::wstring::npos)
        << "a server is named as the ledger, not as a record file";
}

// The records folder's ledger writes the station's journal: each reservation, count and run
// edge is one row there, and nothing goes to the record a second time.
TEST_F(BatchSeriesTest, EveryEventOfARunIsOneRowOfTheStationsJournal)
{
    ChooseChip(ChipType::T55x7, true, true);
    CPlainRecordFolder folder(m_dir / "records");
    ASSERT_EQ(m_series.OpenLedger(std::make_unique<CFileLedger>(m_dir / "records", folder, "test")), std::nullopt);
    m_series.StartContinuousBatch(kFirst);
    int counted = 0;
    for (int tick = 0; tick < 500 && counted < 2; ++tick)
        counted += m_series.Tick().lines.empty() ? 0 : 1;
    m_series.Stop();

    std::vector<std::pair<EntryState, std::string>> rows;
    CJournalReader reader;
    // All files of the folder are read, so a row written a second time to some other file in it
    // would turn up in the comparison.
    for (const fs::directory_entry& file : fs::directory_iterator(m_dir / "records")) {
        std::ostringstream text;
        text << std::ifstream(file.path(), std::ios::binary).rdbuf();
        reader.Read(text.str(), [&](const LedgerEntry& entry) { rows.emplace_back(entry.state, entry.identity); });
    }
    using S = EntryState;
    // The loop ends right at the second count and Stop follows directly, so no third reservation
    // is made that would have to be released before the run stop.
    EXPECT_EQ(rows, (std::vector<std::pair<EntryState, std::string>>{{S::RunStart, ""},
                                                                     {S::Reserved, "0100000000"},
                                                                     {S::Counted, "0100000000"},
                                                                     {S::Reserved, "0100000001"},
                                                                     {S::Counted, "0100000001"},
                                                                     {S::RunStop, ""}}));
}

TEST_F(BatchSeriesTest, AWriteThatDoesNotReadBackIsOnTheLedgerAndTheSettingChoosesTheNextTagsIdentity)
{
    struct Case {
        const char* name;
        AfterUnverified after;
        bool increase;
        const char* nextTag;
    };
    // nextTag is what the tag after the failed one must carry. Only an increasing run can move on:
    // with increase off the identity stays 0100000000, even when the setting says next.
    const Case cases[] = {
        {"the same identity again", AfterUnverified::SameIdentity, true, "0100000000"},
        {"never reused: the next one", AfterUnverified::NextIdentity, true, "0100000001"},
        {"a same-identity batch repeats it anyway", AfterUnverified::NextIdentity, false, "0100000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadScenario(kTagLeavesBeforeReadBack);
        ChooseChip(ChipType::T55x7, true, c.increase);
        m_series.SetAfterUnverified(c.after);
        CTestLedger& ledger = UseLedger();
        m_series.StartContinuousBatch(kFirst);

        const SeriesTick failed = m_series.Tick();
        // The first tag is written and then leaves, so the read-back gets no answer. The identity
        // is not set aside yet, as the same tag might still be verified on a later tick.
        EXPECT_EQ(failed.outcome, TickOutcome::ReadBackFailed);
        EXPECT_TRUE(failed.lines.empty()) << "the tag may still verify";
        EXPECT_TRUE(ledger.Identities(EntryState::WrittenNotVerified).empty());
        // The next tag answers: the first one has left.
        std::vector<std::string> lines;
        for (int tick = 0; tick < 20 && ledger.Identities(EntryState::Counted).empty(); ++tick) {
            const SeriesTick result = m_series.Tick();
            lines.insert(lines.end(), result.lines.begin(), result.lines.end());
        }
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), kSetAsideLine + std::string("0100000000"));
        EXPECT_EQ(lines.size(), 2u) << "the set-aside line, then the next tag's counter line";
        const std::vector<LedgerEntry>& entries = ledger.memory.Entries();
        const auto unverified = std::find_if(entries.begin(), entries.end(), [](const LedgerEntry& entry) {
            return entry.state == EntryState::WrittenNotVerified;
        });
        ASSERT_NE(unverified, entries.end());
        EXPECT_EQ(unverified->identity, "0100000000");
        // The failed write does not use up its number: the unverified entry holds 1, and the next
        // tag, the first one counted, is number 1 as well.
        EXPECT_EQ(unverified->counter, 1) << "the counter it would have had";
        EXPECT_EQ(unverified->run, 1);
        EXPECT_EQ(unverified->chip, "T55X7");
        EXPECT_EQ(ledger.Identities(EntryState::Counted), std::vector<std::string>{c.nextTag});
        EXPECT_EQ(ledger.memory.Entries().back().counter, 1);
        m_series.Stop();
    }
}

TEST_F(BatchSeriesTest, AListEntryThatDoesNotReadBackIsWrittenAgainOrPassedByTheSetting)
{
    for (const AfterUnverified after : {AfterUnverified::SameIdentity, AfterUnverified::NextIdentity}) {
        const bool next = after == AfterUnverified::NextIdentity;
        SCOPED_TRACE(next ? "next" : "same");
        LoadScenario(kTagLeavesBeforeReadBack);
        ChooseList(m_series, "0123456789\nAAAAAAAAAA\n");
        m_series.SetAfterUnverified(after);
        CTestLedger& ledger = UseLedger();
        m_series.StartListBatch();
        const std::vector<SeriesTick> ticks = RunTicks(m_series, 20);

        EXPECT_EQ(ledger.Identities(EntryState::WrittenNotVerified), std::vector<std::string>{"0123456789"});
        const LedgerEntry unverified = *ledger.memory.Find(kKind.RecordPageName(), "0123456789");
        EXPECT_EQ(unverified.listEntry, 1);
        EXPECT_EQ(unverified.listLine, 1);
        // The one tag that follows gets the entry again, or the next and last one.
        EXPECT_EQ(ledger.Identities(EntryState::Counted), std::vector<std::string>{next ? "AAAAAAAAAA" : "0123456789"});
        // With the next identity the following tag takes AAAAAAAAAA, the last entry, and the list
        // finishes. With the same identity it takes 0123456789 again, entry 2 stays open with no
        // tag left for it, and the run is still going after 20 ticks.
        EXPECT_EQ(ticks.back().end == SeriesEnd::ListFinished, next);
    }
}

TEST_F(BatchSeriesTest, AWriteTheReaderRefusedSetsNothingAside)
{
    // No tag at all, then one taken away in the middle of its write.
    for (const char* scenario : {"latency-scale = 0\nempty\n", "latency-scale = 0\ntag t5577\nremove ATA5567_WriteEM4001 every=1\n"}) {
        SCOPED_TRACE(scenario);
        LoadScenario(scenario);
        ChooseChip(ChipType::T55x7, true, true);
        // Set to the next identity on purpose. If a refused write were treated as a possible one,
        // the run would move on to 0100000001 and the single reservation checked below would not
        // hold.
        m_series.SetAfterUnverified(AfterUnverified::NextIdentity);
        CTestLedger& ledger = UseLedger();
        m_series.StartContinuousBatch(kFirst);
        // Nothing answers on an empty antenna: before the first count, every other tick waits
        // for a tag finished before that might lie there.
        int writesFailed = 0;
        for (int tick = 0; tick < 3; ++tick) {
            const SeriesTick result = m_series.Tick();
            writesFailed += result.outcome == TickOutcome::WriteFailed;
            EXPECT_TRUE(result.outcome == TickOutcome::WriteFailed || result.outcome == TickOutcome::Unanswered);
            EXPECT_TRUE(result.lines.empty());
        }
        EXPECT_GE(writesFailed, 1);
        EXPECT_TRUE(ledger.Identities(EntryState::WrittenNotVerified).empty());
        EXPECT_EQ(ledger.Identities(EntryState::Reserved), std::vector<std::string>{"0100000000"}) << "kept for the next tag";
        m_series.Stop();
    }
}

namespace {

// The reader's own read entry, and the reads after the next write that fail before it answers.
int(READER_CALL* g_simulatedRead)(int, unsigned char*) = nullptr;
// The reader's entries are plain function pointers, so the lambdas put in their place cannot
// capture anything. What they need to remember has to live in these globals.
int(READER_CALL* g_simulatedWrite)(int, unsigned char*) = nullptr;
int g_readBacksToFail = 0;
// Only the first write of a case is followed by failing reads. It has to be set to true again for
// each case.
bool g_firstWrite = true;

} // namespace

// A tag lying badly: its first read-back fails, and it may still verify while it lies there.
TEST_F(BatchSeriesTest, ATagWhoseReadBackFailsIsSetAsideOnlyWhenItDoesNotVerifyBeforeTheRunStops)
{
    // ticksBeforeStop decides the case: 20 leaves time for the tag to verify on a later tick,
    // while 1 stops the run right after the failed read-back.
    struct Case {
        const char* name;
        AfterUnverified after;
        int ticksBeforeStop;
        std::vector<std::string> counted;
        std::vector<std::string> unverified;
    };
    const Case cases[] = {
        {"verifies on the next tick", AfterUnverified::SameIdentity, 20, {"0100000000"}, {}},
        {"verifies on the next tick, identities never reused", AfterUnverified::NextIdentity, 20, {"0100000000"}, {}},
        {"the run stops before", AfterUnverified::SameIdentity, 1, {}, {"0100000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadScenario("latency-scale = 0\ntag t5577\n");
        // The real entries must be saved before they are replaced, because the replacements call
        // them.
        g_simulatedRead = m_table.ReadEM4001;
        g_simulatedWrite = m_table.ATA5567_WriteEM4001;
        g_firstWrite = true;
        m_table.ATA5567_WriteEM4001 = [](int reader, unsigned char* id) {
            // A continuous run reads back twice after a write, so two failures use up both
            // attempts and the tick ends unverified. The counter is set by the write, so the probe
            // reads before it are not affected.
            g_readBacksToFail = g_firstWrite ? 2 : 0;
            g_firstWrite = false;
            return g_simulatedWrite(reader, id);
        };
        m_table.ReadEM4001 = [](int reader, unsigned char* result) {
            // The count goes down only while it is above zero, and the old value is what the
            // condition sees, so exactly the number set by the write fails. Those reads do not
            // reach the simulator.
            return g_readBacksToFail > 0 && g_readBacksToFail-- ? 0x03 : g_simulatedRead(reader, result);
        };
        ChooseChip(ChipType::T55x7, true, true);
        m_series.SetAfterUnverified(c.after);
        CTestLedger& ledger = UseLedger();
        m_series.StartContinuousBatch(kFirst);
        std::vector<std::string> lines;
        for (int tick = 0; tick < c.ticksBeforeStop && ledger.Identities(EntryState::Counted).empty(); ++tick) {
            const SeriesTick result = m_series.Tick();
            lines.insert(lines.end(), result.lines.begin(), result.lines.end());
        }
        // Stop returns lines of its own: a write still unverified when the run ends is set aside
        // at that moment, and its line would be lost if only the ticks were collected.
        const std::vector<std::string> stopLines = m_series.Stop();
        lines.insert(lines.end(), stopLines.begin(), stopLines.end());

        EXPECT_EQ(ledger.Identities(EntryState::Counted), c.counted);
        EXPECT_EQ(ledger.Identities(EntryState::WrittenNotVerified), c.unverified);
        std::vector<std::string> expected;
        for (const std::string& identity : c.counted)
            expected.push_back("Tag counter: 1 " + identity);
        for (const std::string& identity : c.unverified)
            expected.push_back(kSetAsideLine + identity);
        EXPECT_EQ(lines, expected);
        // Puts the simulator's entries back for the next case. Without this the next pass would
        // save the lambdas as the real entries, and each of them would then call itself without
        // end.
        sim::FillEntryTable(m_table);
    }
}

TEST_F(BatchSeriesTest, ALedgerThatRefusesTheUnverifiedWriteStopsTheRun)
{
    LoadScenario(kTagLeavesBeforeReadBack);
    ChooseChip(ChipType::T55x7, true, true);
    CTestLedger& ledger = UseLedger();
    m_series.StartContinuousBatch(kFirst);
    // Set after the start so that the run's own start entry is still accepted. Reservations take
    // another path in the test ledger and also succeed, so the first entry refused is the one for
    // the unverified write.
    ledger.recordFailure = LedgerFailure{L"R:\\records\\journal.csv", L"The disk is full."};

    // Noted once the next tag answers.
    SeriesTick tick;
    // The loop leaves on the first tick that ends the run, so tick holds the failure and not an
    // idle tick after it.
    for (int ticks = 0; ticks < 5 && tick.end == SeriesEnd::Running; ++ticks)
        tick = m_series.Tick();
    EXPECT_EQ(tick.end, SeriesEnd::RecordFailed);
    EXPECT_EQ(m_series.Run(), BatchRun::None);
    EXPECT_TRUE(tick.lines.empty());
    EXPECT_EQ(tick.failure, L"无法写入生产记录/The production record cannot be written.\n"
                            L"批量写卡已停止/The batch has stopped.\n"
                            L"刚写入的标签/Tag just written: 0100000000\n"
                            L"记录文件/Record file: R:\\records\\journal.csv\n"
                            L"原因/Reason: The disk is full.");
}

TEST_F(BatchSeriesTest, ATagFinishedBeforeIsNeverWrittenAgainAndIsAskedAwayOnce)
{
    // A first run counts a tag; its chip's serial goes on record.
    LoadScenario("latency-scale = 0\ntag t5577 uid=15000001\n");
    ChooseChip(ChipType::T55x7, true, true);
    CTestLedger& first = UseLedger();
    m_series.StartContinuousBatch(kFirst);
    for (int tick = 0; tick < 20 && first.Identities(EntryState::Counted).empty(); ++tick)
        m_series.Tick();
    m_series.Stop();
    const std::optional<LedgerEntry> counted = first.memory.Find(kKind.RecordPageName(), "0100000000");
    ASSERT_TRUE(counted && counted->state == EntryState::Counted);
    ASSERT_FALSE(counted->chipSerial.empty()) << "the chip's serial is on record";
    // Copies of the counted entry without its chip serial, so these cases can recognise the tag
    // only by the identity it carries.
    LedgerEntry unverified = *counted;
    unverified.state = EntryState::WrittenNotVerified;
    unverified.chipSerial.clear();
    // The identity the run below starts with. In a run that repeats it, a tag that already carries
    // it is exactly what is wanted, so it is counted and not asked away.
    LedgerEntry dueUnverified = unverified;
    dueUnverified.identity = "0100000001";

    const std::string takeAway = "此标签已写好，请拿走/Tag already finished, take it away: 0100000000";
    struct Case {
        const char* name;
        const char* scenario;
        LedgerEntry held;
        bool increase;
        TickOutcome outcome;
        std::vector<std::string> lines;
    };
    // Recognition is tried in two ways: by the identity read from the tag, and, where reading
    // fails, by the chip's serial kept with the counted entry. The scenario of the third case uses
    // the same uid as the first run for that reason.
    const Case cases[] = {
        {"carries an identity counted", "tag em4001 id=0100000000", *counted, true, TickOutcome::FinishedTag, {takeAway}},
        {"carries an identity not verified", "tag em4001 id=0100000000", unverified, true, TickOutcome::FinishedTag,
         {takeAway}},
        {"a chip counted, its identity unreadable", "tag t5577 uid=15000001\nfail ReadEM4001 every=1", *counted, true,
         TickOutcome::FinishedTag, {takeAway}},
        {"carries the identity repeated, not verified: now it is", "tag em4001 id=0100000001", dueUnverified, false,
         TickOutcome::Counted, {"Tag counter: 1 0100000001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadScenario((std::string("latency-scale = 0\n") + c.scenario + "\n").c_str());
        ChooseChip(ChipType::T55x7, true, c.increase);
        UseLedger().memory.Record(c.held);
        // Starts at 0100000001, so the 0100000000 held on the ledger in the first three cases is
        // an identity of the past and not the one due.
        m_series.StartContinuousBatch({0x01, 0x00, 0x00, 0x00, 0x01});
        std::vector<SeriesTick> ticks;
        for (int tick = 0; tick < 3 && m_series.Run() != BatchRun::None; ++tick)
            ticks.push_back(m_series.Tick());
        EXPECT_EQ(ticks.front().outcome, c.outcome);
        EXPECT_EQ(Lines(ticks), c.lines) << "one line, however long the tag lies there";
        if (c.outcome == TickOutcome::FinishedTag) {
            // Searching the call names for Write covers the write entries of the different chips
            // in one check.
            for (const std::string& call : sim::TraceLines())
                EXPECT_EQ(call.find("Write"), std::string::npos) << call;
        }
        m_series.Stop();
    }
}

// A stop gives back the reservation of the identity due when no write of it may have reached a
// tag: the next run starts from it with no question, here or in a list resumed.
TEST_F(BatchSeriesTest, AStopReleasesTheReservationNoTagTookAndTheNextRunTakesIt)
{
    LoadScenario("latency-scale = 0\ntag t5577\n");
    ChooseChip(ChipType::T55x7, true, true);
    CTestLedger& ledger = UseLedger();
    m_series.StartContinuousBatch(kFirst);
    for (int tick = 0; tick < 20 && ledger.Identities(EntryState::Counted).empty(); ++tick)
        m_series.Tick();
    // The antenna is emptied while the run goes on. The following ticks reserve 0100000001 for a
    // tag that does not come, which leaves the stop with a reservation to give back.
    LoadScenario("latency-scale = 0\nempty\n");
    for (int tick = 0; tick < 3; ++tick)
        m_series.Tick();
    m_series.Stop();

    const IdentityBytes next{0x01, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(ledger.Identities(EntryState::Released), std::vector<std::string>{"0100000001"});
    EXPECT_EQ(ledger.memory.Entries().back().state, EntryState::RunStop) << "released before the run's end";
    EXPECT_FALSE(m_series.Issued(next)) << "no box at the next Write";
    EXPECT_EQ(m_series.NextNotIssued(next), next) << "no gap";

    m_series.StartContinuousBatch(next);
    const SeriesTick tick = m_series.Tick();
    EXPECT_TRUE(tick.lines.empty()) << "not passed over";
    // The second 0100000001 is a new reservation by the second run. The first one stays on the
    // ledger with its release after it, as entries are added and not taken away.
    EXPECT_EQ(ledger.Identities(EntryState::Reserved), (std::vector<std::string>{"0100000000", "0100000001", "0100000001"}));
    m_series.Stop();

    // A list stopped with its next entry reserved: resumed, the entry is still to write.
    LoadScenario("latency-scale = 0\ntag t5577\n");
    ChooseList(m_series, "0123456789\nAAAAAAAAAA\n");
    CTestLedger& listLedger = UseLedger();
    m_series.StartListBatch();
    for (int tick = 0; tick < 20 && listLedger.Identities(EntryState::Counted).empty(); ++tick)
        m_series.Tick();
    // One more tick after the first count, so that AAAAAAAAAA is reserved while the tag just
    // finished still lies there.
    m_series.Tick();
    m_series.Stop();
    EXPECT_EQ(listLedger.Identities(EntryState::Released), std::vector<std::string>{"AAAAAAAAAA"});
    // Only the counted entry 0 is issued. The released entry 1 is neither issued nor unconfirmed,
    // so resuming the list asks nothing about it.
    EXPECT_EQ(m_series.IssuedListEntries(m_series.UnconfirmedListEntries()), std::vector<std::size_t>{0});
}

// A reader that acknowledges every write (its write entry scripted) with nothing on the antenna,
// for a minute of ticks: the first write may have reached a silent tag and is noted once; the
// rest use up nothing.
TEST_F(BatchSeriesTest, WritesToAnEmptyAntennaAreNotedOnceAndUseUpNoIdentity)
{
    for (const AfterUnverified after : {AfterUnverified::SameIdentity, AfterUnverified::NextIdentity}) {
        SCOPED_TRACE(after == AfterUnverified::NextIdentity ? "next" : "same");
        LoadScenario("latency-scale = 0\nempty\n");
        // Reports success without passing the write on to the simulator, so a write looks accepted
        // while the read-backs find nothing.
        m_table.ATA5567_WriteEM4001 = [](int, unsigned char*) { return 0; };
        ChooseChip(ChipType::T55x7, true, true);
        m_series.SetAfterUnverified(after);
        CTestLedger& ledger = UseLedger();
        m_series.StartContinuousBatch(kFirst);
        std::vector<std::string> lines;
        int writes = 0;
        for (int tick = 0; tick < 1200; ++tick) {
            const SeriesTick result = m_series.Tick();
            writes += result.outcome == TickOutcome::ReadBackFailed;
            lines.insert(lines.end(), result.lines.begin(), result.lines.end());
        }
        // Makes sure the run really went on writing. Otherwise the single line, the single
        // unverified entry and the single reservation below would also hold for a run that had
        // gone quiet.
        EXPECT_GT(writes, 100);
        EXPECT_EQ(lines, std::vector<std::string>{kSetAsideLine + std::string("0100000000")});
        EXPECT_EQ(ledger.Identities(EntryState::WrittenNotVerified), std::vector<std::string>{"0100000000"});
        EXPECT_EQ(ledger.Identities(EntryState::Reserved), std::vector<std::string>{"0100000000"});
        m_series.Stop();
        // The scripted write would otherwise stay in the table, which is shared by both passes.
        sim::FillEntryTable(m_table);
    }
}

// A series that locks counts a tag only once it verified, took the lock and shows it; a tag whose
// lock fails or is cut short is on the ledger as verified, not locked, and set aside (with
// AfterUnverified=next the next tag gets the next identity); a tag a lock holds with another
// identity is left alone with a line of its own. No tag is locked with an identity not counted.
TEST_F(BatchSeriesTest, ALockingSeriesCountsOnlyTagsThatShowTheLock)
{
    const std::array<unsigned char, 4> key = {0x1A, 0x2B, 0x3C, 0x4D};
    struct Case {
        const char* name;
        const char* scenario;
        ChipType chip;
        bool lock, protect;
        std::vector<std::string> counted, notLocked;
        // Filled from the tags and not from the ledger, so the test notices a lock that was set
        // without being recorded. Protected tags are not in it, because a password does not lock
        // the configuration.
        std::vector<std::string> lockedTags; // identities of the laid tags whose configuration is locked
    };
    const std::vector<std::string> three = {"0100000000", "0100000001", "0100000002"};
    const std::vector<std::string> two = {"0100000000", "0100000001"};
    const Case cases[] = {
        {"T55x7 locked", "feeder t5577 every=6 count=3\n", ChipType::T55x7, true, false, three, {}, three},
        {"HITAG S locked", "feeder hitag-s256 every=6 count=3\n", ChipType::HitagS, true, false, three, {}, three},
        {"T55x7 protected", "feeder t5577 every=6 count=3\n", ChipType::T55x7, false, true, three, {}, {}},
        // Blocks 1 and 2 take their lock bits, block 0 is refused: the tag is half locked.
        {"block 0 refused", "feeder t5577 every=6 count=2\nfail Standard_Write every=3 status=04\n", ChipType::T55x7,
         true, false, {}, two, {}},
        {"taken away at the lock", "feeder t5577 every=6 count=2\nremove Standard_Write every=2\n", ChipType::T55x7,
         true, false, {}, two, {}},
        {"HITAG S configuration refused", "feeder hitag-s256 every=6 count=2\nfail HITAG_WritePage every=2 status=04\n",
         ChipType::HitagS, true, false, {}, two, {}},
        // Each tag taken away as its configuration is locked: the blank tag laid in place of the
        // first is not taken for the tag set aside (the chip answering after the lock), but written.
        {"HITAG S taken away at the lock", "tag hitag-s256 em4001=0A0B0C0D0E\ntag hitag-s256\nremove HITAG_WritePage every=2\n",
         ChipType::HitagS, true, false, {}, two, {}},
        {"locked with another identity", "tag t5577 em4001=0A0B0C0D0E locked\n", ChipType::T55x7, true, false, {}, {},
         {"0A0B0C0D0E"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadScenario((std::string("latency-scale = 0\ntrace-memory = 64\n") + c.scenario).c_str());
        SeriesOptions options = Options(c.chip, false, false, true, true, false);
        options.lock = c.lock;
        options.protect = c.protect;
        // Lock and protect are set on the struct first and taken over together by this one call.
        // The key and the setting for unverified tags go in separately, and all of them are in
        // place before the run starts.
        m_series.ChangeOptions(options, SeriesOption::Lock);
        m_series.SetProtectionPassword(key);
        m_series.SetAfterUnverified(AfterUnverified::NextIdentity);
        CTestLedger& ledger = UseLedger();
        m_series.StartContinuousBatch(kFirst);
        const std::vector<std::string> lines = Lines(RunTicks(40));
        m_series.Stop();

        EXPECT_EQ(ledger.Identities(EntryState::Counted), c.counted);
        EXPECT_EQ(ledger.Identities(EntryState::VerifiedNotLocked), c.notLocked);
        // The configuration is word 0 on a T55x7 and word 1 on a HITAG S. A tag counts as locked
        // only by that word, so the half-locked tag of the block 0 case does not appear in the
        // list.
        const std::size_t configWord = c.chip == ChipType::T55x7 ? 0 : 1;
        std::vector<std::string> lockedTags;
        for (const sim::LaidTag& tag : sim::LaidTags()) {
            if (tag.decodedEM4001 && tag.locked.at(configWord))
                lockedTags.push_back(BytesToHexA(*tag.decodedEM4001));
            if (c.protect && tag.decodedEM4001) {
                EXPECT_EQ(tag.memory.at(7), key);
                EXPECT_TRUE(tag.memory.at(0)[3] & 0x10) << "password mode";
            }
        }
        EXPECT_EQ(lockedTags, c.lockedTags);

        const auto shown = [&](const std::string& start) {
            return static_cast<std::size_t>(
                std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); }));
        };
        EXPECT_EQ(shown("已校验但未能锁定，请将此标签放到一边/Verified but not locked, set this tag aside: "), c.notLocked.size());
        // Expected only in the last case, the one in which nothing is counted and nothing is set
        // aside.
        EXPECT_EQ(shown("此标签已锁定为其他标识，无法写入，请拿走/Tag locked with another identity, it cannot be written, "
                        "take it away: 0A0B0C0D0E"),
                  c.counted.empty() && c.notLocked.empty() ? 1u : 0u)
            << "once, not at every tick";
        for (const LedgerEntry& entry : ledger.memory.Entries()) {
            if (entry.state == EntryState::Counted || entry.state == EntryState::RunStart) {
                // The run's start entry has the same note as its counted tags. With protection the
                // note names the key by its label, and the check below makes sure that the key's
                // own digits do not get into any entry.
                EXPECT_EQ(entry.note, c.protect ? "protected; key " + KeyLabel(key) : "locked");
            }
            EXPECT_EQ(entry.note.find("1A2B3C4D"), std::string::npos) << "the password itself is never on record";
        }
    }
}
