// The station's index of a records folder: a series started again reads only what the
// journals gained, and whatever happened to the index or to the journals since (the index
// gone, torn, of another layout; a journal edited, cut short, grown, moved to the archive,
// deleted) the ledger answers as one that read every journal afresh.
#include "ledger/FileLedger.h"
#include "ledger/PlainRecordFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The kind belongs to the lookup as well as the identity: entries are written under this text and
// Find is asked with it.
constexpr char kEm4001[] = "Write EM4001 Format";

// Station and day decide which journal the row goes to, since the port is fixed. Station "A" on
// day 17 and on day 18 are two files.
LedgerEntry Entry(EntryState state, std::string identity, std::string station, int day, long long run = 1)
{
    LedgerEntry entry;
    entry.state = state;
    entry.kind = entry.page = kEm4001;
    entry.identity = std::move(identity);
    entry.station = std::move(station);
    entry.port = "COM3";
    entry.chip = "EM4305";
    entry.run = run;
    entry.time = {2026, 12, day, 10, 0, 0, 0};
    // A serial is given to counted rows alone, made from the identity's last six digits:
    // 0000000010 gives C0000010. The identity must have at least six characters, or substr throws.
    if (state == EntryState::Counted)
        entry.chipSerial = "C0" + entry.identity.substr(entry.identity.size() - 6);
    return entry;
}

std::string Text(const fs::path& path)
{
    // Binary, so that the line ends come back as they are on disk and an edited text can be
    // written back without changing its other bytes.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test works on three journals, A of the 17th, A of the 18th and B of the 17th, and compares
// two texts: Truth, from a ledger without an index, and Start, from one that uses the index. Both
// close their ledger before they return, so a test may change the files in between.
class LedgerIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("ledger-index-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an earlier run left behind. It also lets SetUp be called again within a test
        // to get back to fresh journals and no index.
        fs::remove_all(m_dir);
        m_folder = m_dir / "records";
        // The index lies beside the records folder, not in it, so removing or damaging it leaves
        // the journals alone.
        m_index = m_dir / "local" / "index.sqlite";
        fs::create_directories(m_dir / "local");
        // Leaves 0000000003 reserved but not counted, and 0000000004 counted without a reservation
        // in a file and run of its own, so that deleting that file changes the answers.
        for (const LedgerEntry& entry :
             {Entry(EntryState::Reserved, "0000000001", "A", 17), Entry(EntryState::Counted, "0000000001", "A", 17),
              Entry(EntryState::Reserved, "0000000002", "A", 17), Entry(EntryState::Counted, "0000000002", "A", 17),
              Entry(EntryState::Reserved, "0000000003", "A", 17, 2), Entry(EntryState::Reserved, "0000000010", "B", 17),
              Entry(EntryState::Counted, "0000000010", "B", 17), Entry(EntryState::Counted, "0000000004", "A", 18, 3)})
            Write(entry);
        // Enough rows after the ones edited below that the file's last bytes do not show the edit.
        for (int i = 100; i < 150; ++i)
            Write(Entry(EntryState::Counted, "0000000" + std::to_string(i), "A", 17));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A row as a station puts it in its own file.
    void Write(const LedgerEntry& entry)
    {
        CPlainRecordFolder(m_folder).Append(JournalFileName(entry.time, entry.station, entry.port), JournalHeaderLine(),
                                            JournalLine(entry, "1.0.1"));
    }
    fs::path File(const std::string& station, int day) const
    {
        // The time of day is left at zero, as the name depends on the day, station and port. The
        // port must match the one Entry sets.
        return m_folder / JournalFileName({2026, 12, day}, station, "COM3");
    }

    // What a series asks of the ledger, in one text.
    static std::string Answers(const CFileLedger& ledger)
    {
        std::ostringstream out;
        // 0000000009 and 0000000011 are in no journal at the start; they are asked for because
        // tests bring them in later, and a row wrongly kept or missed then changes the text.
        for (const char* identity : {"0000000001", "0000000002", "0000000003", "0000000004", "0000000009", "0000000010",
                                     "0000000011"}) {
            const std::optional<LedgerEntry> held = ledger.Find(kEm4001, identity);
            out << identity << ": " << (held ? held->station + " " + std::to_string(int(held->state)) : "-") << "\n";
        }
        for (const char* chip : {"C0000001", "C0000002", "C0000009", "C0000010"})
            out << chip << ": " << (ledger.FindChip(chip) ? ledger.FindChip(chip)->identity : "-") << "\n";
        for (const char* station : {"A", "B", "C"}) {
            const std::optional<LedgerEntry> last = ledger.LastCounted(station, "COM3");
            out << station << ": run " << ledger.LastRun(station, "COM3") << ", last " << (last ? last->identity : "-")
                << "\n";
        }
        out << "malformed " << ledger.MalformedRows() << "\n";
        return out.str();
    }
    // The answers of a ledger that reads every journal afresh.
    std::string Truth()
    {
        CPlainRecordFolder writer(m_folder);
        // Without the index path there is nothing to start from but the journals.
        CFileLedger ledger(m_folder, writer, "1.0.1");
        EXPECT_EQ(ledger.Load(), std::nullopt);
        return Answers(ledger);
    }
    // A series starting with the station's index: its answers, and the bytes it read.
    std::string Start(std::uintmax_t* read = nullptr)
    {
        CPlainRecordFolder writer(m_folder);
        CFileLedger ledger(m_folder, writer, "1.0.1", m_index);
        std::uintmax_t total = 0;
        // Has to be set before Load, which reports the progress. The last call leaves the bytes
        // read; if no call comes, the total stays 0.
        ledger.OnProgress([&](std::uintmax_t done, std::uintmax_t) { total = done; });
        EXPECT_EQ(ledger.Load(), std::nullopt);
        if (read)
            *read = total;
        return Answers(ledger);
    }
    void SetLayout(const char* layout)
    {
        // Opens the index file directly, so the ledger that made it has to be closed by then, as
        // it is after Start.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_index.string().c_str(), &db), SQLITE_OK);
        const std::string sql = std::string("UPDATE meta SET value = '") + layout + "' WHERE key = 'layout'";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    fs::path m_dir, m_folder, m_index;
};

} // namespace

TEST_F(LedgerIndex, ASeriesStartingAgainReadsOnlyWhatTheJournalsGained)
{
    std::uintmax_t read = 0;
    EXPECT_EQ(Start(&read), Truth());
    // With no index yet, the first start reads the three journals whole.
    EXPECT_EQ(read, fs::file_size(File("A", 17)) + fs::file_size(File("A", 18)) + fs::file_size(File("B", 17)));
    EXPECT_EQ(Start(&read), Truth());
    EXPECT_EQ(read, 0u);

    // Another station appends to its file and starts a new day; this one counts again.
    const std::uintmax_t before = fs::file_size(File("B", 17));
    Write(Entry(EntryState::Counted, "0000000011", "B", 17));
    Write(Entry(EntryState::Counted, "0000000003", "A", 17, 2));
    Write(Entry(EntryState::Reserved, "0000000009", "C", 19));
    const std::string truth = Truth();
    // Makes sure that Truth itself sees the appended row, since the comparison below would also
    // hold if both sides missed it.
    EXPECT_NE(truth.find("0000000011: B 1"), std::string::npos) << truth;
    EXPECT_EQ(Start(&read), truth);
    // The 1000 bytes leave room for the row added to A's file. Reading that file afresh would go
    // far beyond them: its 55 rows come to well over 3000 bytes.
    EXPECT_LT(read, fs::file_size(File("B", 17)) - before + fs::file_size(File("C", 19)) + 1000);
}

TEST_F(LedgerIndex, WhateverHappenedToTheIndexOrTheJournalsTheLedgerAnswersAsTheJournalsSay)
{
    const auto edit = [](const fs::path& path, const std::string& from, const std::string& to) {
        std::string text = Text(path);
        // Changes the first match alone, which is the reservation of 0000000002. Afterwards
        // 0000000009 is reserved and 0000000002 still counted, so the answers differ from before
        // while the file keeps its length.
        text.replace(text.find(from), from.size(), to);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    };
    const struct {
        const char* what;
        std::function<void()> meanwhile;
    } cases[] = {
        {"index deleted", [&] { fs::remove(m_index); }},
        {"index torn by a power failure", [&] { fs::resize_file(m_index, fs::file_size(m_index) / 2); }},
        {"index of garbage", [&] { std::ofstream(m_index, std::ios::binary | std::ios::trunc) << "not a database"; }},
        {"index of another layout", [&] { SetLayout("0"); }},
        // The same length: only the checksum shows it.
        {"journal edited by hand", [&] { edit(File("A", 17), ",0000000002,", ",0000000009,"); }},
        {"journal edited by hand, then appended to",
         [&] {
             // The file has now grown as well, so reading just the new bytes at its end would miss
             // the edit further up.
             edit(File("A", 17), ",0000000002,", ",0000000009,");
             Write(Entry(EntryState::Counted, "0000000003", "A", 17, 2));
         }},
        {"journal cut short by hand",
         [&] {
             const std::string text = Text(File("B", 17));
             // The search starts before the final line end and finds the one of the row above, so
             // exactly the last row goes. Identity 0000000010 falls back from counted to reserved.
             std::ofstream(File("B", 17), std::ios::binary | std::ios::trunc)
                 << text.substr(0, text.rfind('\n', text.size() - 3) + 1);
         }},
        {"journal grown by another station", [&] { Write(Entry(EntryState::Counted, "0000000011", "B", 17)); }},
        {"journal deleted", [&] { fs::remove(File("A", 18)); }},
        {"a row the ledger put in a journal since deleted",
         [&] {
             CPlainRecordFolder writer(m_folder);
             CFileLedger ledger(m_folder, writer, "1.0.1", m_index);
             ASSERT_EQ(ledger.Load(), std::nullopt);
             // Day 19 gives the row a new journal, written while the index is in use. Once that
             // file is deleted, the row must not live on in the index.
             ASSERT_EQ(ledger.Record(Entry(EntryState::Counted, "0000000009", "A", 19, 4)), std::nullopt);
             EXPECT_TRUE(ledger.Find(kEm4001, "0000000009"));
             fs::remove(File("A", 19));
         }},
        {"journal with a line still being written", [&] { std::ofstream(File("B", 17), std::ios::app) << "2026-12-17T1"; }},
    };
    for (const auto& [what, meanwhile] : cases) {
        SCOPED_TRACE(what);
        // Run again for each case, so that no case sees the damage of the one before.
        SetUp();
        // Also makes the index that the case then damages or lets fall behind.
        const std::string before = Start();
        meanwhile();
        const std::string truth = Truth();
        EXPECT_EQ(Start(), truth);
        EXPECT_EQ(Start(), truth) << "and again, from the index made";
        // Checks that a change to a journal really altered the answers, as the comparisons above
        // would pass without it too. An unfinished line is left out because it adds no row yet.
        if (std::string(what).starts_with("journal") && !std::string(what).ends_with("being written")) {
            EXPECT_NE(truth, before);
        }
    }
}

TEST_F(LedgerIndex, AnIdentityInAnArchivedJournalIsStillNeverIssuedAgain)
{
    const std::string before = Start();
    fs::create_directories(m_folder / "archive" / "2026-12");
    // One journal goes into a month's folder and the other directly into the archive, so both
    // depths have to be searched.
    fs::rename(File("A", 17), m_folder / "archive" / "2026-12" / File("A", 17).filename());
    fs::rename(File("A", 18), m_folder / "archive" / File("A", 18).filename());
    EXPECT_EQ(Start(), before);

    CPlainRecordFolder writer(m_folder);
    CFileLedger ledger(m_folder, writer, "1.0.1", m_index);
    ASSERT_EQ(ledger.Load(), std::nullopt);
    std::optional<LedgerFailure> failure;
    EXPECT_EQ(ledger.Reserve(Entry(EntryState::Reserved, "0000000002", "B", 19, 5), failure), Reservation::Taken);
    // The time is that of the row of the 17th, so the refused attempt of the 19th has not replaced
    // it.
    EXPECT_EQ(ledger.Find(kEm4001, "0000000002")->time, (RecordTime{2026, 12, 17, 10, 0, 0, 0}));
}

// Two pages of one station, each with the ledger of its last series.
TEST_F(LedgerIndex, TwoLedgersOfOneStationShareItsIndexAndBothAnswer)
{
    // Makes the index first, so that neither ledger below has to read the journals.
    Start();
    CPlainRecordFolder writer(m_folder);
    CFileLedger first(m_folder, writer, "1.0.1", m_index);
    ASSERT_EQ(first.Load(), std::nullopt);
    CFileLedger second(m_folder, writer, "1.0.1", m_index);
    bool readAfresh = false;
    second.OnProgress([&](std::uintmax_t, std::uintmax_t) { readAfresh = true; });
    ASSERT_EQ(second.Load(), std::nullopt);
    // The callback was not called at all, so the second ledger loaded from the index while the
    // first had it open.
    EXPECT_FALSE(readAfresh);
    std::optional<LedgerFailure> failure;
    EXPECT_EQ(second.Reserve(Entry(EntryState::Reserved, "0000000020", "A", 19, 4), failure), Reservation::Reserved);
    // The first ledger was loaded before this identity was reserved through the second, and must
    // still refuse it, although the entry names another station.
    EXPECT_EQ(first.Reserve(Entry(EntryState::Reserved, "0000000020", "B", 19, 4), failure), Reservation::Taken);
    EXPECT_EQ(Answers(first), Answers(second));
    EXPECT_EQ(Answers(first), Truth());
    // Loading again a ledger that is already open must leave its answers in agreement with the
    // journals.
    EXPECT_EQ(second.Load(), std::nullopt);
    EXPECT_EQ(Answers(second), Truth());
}
