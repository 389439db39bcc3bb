// The ledger kept in a records folder: what a station finds there when a series starts,
// what it puts there, and the reservation two stations make of one identity at once.
#include "ledger/FileLedger.h"
#include "ledger/PlainRecordFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

constexpr char kEm4001[] = "Write EM4001 Format";

LedgerEntry Entry(EntryState state, std::string identity, std::string station = "A", long long run = 1)
{
    LedgerEntry entry;
    entry.state = state;
    entry.kind = entry.page = kEm4001;
    entry.identity = std::move(identity);
    entry.station = std::move(station);
    entry.port = "COM3";
    entry.chip = "EM4305";
    entry.run = run;
    entry.time = {2026, 12, 17, 10, 0, 0, 0};
    return entry;
}

class FileLedger : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() /
                   ("ledger-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    void WriteFile(const std::string& name, const std::string& text)
    {
        fs::create_directories(m_folder);
        std::ofstream(m_folder / name, std::ios::binary | std::ios::app) << text;
    }
    // A row another station puts in its own file.
    void OtherStationWrites(const LedgerEntry& entry)
    {
        const std::string name = JournalFileName(entry.time, entry.station, entry.port);
        WriteFile(name, (fs::exists(m_folder / name) ? "" : JournalHeaderLine()) + JournalLine(entry, "1.0.1"));
    }

    fs::path m_folder;
};

// Writes as the station would, then lets something else happen before Append returns.
class CInterruptedFolder final : public CRecordFolder {
public:
    CInterruptedFolder(const fs::path& folder, std::function<void()> meanwhile)
        : m_folder(folder), m_meanwhile(std::move(meanwhile))
    {
    }
    std::optional<LedgerFailure> Append(const std::string& fileName, const std::string& header,
                                        const std::string& line) override
    {
        std::optional<LedgerFailure> failure = m_folder.Append(fileName, header, line);
        m_meanwhile();
        return failure;
    }

private:
    CPlainRecordFolder m_folder;
    std::function<void()> m_meanwhile;
};

class CFailingFolder final : public CRecordFolder {
public:
    std::optional<LedgerFailure> Append(const std::string&, const std::string&, const std::string&) override
    {
        return LedgerFailure{L"R:\\records", L"The network path was not found."};
    }
};

} // namespace

TEST_F(FileLedger, LoadReadsEveryStationsFilesOfEveryDayInEitherVersion)
{
    WriteFile("production-2026-12-15.csv",
              "Time (UTC),Computer,Port,Page,Chip,Identity (hex),Country code,National code,Counter,List entry,List file\r\n"
              "2026-12-15T08:00:00.000Z,OLD,COM1,Write EM4001 Format,EM4305,0000000001,,,1,,\r\n"
              "garbage\r\n");
    LedgerEntry counted = Entry(EntryState::Counted, "0000000002", "A", 4);
    counted.chipSerial = "C0FFEE01";
    OtherStationWrites(Entry(EntryState::Reserved, "0000000002", "A", 4));
    OtherStationWrites(counted);
    LedgerEntry nextDay = Entry(EntryState::Reserved, "0000000003", "B", 9);
    nextDay.time.day = 18;
    OtherStationWrites(nextDay);
    WriteFile("notes.csv", "0000000004\r\n");

    CPlainRecordFolder folder(m_folder);
    CFileLedger ledger(m_folder, folder, "1.0.1");
    ASSERT_FALSE(ledger.Load());
    EXPECT_EQ(ledger.Find(kEm4001, "0000000001")->station, "OLD");
    EXPECT_EQ(ledger.Find(kEm4001, "0000000002")->state, EntryState::Counted);
    EXPECT_EQ(ledger.Find(kEm4001, "0000000003")->state, EntryState::Reserved);
    EXPECT_FALSE(ledger.Find(kEm4001, "0000000004"));
    EXPECT_EQ(ledger.FindChip("C0FFEE01")->identity, "0000000002");
    EXPECT_EQ(ledger.LastRun("A", "COM3"), 4);
    EXPECT_EQ(ledger.LastRun("B", "COM3"), 9);
    EXPECT_EQ(ledger.MalformedRows(), 1);
}

TEST_F(FileLedger, AStationStartingAgainFindsWhatItsEarlierRunsPutOnRecord)
{
    {
        CPlainRecordFolder folder(m_folder);
        CFileLedger ledger(m_folder, folder, "1.0.1");
        ASSERT_FALSE(ledger.Load());
        std::optional<LedgerFailure> failure;
        ASSERT_FALSE(ledger.Record(Entry(EntryState::RunStart, "", "A", 1)));
        ASSERT_EQ(ledger.Reserve(Entry(EntryState::Reserved, "0000000010"), failure), Reservation::Reserved);
        ASSERT_FALSE(ledger.Record(Entry(EntryState::Counted, "0000000010")));
        // The power fails after the write of the next identity.
        ASSERT_EQ(ledger.Reserve(Entry(EntryState::Reserved, "0000000011"), failure), Reservation::Reserved);
    }
    CPlainRecordFolder folder(m_folder);
    CFileLedger ledger(m_folder, folder, "1.0.1");
    ASSERT_FALSE(ledger.Load());
    EXPECT_EQ(ledger.LastRun("A", "COM3"), 1);
    EXPECT_EQ(ledger.Find(kEm4001, "0000000010")->state, EntryState::Counted);
    EXPECT_EQ(ledger.Find(kEm4001, "0000000011")->state, EntryState::Reserved);
    EXPECT_EQ(ledger.LastCounted("A", "COM3")->identity, "0000000010") << "it may lie on the antenna";
    std::optional<LedgerFailure> failure;
    EXPECT_EQ(ledger.Reserve(Entry(EntryState::Reserved, "0000000011", "A", 2), failure), Reservation::Taken);
    std::ifstream file(m_folder / "production-2026-12-17-A-COM3.csv", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(text.starts_with(JournalHeaderLine()));
    EXPECT_NE(text.find(",1,1.0.1,,,2026-12-17T10:00:00.000+00:00,reserved,\r\n"), std::string::npos) << text;
}

TEST_F(FileLedger, AReservationSeesWhatOtherStationsWroteSinceTheSeriesStarted)
{
    CPlainRecordFolder folder(m_folder);
    CFileLedger ledger(m_folder, folder, "1.0.1");
    ASSERT_FALSE(ledger.Load());
    OtherStationWrites(Entry(EntryState::Reserved, "00000000AA", "B"));
    std::optional<LedgerFailure> failure;
    EXPECT_EQ(ledger.Reserve(Entry(EntryState::Reserved, "00000000aa"), failure), Reservation::Taken);
    EXPECT_EQ(ledger.Find(kEm4001, "00000000AA")->station, "B");
    EXPECT_EQ(ledger.Reserve(Entry(EntryState::Reserved, "00000000AB"), failure), Reservation::Reserved);
}

TEST_F(FileLedger, TwoStationsReservingOneIdentityAtOnceBothGiveItUp)
{
    CInterruptedFolder folder(m_folder, [&] { OtherStationWrites(Entry(EntryState::Reserved, "00000000AA", "B")); });
    CFileLedger ledger(m_folder, folder, "1.0.1");
    ASSERT_FALSE(ledger.Load());
    std::optional<LedgerFailure> failure;
    EXPECT_EQ(ledger.Reserve(Entry(EntryState::Reserved, "00000000AA"), failure), Reservation::Taken);
    EXPECT_FALSE(failure);
}

TEST_F(FileLedger, ARowThatCannotBeWrittenFailsWithTheReason)
{
    CFailingFolder folder;
    CFileLedger ledger(m_folder, folder, "1.0.1");
    ASSERT_FALSE(ledger.Load());
    std::optional<LedgerFailure> failure;
    EXPECT_EQ(ledger.Reserve(Entry(EntryState::Reserved, "00000000AA"), failure), Reservation::Failed);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->reason, L"The network path was not found.");
    EXPECT_TRUE(ledger.Record(Entry(EntryState::Counted, "00000000AA")));
    EXPECT_FALSE(ledger.Find(kEm4001, "00000000AA"));
}
