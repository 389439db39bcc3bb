// The production record kept by both batch writer pages: a row for every counted tag and
// every verified single write, on disk before the tag shows; a record that cannot be
// written refuses or stops every write; earlier files are only appended to. The test
// program has a folder of its own, so that its settings file names the record folder
// for it alone.
#include "batch/ProductionRecord.h"
#include "common/Settings.h"
#include "framework/ModulePath.h"
#include "ledger/ComputerStation.h"
#include "ledger/Journal.h"
#include "pages/batch/CFormatAnimalDlg.h"
#include "pages/batch/CFormatEMDlg.h"
#include "res/Version.h"
#include "res/resource.h"
#include "tests/win/pages/BatchPageFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kNotWritten[] = L"无法写入生产记录/The production record cannot be written.";
constexpr wchar_t kBatchStopped[] = L"批量写卡已停止/The batch has stopped.";
constexpr wchar_t kNothingWritten[] = L"没有写标签/No tag was written.";
constexpr wchar_t kErrorCaption[] = L"错误/Error";

const Bytes kBlank{0x11, 0x11, 0x11, 0x11, 0x11};
const Bytes kBlankAnimal(15, 0x22);

// A path the file functions take at any length.
fs::path Long(const fs::path& path)
{
    return fs::path(L"\\\\?\\" + path.wstring());
}

// Removes a folder with all it holds, or a file, at any path length.
void RemoveTree(const fs::path& path)
{
    const std::wstring root = Long(path).wstring();
    WIN32_FIND_DATAW found{};
    const HANDLE find = ::FindFirstFileW((root + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path / name);
            else
                ::DeleteFileW(Long(path / name).c_str());
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
    }
    if (!::RemoveDirectoryW(root.c_str()))
        ::DeleteFileW(root.c_str());
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(Long(path), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

// The fields of earlier versions after the time, which tests cannot know to the millisecond;
// the columns added since (run, program version and on) are checked and cut off.
std::string AfterTime(const std::string& line)
{
    const std::size_t version = line.rfind("," KORVEL_VERSION_TEXT ",");
    EXPECT_NE(version, std::string::npos) << line;
    const std::size_t end = line.rfind(',', version - 1);
    EXPECT_TRUE(line.ends_with(",counted,")) << line;
    const std::size_t start = line.find(',') + 1;
    return line.substr(start, end - start);
}

std::string Station()
{
    return ComputerName() + ",COM5,";
}

// The record folder of one test, named in the settings file, and the file of the day.
template <typename PageClass, UINT command>
class RecordFixture : public BatchPageFixture<PageClass, command> {
protected:
    void SetUp() override
    {
        BatchPageFixture<PageClass, command>::SetUp();
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        folder = fs::path(temp) / (L"korvel-records-" + std::to_wstring(::GetCurrentProcessId()));
        RemoveTree(folder);
        WriteSettingsFile(L"[Records]\r\nFolder=" + folder.wstring() + L"\r\n");
        MarkConnected(L"COM5");
    }
    void TearDown() override
    {
        RemoveTree(folder);
        ::DeleteFileW(PathBesideExecutable(kSettingsFileName).c_str());
        BatchPageFixture<PageClass, command>::TearDown();
    }

    fs::path TodaysFile() const { return folder / JournalFileName(RecordTimeNow(), ComputerName(), "COM5"); }
    // The rows of the tags written, without the reservations that come before them, those a
    // stop gave back, and the rows of the runs' starts and ends.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows = Lines(ReadFile(TodaysFile()));
        EXPECT_FALSE(rows.empty());
        if (!rows.empty()) {
            EXPECT_EQ(rows.front() + "\r\n", JournalHeaderLine());
            rows.erase(rows.begin());
        }
        std::erase_if(rows, [](const std::string& row) {
            return row.ends_with(",reserved,") || row.ends_with(",released,") || row.find(",run start,") != std::string::npos ||
                   row.find(",run stop,") != std::string::npos;
        });
        return rows;
    }
    std::vector<std::string> RowsAfterTime() const
    {
        std::vector<std::string> rows;
        for (const std::string& row : Rows())
            rows.push_back(AfterTime(row));
        return rows;
    }
    // Run, row kind and note of every row after the header.
    std::vector<std::string> RunRows() const
    {
        std::vector<std::string> kinds;
        for (const std::string& row : ::Lines(ReadFile(TodaysFile()))) {
            std::vector<std::string> columns;
            std::stringstream fields(row);
            for (std::string field; std::getline(fields, field, ',');)
                columns.push_back(field);
            if (columns.size() >= 17 && columns[0] != "Time (UTC)")
                kinds.push_back(columns[11] + " " + columns[16] + (columns.size() > 17 ? " " + columns[17] : ""));
        }
        return kinds;
    }
    // The counter lines of the message list.
    std::size_t CounterLines() const
    {
        std::size_t count = 0;
        for (const std::wstring& line : this->Lines())
            count += line.starts_with(L"Tag counter") || line.starts_with(L"Tag Counter");
        return count;
    }

    fs::path folder;
};

using EmRecordTest = RecordFixture<CFormatEMDlg, ID_TOOLS_FORMAT_EM>;
using AnimalRecordTest = RecordFixture<CFormatAnimalDlg, ID_TOOLS_FORMAT_ANIMAL>;

} // namespace

TEST_F(EmRecordTest, EveryCountedTagAndVerifiedSingleWriteIsARowWithItsStation)
{
    SelectChip(2);
    Press(IDC_BATCH_CHECK_INCREASE);
    SetText(IDC_FMTEM_HEXID, L"0123456789");
    Press(IDC_BATCH_WRITE);
    for (int tag = 0; tag < 3; ++tag) {
        reader->tag = kBlank;
        Tick(1);
        // The tag just written, still on the antenna, is no new row.
        Tick(1);
        EXPECT_EQ(Rows().size(), CounterLines());
    }
    Press(IDC_BATCH_WRITE);
    Press(IDC_BATCH_CHECK_CONTINUOUS);
    SelectChip(0);
    reader->tag = kBlank;
    SetText(IDC_FMTEM_HEXID, L"ABCDEF0123");
    Press(IDC_BATCH_WRITE);
    // A single write that does not verify is not counted: it is on record as possibly on the tag.
    reader->writable = false;
    SetText(IDC_FMTEM_HEXID, L"0000000001");
    Press(IDC_BATCH_WRITE);
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_NE(rows.back().find(",EM4305,0000000001,"), std::string::npos) << rows.back();
    EXPECT_TRUE(rows.back().ends_with(",written not verified,")) << rows.back();
    rows.pop_back();
    const std::string today = IsoDate(RecordTimeNow());
    for (const std::string& row : rows) {
        EXPECT_EQ(row.substr(0, 11), today + "T");
        EXPECT_EQ(row.substr(23, 2), "Z,");
    }
    std::vector<std::string> counted;
    for (const std::string& row : rows)
        counted.push_back(AfterTime(row));
    EXPECT_EQ(counted, (std::vector<std::string>{
                                   Station() + "Write EM4001 Format,T55X7,0123456789,,,1,,",
                                   Station() + "Write EM4001 Format,T55X7,012345678A,,,2,,",
                                   Station() + "Write EM4001 Format,T55X7,012345678B,,,3,,",
                                   Station() + "Write EM4001 Format,EM4305,ABCDEF0123,,,,,",
                               }));
}

// Each batch has its number with the station's port, taken after the highest on record, and
// its start and its end with the reason are rows of their own: an interrupted run shows.
TEST_F(EmRecordTest, EachBatchIsNumberedAndItsStartAndEndAreRows)
{
    SelectChip(2);
    Press(IDC_BATCH_CHECK_INCREASE);
    SetText(IDC_FMTEM_HEXID, L"0123456789");
    for (int run = 0; run < 2; ++run) {
        Press(IDC_BATCH_WRITE);
        reader->tag = kBlank;
        Tick(1);
        Press(IDC_BATCH_WRITE);
    }

    EXPECT_EQ(RunRows(), (std::vector<std::string>{"1 run start", "1 reserved", "1 counted", "1 run stop stop", "2 run start",
                                               "2 reserved", "2 counted", "2 run stop stop"}));
}

// A run's stop row says what ended it: the list's last entry, Write released, another page
// chosen or the main window closed (each of the last two after Yes to the question).
TEST_F(EmRecordTest, EachRunStopNamesWhatEndedIt)
{
    const fs::path list = folder.parent_path() / (L"korvel-stops-" + std::to_wstring(::GetCurrentProcessId()) + L".txt");
    std::ofstream(list, std::ios::binary) << "0123456789\r\n";
    files.Choose(list.wstring());
    Press(IDC_BATCH_CHECK_FROMFILE);
    SelectChip(2);
    Press(IDC_BATCH_WRITE);
    reader->tag = kBlank;
    Tick(2);
    fs::remove(list);
    ASSERT_EQ(CounterLines(), 1u);

    Press(IDC_BATCH_CHECK_INCREASE);
    SetText(IDC_FMTEM_HEXID, L"0200000000");
    Press(IDC_BATCH_WRITE);
    Press(IDC_BATCH_WRITE);

    boxes.Answer(IDYES, 2);
    Press(IDC_BATCH_WRITE);
    Command(ID_CARD_EM4001);
    Command(ID_TOOLS_FORMAT_EM);
    page = dynamic_cast<CFormatEMDlg*>(Page());
    ASSERT_NE(page, nullptr);
    page->SetRepeatPressInterval(0);
    SelectChip(2);
    Press(IDC_BATCH_CHECK_INCREASE);
    SetText(IDC_FMTEM_HEXID, L"0300000000");
    Press(IDC_BATCH_WRITE);
    Frame().SendMessage(WM_CLOSE);

    EXPECT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(RunRows(), (std::vector<std::string>{"1 run start", "1 reserved", "1 counted", "1 run stop finish",
                                                   "2 run start", "2 run stop stop", "3 run start",
                                                   "3 run stop page left", "4 run start", "4 run stop window closed"}));
}

// Writing an issued identity on every tag again takes one answer, keeps that identity and
// puts the operator's choice on record.
TEST_F(EmRecordTest, SameIdentityAgainIsAskedOnceAndKeptWhenTheOperatorSaysYes)
{
    SelectChip(2);
    Press(IDC_BATCH_CHECK_CONTINUOUS);
    SetText(IDC_FMTEM_HEXID, L"0123456789");
    Press(IDC_BATCH_WRITE);
    reader->tag = kBlank;
    Tick(1);
    Press(IDC_BATCH_WRITE);

    boxes.Clear();
    boxes.Answer(IDYES);
    Press(IDC_BATCH_WRITE);

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // When the identity was issued, on this computer's clock with UTC beside it.
    const std::wstring box = boxes.Boxes()[0].text;
    std::wsmatch when;
    const std::wregex clock(L"\n时间/When: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "
                            L"\\(UTC (\\d{4}-\\d\\d-\\d\\d) \\d\\d:\\d\\d:\\d\\d\\)\n");
    ASSERT_TRUE(std::regex_search(box, when, clock)) << box;
    const std::string today = IsoDate(RecordTimeNow());
    EXPECT_EQ(when[1].str(), std::wstring(today.begin(), today.end()));
    EXPECT_TRUE(Checked(IDC_BATCH_WRITE));
    EXPECT_EQ(Text(IDC_FMTEM_HEXID), L"0123456789");
    EXPECT_NE(ReadFile(TodaysFile()).find(",override,issued identity written again"), std::string::npos);
    Press(IDC_BATCH_WRITE);
}

TEST_F(AnimalRecordTest, ListBatchRowsCarryTheEntryNumberTheListFileAndTheCodesInDecimal)
{
    const fs::path list = folder.parent_path() / L"耳标,清单 2026.txt";
    std::ofstream(list, std::ios::binary) << "01234567890384ABCDEF\r\n3FFFFFFFFF03FF000001\r\n";
    files.Choose(list.wstring());
    Press(IDC_BATCH_CHECK_FROMFILE);
    SelectChip(1);
    Press(IDC_BATCH_WRITE);
    reader->animal = kBlankAnimal;
    Tick(2);
    reader->animal = kBlankAnimal;
    Tick(2);
    fs::remove(list);

    EXPECT_EQ(CounterLines(), 2u);
    EXPECT_EQ(RowsAfterTime(),
              (std::vector<std::string>{
                  Station() + "Write AnimalID Format,HITAG_S,01234567890384ABCDEF,900,4886718345,1,1,\"耳标,清单 2026.txt\"",
                  Station() + "Write AnimalID Format,HITAG_S,3FFFFFFFFF03FF000001,1023,274877906943,2,2,\"耳标,清单 2026.txt\"",
              }));
}

TEST_F(EmRecordTest, RecordLostMidBatchStopsItAtOnceNamingTheTagAndNothingMoreIsWritten)
{
    Press(IDC_BATCH_CHECK_INCREASE);
    SetText(IDC_FMTEM_HEXID, L"0123456789");
    Press(IDC_BATCH_WRITE);
    reader->tag = kBlank;
    Tick(1);
    ASSERT_EQ(Rows().size(), 1u);
    // The folder becomes a file: nothing can be written under it any more.
    RemoveTree(folder);
    std::ofstream(Long(folder)) << "not a folder";
    boxes.Answer(IDOK);

    reader->tag = kBlank;
    page->PostMessage(WM_TIMER, 1);
    Tick(1);

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const std::wstring& text = boxes.Boxes()[0].text;
    EXPECT_EQ(boxes.Boxes()[0].caption, kErrorCaption);
    // The next identity cannot be reserved, so it goes onto no tag.
    EXPECT_EQ(text.rfind(std::wstring(kNotWritten) + L"\n" + kBatchStopped + L"\n" + kNothingWritten + L"\n", 0), 0u) << text;
    EXPECT_NE(text.find(folder.wstring()), std::wstring::npos) << text;
    EXPECT_EQ(Written("WriteEM4001"), (std::vector<Bytes>{{0x01, 0x23, 0x45, 0x67, 0x89}}));
    EXPECT_EQ(CounterLines(), 1u);
    EXPECT_EQ(LastLine(), L"停止写标签。/Stop writting");
    EXPECT_EQ(Text(IDC_FMTEM_HEXID), L"012345678A");
    EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
    EXPECT_EQ(page->Series().Run(), BatchRun::None);
    for (const int id : kBatchDisabled)
        EXPECT_TRUE(Enabled(id));

    reader->calls.clear();
    reader->tag = kBlank;
    Pump();
    PumpFor(200);
    EXPECT_TRUE(reader->calls.empty());

    // Started again while the record still cannot be kept: refused before any write.
    boxes.Answer(IDOK);
    Press(IDC_BATCH_WRITE);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_TRUE(boxes.Boxes()[1].text.starts_with(std::wstring(kNotWritten) + L"\n" + kNothingWritten + L"\n"));
    EXPECT_TRUE(reader->calls.empty());
    EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
    RemoveTree(folder);
}

TEST_F(EmRecordTest, RecordThatCannotBeWrittenRefusesEveryWayOfWritingBeforeAnyTag)
{
    struct Case {
        const char* name;
        std::wstring folder; // a folder the record cannot be kept in
        std::function<void()> mode;
    };
    const fs::path file = folder.wstring() + L"-file";
    std::ofstream(file) << "a file, not a folder";
    const Case cases[] = {
        {"under a file, single write", (file / L"records").wstring(), [] {}},
        {"under a file, continuous batch", (file / L"records").wstring(), [this] { Press(IDC_BATCH_CHECK_CONTINUOUS); }},
        {"invalid name, list batch", folder.wstring() + L"\\rec<>ords",
         [this] { LoadList(WriteListFile("0123456789\n")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Command(ID_TOOLS_FORMAT_EM);
        page = dynamic_cast<CFormatEMDlg*>(Page());
        WriteSettingsFile(L"[Records]\r\nFolder=" + c.folder + L"\r\n");
        c.mode();
        SetText(IDC_FMTEM_HEXID, L"0123456789");
        reader->calls.clear();
        boxes.Clear();
        boxes.Answer(IDOK);

        Press(IDC_BATCH_WRITE);

        ASSERT_EQ(boxes.Boxes().size(), 1u);
        const std::wstring& text = boxes.Boxes()[0].text;
        EXPECT_TRUE(text.starts_with(std::wstring(kNotWritten) + L"\n" + kNothingWritten + L"\n" + L"记录文件/Record file: " +
                                     c.folder))
            << text;
        EXPECT_NE(text.find(L"\n原因/Reason: "), std::wstring::npos) << text;
        EXPECT_TRUE(reader->calls.empty());
        EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
        EXPECT_EQ(page->Series().Run(), BatchRun::None);
        EXPECT_TRUE(Enabled(IDC_BATCH_CHIPTYPE));
    }
    fs::remove(file);
}

TEST_F(EmRecordTest, EarlierFilesAreOnlyAppendedToAndAnEmptyOneGetsTheHeader)
{
    fs::create_directories(folder);
    // A row from an earlier run, and a line a full disk cut short.
    const std::string earlier = JournalHeaderLine() + "2026-01-01T00:00:00.000Z,OTHER,COM1,x,T55X7,0000000001,,,1,,\r\n" + "2026-01";
    std::ofstream(TodaysFile(), std::ios::binary) << earlier;
    SetText(IDC_FMTEM_HEXID, L"0123456789");
    reader->tag = kBlank;

    Press(IDC_BATCH_WRITE);

    const std::string content = ReadFile(TodaysFile());
    ASSERT_TRUE(content.starts_with(earlier + "\r\n")) << content;
    ASSERT_TRUE(content.ends_with("\r\n"));
    // The single write's reservation, then its row.
    const std::vector<std::string> appended = ::Lines(content.substr(earlier.size() + 2));
    ASSERT_EQ(appended.size(), 2u);
    EXPECT_TRUE(appended[0].ends_with(",reserved,")) << appended[0];
    EXPECT_EQ(AfterTime(appended[1]), Station() + "Write EM4001 Format,EM4305,0123456789,,,,,");

    std::ofstream(TodaysFile(), std::ios::trunc);
    Press(IDC_BATCH_WRITE);
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(EmRecordTest, LongFolderNameWithChineseBesideTheProgramAndTheDefaultFolder)
{
    // Each name within what any file system takes, the whole path well beyond MAX_PATH.
    const std::wstring longName = std::wstring(80, L'长');
    const std::wstring relative = L"记录\\" + longName + L"\\" + longName + L"\\" + longName + L"\\" + longName;
    const fs::path beside = PathBesideExecutable(L"");
    struct Case {
        const char* name;
        std::wstring settings;
        fs::path folder;
        fs::path removed;
    };
    const Case cases[] = {
        {"long relative", L"[Records]\r\nFolder=" + relative + L"\r\n", beside / relative, beside / L"记录"},
        {"no key", L"[Records]\r\n", beside / L"records", beside / L"records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsFile(c.settings);
        folder = c.folder;
        RemoveTree(c.removed);
        SetText(IDC_FMTEM_HEXID, L"0123456789");
        reader->tag = kBlank;

        Press(IDC_BATCH_WRITE);

        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(RowsAfterTime(), std::vector<std::string>{Station() + "Write EM4001 Format,EM4305,0123456789,,,,,"});
        RemoveTree(c.removed);
    }
    EXPECT_GT(cases[0].folder.wstring().size(), static_cast<std::size_t>(MAX_PATH));
}
