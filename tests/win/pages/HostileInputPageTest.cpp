// The pages against hostile input. A reader library that misbehaves: every read writes
// the whole of the slack the program leaves past the bytes the library documents, and
// answers carry values no tag can hold; the pages keep running, show exactly the
// documented bytes, and show an impossible value as it came rather than a plausible one.
// ID list files on long paths, with non-ASCII names, or of hundreds of megabytes.
#include "common/Feedback.h"
#include "pages/batch/CFormatAnimalDlg.h"
#include "pages/batch/CFormatEMDlg.h"
#include "batch/IdList.h"
#include "pages/CAnimalIDDlg.h"
#include "pages/CEM4001Dlg.h"
#include "pages/CT55x7Dlg.h"
#include "reader/ReaderBufferSlack.h"
#include "res/resource.h"
#include "tests/win/pages/BatchPageFixture.h"
#include "tests/win/pages/PageFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const Bytes kOverrun(kReaderBufferSlack, 0xEE);

// A ReadAnimalID answer with a national code of 40 bits, country code FFFF and flag bytes 2
// and 7, then checksum bytes 12 34 and user data ABCDEF.
const Bytes kImpossibleAnimal{0x0E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x07, 0x12, 0x34, 0xAB, 0xCD, 0xEF};

class Em4001Page : public PageFixture<CEM4001Dlg, ID_CARD_EM4001> {};
class T55x7Page : public PageFixture<CT55x7Dlg, ID_CARD_T55X7> {};
class AnimalIdPage : public PageFixture<CAnimalIDDlg, ID_CARD_ANIMALID> {};
class FormatEmPage : public BatchPageFixture<CFormatEMDlg, ID_TOOLS_FORMAT_EM> {};
class FormatAnimalPage : public BatchPageFixture<CFormatAnimalDlg, ID_TOOLS_FORMAT_ANIMAL> {};

} // namespace

TEST_F(Em4001Page, AnOverrunningReadShowsTheDocumentedBytes)
{
    reader->tag = Bytes{0x07, 0x12, 0x34, 0x56, 0x78};
    reader->overrun = kOverrun;
    Click(IDC_EM4001_READ);
    EXPECT_EQ(Text(IDC_EM4001_CUSTOMER), L"07");
    EXPECT_EQ(Text(IDC_EM4001_DATA), L"12345678");
    EXPECT_EQ(Log().Text(0), L"Success");
}

TEST_F(T55x7Page, AnOverrunningReadShowsTheBlocksItSays)
{
    reader->t55x7ReadLength = 9;
    reader->t55x7ReadData = Bytes{0x08, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    reader->t55x7ReadData.resize(32, 0xDD);
    reader->overrun = kOverrun;
    Click(IDC_T55X7_READ);
    EXPECT_EQ(Text(IDC_T55X7_RESULT), L"1122334455667788");
}

TEST_F(AnimalIdPage, ImpossibleCodesAreShownAsTheyCame)
{
    reader->animal = kImpossibleAnimal;
    reader->overrun = kOverrun;
    Click(IDC_ANIMALID_READ);
    EXPECT_EQ(Text(IDC_ANIMALID_NATIONAL), L"FFFFFFFFFF");
    EXPECT_EQ(Text(IDC_ANIMALID_COUNTRY), L"FFFF");
    EXPECT_EQ(Text(IDC_ANIMALID_TRAILER), L"1234AB");
    EXPECT_EQ(Log().Text(0), L"Success");
}

TEST_F(FormatEmPage, AnOverrunningReadShowsTheId)
{
    reader->tag = Bytes{0x01, 0x23, 0x45, 0x67, 0x89};
    reader->overrun = kOverrun;
    Press(IDC_BATCH_READ);
    EXPECT_EQ(Text(IDC_FMTEM_HEXID), L"0123456789");
    EXPECT_EQ(Log().Text(0), L"Success");
}

TEST_F(FormatAnimalPage, ImpossibleCodesAreShownAsTheyCameAndNeverWritten)
{
    reader->animal = kImpossibleAnimal;
    reader->overrun = kOverrun;
    Press(IDC_BATCH_READ);
    const std::vector<std::wstring> shown{Text(IDC_FMTAN_HEXNATIONAL), Text(IDC_FMTAN_HEXCOUNTRY), Text(IDC_FMTAN_HEXUSER),
                                          Text(IDC_FMTAN_DECNATIONAL), Text(IDC_FMTAN_DECCOUNTRY), Text(IDC_FMTAN_DECUSER)};
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"FFFFFFFFFF", L"FFFF", L"ABCDEF", L"1099511627775", L"65535", L"11259375"}));

    // The hexadecimal fields take a national code no tag can carry: the series refuses it
    // before its first tag, instead of writing it onto every tag that comes.
    SelectChip(2);
    Press(IDC_BATCH_CHECK_CONTINUOUS);
    SetText(IDC_FMTAN_HEXNATIONAL, L"FFFFFFFFFF");
    SetText(IDC_FMTAN_HEXCOUNTRY, L"0384");
    SetText(IDC_FMTAN_HEXUSER, L"ABCDEF");
    reader->animal = Bytes(15, 0x22);
    boxes.Answer(IDOK);
    Press(IDC_BATCH_WRITE);
    for (int tick = 0; tick < 3; ++tick)
        Tick(1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find(L"no tag can carry it"), std::wstring::npos);
    EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
    EXPECT_TRUE(Written("ATA5567_WriteAnimalID").empty());
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(reader->CallsOf("SysBeep").size(), 1u) << "only the single read beeped";
}

namespace {

// A list of two IDs around one line of hundreds of megabytes of zero bytes; the gap is
// left unwritten, so the file takes no room on a disk that supports sparse files.
void WriteHugeList(const std::wstring& path, LONGLONG gapBytes)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, "0123456789\r\n", 12, &written, nullptr);
    ::SetFilePointerEx(file, LARGE_INTEGER{.QuadPart = gapBytes}, nullptr, FILE_CURRENT);
    ::WriteFile(file, "\r\n9876543210\r\n", 14, &written, nullptr);
    ::CloseHandle(file);
}

} // namespace

TEST_F(FormatEmPage, ListFilesOnLongPathsWithForeignNamesOrOfHundredsOfMegabytesLoadWhole)
{
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::filesystem::path root = std::filesystem::path(temp) / L"korvel-hostile-lists";
    const std::filesystem::path deep = root / std::wstring(200, L'd');
    std::filesystem::create_directories(deep);

    const std::wstring longPath = (deep / (std::wstring(120, L'n') + L".txt")).wstring();
    const std::wstring foreignName = (root / L"标签列表 Ärger ñ.txt").wstring();
    const std::wstring hugeFile = (root / L"huge.txt").wstring();
    ASSERT_GT(longPath.size(), 300u);
    for (const std::wstring& path : {longPath, foreignName})
        std::ofstream(std::filesystem::path(path), std::ios::binary) << "\xEF\xBB\xBF" "0123456789\r\nbad\r\n9876543210";
    WriteHugeList(hugeFile, 400LL * 1024 * 1024);

    // The open-file dialog itself stops at paths of MAX_PATH characters, with its own message;
    // a longer one reaches the list reader only from elsewhere.
    const auto entries = ReadIdList(longPath, 10);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(*entries, (std::vector<std::string>{"0123456789", "9876543210"}));

    for (const std::wstring& path : {foreignName, hugeFile}) {
        SCOPED_TRACE(path);
        LoadList(path);
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_TRUE(Checked(IDC_BATCH_CHECK_FROMFILE));
        // The file's path, the total, and the line that is no entry.
        const std::vector<std::wstring> lines = Lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], L"File: " + path);
        EXPECT_EQ(lines[lines.size() - 2], L"A total of 2 data.");
        EXPECT_TRUE(lines.back().ends_with(L"(line 2)")) << lines.back();
        Press(IDC_BATCH_CHECK_FROMFILE);
    }

    // A path this long goes only by its extended-length name; the dialog left the current
    // folder in the list's folder.
    ::DeleteFileW((L"\\\\?\\" + longPath).c_str());
    ::SetCurrentDirectoryW(temp);
    std::filesystem::remove_all(root);
}
