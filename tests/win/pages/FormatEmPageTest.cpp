#include "batch/CFormatEMDlg.h"
#include "batch/Utf8Text.h"
#include "common/Settings.h"
#include "framework/ModulePath.h"
#include "res/resource.h"
#include "tests/win/pages/BatchPageFixture.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kReadText[] = L"读ID卡/Read ID card";
constexpr wchar_t kWriteText[] = L"写ID卡/Format to ID mode";
constexpr wchar_t kErrorCaption[] = L"错误/Error";

const Bytes kId0123456789{0x01, 0x23, 0x45, 0x67, 0x89};
const Bytes kOtherId{0x11, 0x11, 0x11, 0x11, 0x11};

class FormatEmPageTest : public BatchPageFixture<CFormatEMDlg, ID_TOOLS_FORMAT_EM> {
protected:
    void SetUp() override
    {
        BatchPageFixture::SetUp();
        reader->tag = kOtherId;
    }

    void Type(int id, const std::wstring& chars) const
    {
        const HWND edit = page->GetDlgItem(id);
        ::SetFocus(edit);
        for (const wchar_t c : chars)
            ::SendMessageW(edit, WM_CHAR, c, 1);
    }
    int ProgressMax() const { return static_cast<int>(Progress().SendMessage(PBM_GETRANGE, FALSE)); }
};

TEST_F(FormatEmPageTest, OpensWithItsLabelSortedChipTypesAndLimits)
{
    EXPECT_EQ(FieldText(ID_TB_ACTION_VALUE), L"Fomat EM");
    const CComboBox chipType = Combo(IDC_BATCH_CHIPTYPE);
    ASSERT_EQ(chipType.GetCount(), 3);
    EXPECT_EQ(chipType.GetLBText(0), L"EM4305");
    EXPECT_EQ(chipType.GetLBText(1), L"HITAG_S");
    EXPECT_EQ(chipType.GetLBText(2), L"T55X7");
    EXPECT_EQ(chipType.GetCurSel(), 0);
    EXPECT_EQ(Options(), std::vector<bool>(5, false));
    EXPECT_EQ(LimitText(IDC_FMTEM_HEXID), 10u);
    EXPECT_EQ(LimitText(IDC_BATCH_PASSWORD), 8u);
    EXPECT_EQ(LimitText(IDC_BATCH_NEWPASSWORD), 8u);
    EXPECT_EQ(LimitText(IDC_FMTEM_DECID), 13u);
    EXPECT_EQ(ProgressPos(), 0);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(FormatEmPageTest, ShowsThePaneThroughEverythingButTheFieldsAndTheWhiteMessageList)
{
    const HDC dc = ::GetDC(page->m_hWnd);
    const auto brushFor = [&](UINT msg, int id) {
        return reinterpret_cast<HGDIOBJ>(page->SendMessage(msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(page->GetDlgItem(id))));
    };
    EXPECT_EQ(brushFor(WM_CTLCOLORBTN, IDC_BATCH_WRITE), ::GetStockObject(HOLLOW_BRUSH));
    EXPECT_EQ(brushFor(WM_CTLCOLORSTATIC, IDC_FMTEM_HEX_LABEL), ::GetStockObject(HOLLOW_BRUSH));
    EXPECT_EQ(brushFor(WM_CTLCOLORLISTBOX, IDC_BATCH_MSGLIST), ::GetStockObject(WHITE_BRUSH));
    EXPECT_NE(brushFor(WM_CTLCOLOREDIT, IDC_FMTEM_HEXID), ::GetStockObject(HOLLOW_BRUSH));
    EXPECT_EQ(page->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), TRUE);
    ::ReleaseDC(page->m_hWnd, dc);
}

TEST_F(FormatEmPageTest, OptionRulesKeepIncreaseWithContinuousAndFromFileAlone)
{
    struct Case {
        const char* name;
        std::vector<int> presses;
        std::vector<bool> expected; // Password, Change PW, Continuous, Increase, From File
    };
    const Case cases[] = {
        {"Change PW brings Password", {IDC_BATCH_CHECK_CHANGEPW}, {true, true, false, false, false}},
        {"Password off takes Change PW", {IDC_BATCH_CHECK_CHANGEPW, IDC_BATCH_CHECK_PASSWORD}, {false, false, false, false, false}},
        {"Password alone", {IDC_BATCH_CHECK_PASSWORD}, {true, false, false, false, false}},
        {"Increase brings Continuous", {IDC_BATCH_CHECK_INCREASE}, {false, false, true, true, false}},
        {"Continuous off takes Increase", {IDC_BATCH_CHECK_INCREASE, IDC_BATCH_CHECK_CONTINUOUS}, {false, false, false, false, false}},
        {"Increase off keeps Continuous", {IDC_BATCH_CHECK_INCREASE, IDC_BATCH_CHECK_INCREASE}, {false, false, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int box : kOptionBoxes)
            page->CheckDlgButton(box, BST_UNCHECKED);
        for (const int box : c.presses)
            Press(box);
        EXPECT_EQ(Options(), c.expected);
    }
}

TEST_F(FormatEmPageTest, FromFileTurnsContinuousOffAndContinuousTurnsFromFileOff)
{
    Press(IDC_BATCH_CHECK_INCREASE);
    LoadList(WriteListFile("0123456789\n"));
    EXPECT_EQ(Options(), (std::vector<bool>{false, false, false, false, true}));

    Press(IDC_BATCH_CHECK_CONTINUOUS);
    EXPECT_EQ(Options(), (std::vector<bool>{false, false, true, false, false}));
}

TEST_F(FormatEmPageTest, NonEm4305ChipsTurnThePasswordOptionsOffAndMakeNoEm4305Call)
{
    struct Case {
        int chip;
        const char* writeEntry;
    };
    for (const Case c : {Case{1, "HITAG_EM4001"}, Case{2, "ATA5567_WriteEM4001"}, Case{0, "WriteEM4001"}}) {
        SCOPED_TRACE(c.writeEntry);
        SelectChip(0);
        Press(IDC_BATCH_CHECK_CHANGEPW);
        SetText(IDC_BATCH_PASSWORD, L"11223344");
        SetText(IDC_BATCH_NEWPASSWORD, L"55667788");
        SelectChip(c.chip);
        const bool em4305 = c.chip == 0;
        if (!em4305) {
            EXPECT_FALSE(Checked(IDC_BATCH_CHECK_PASSWORD));
            EXPECT_FALSE(Checked(IDC_BATCH_CHECK_CHANGEPW));
        }
        for (const int id : {IDC_BATCH_CHECK_PASSWORD, IDC_BATCH_PASSWORD, IDC_BATCH_CHECK_CHANGEPW, IDC_BATCH_NEWPASSWORD})
            EXPECT_EQ(Enabled(id), em4305);

        reader->calls.clear();
        SetText(IDC_FMTEM_HEXID, L"0123456789");
        Press(IDC_BATCH_WRITE);

        const std::vector<std::string> expected =
            em4305 ? std::vector<std::string>{"EM4305Login", c.writeEntry, "EM4305Write", "EM4305Write", "ReadEM4001", "SysBeep"}
                   : std::vector<std::string>{c.writeEntry, "ReadEM4001", "SysBeep"};
        EXPECT_EQ(reader->Entries(), expected);
        EXPECT_EQ(Written(c.writeEntry), std::vector<Bytes>{kId0123456789});
    }
}

TEST_F(FormatEmPageTest, ChangePasswordOnEm4305WritesTheConfigurationThenTheNewPassword)
{
    Press(IDC_BATCH_CHECK_CHANGEPW);
    SetText(IDC_BATCH_PASSWORD, L"11223344");
    SetText(IDC_BATCH_NEWPASSWORD, L"AABBCCDD");
    SetText(IDC_FMTEM_HEXID, L"0123456789");

    Press(IDC_BATCH_WRITE);

    const std::vector<ReaderCall> expected = {
        {"EM4305Login", {0}, {0x11, 0x22, 0x33, 0x44}},
        {"WriteEM4001", {0}, kId0123456789},
        {"EM4305Write", {0, 4}, {0x5F, 0x80, 0x11, 0x00}},
        {"EM4305Write", {0, 2}, {0xAA, 0xBB, 0xCC, 0xDD}},
        {"ReadEM4001", {0}, {}},
        {"SysBeep", {0}, {}},
    };
    EXPECT_EQ(reader->calls, expected);
    EXPECT_EQ(Tip(), kWriteText);
    EXPECT_EQ(Log().Name(0), kWriteText);
    EXPECT_EQ(Log().Text(0), L"Success");
    EXPECT_EQ(Log().m_crResult, 0xFF0000u);
    EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
}

TEST_F(FormatEmPageTest, SingleWriteThatDoesNotVerifyLogsStatus16InRed)
{
    reader->writable = false;
    SetText(IDC_FMTEM_HEXID, L"0123456789");

    Press(IDC_BATCH_WRITE);

    EXPECT_EQ(reader->Entries(), (std::vector<std::string>{"WriteEM4001", "ReadEM4001"}));
    EXPECT_EQ(Tip(), kWriteText);
    EXPECT_EQ(Log().Text(0), L"Error code:0x16");
    EXPECT_EQ(Log().m_crResult, 0x0000FFu);
    EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
    EXPECT_EQ(page->Series().Run(), BatchRun::None);
}

TEST_F(FormatEmPageTest, InputMessagesRefuseTheStartWithTheirTextAndCaption)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int toggle;
        const wchar_t* text;
        const wchar_t* caption;
    };
    const Case cases[] = {
        {"read while disconnected", [] { MarkDisconnected(); }, IDC_BATCH_READ, L"端口未打开/Port is not open!", kErrorCaption},
        {"write while disconnected", [] { MarkDisconnected(); }, IDC_BATCH_WRITE, L"端口未打开/Port is not open!", kErrorCaption},
        {"short password",
         [this] {
             Press(IDC_BATCH_CHECK_PASSWORD);
             SetText(IDC_BATCH_PASSWORD, L"1234567");
         },
         IDC_BATCH_WRITE, L"请输入8位16进制密码/Please input 8 password in hex!", L"密码错误/Error password"},
        {"missing new password",
         [this] {
             Press(IDC_BATCH_CHECK_CHANGEPW);
             SetText(IDC_BATCH_PASSWORD, L"11223344");
         },
         IDC_BATCH_WRITE, L"请输入8位16进制密码/Please input 8 password in hex!", L"密码错误/Error password"},
        {"nine-digit ID", [this] { SetText(IDC_FMTEM_HEXID, L"012345678"); }, IDC_BATCH_WRITE,
         L"请输入10位16进制ID号/Please input 10 ID in hex!", L"ID号错误/Error ID"},
        {"nine-digit ID for a batch",
         [this] {
             Press(IDC_BATCH_CHECK_CONTINUOUS);
             SetText(IDC_FMTEM_HEXID, L"012345678");
         },
         IDC_BATCH_WRITE, L"请输入10位16进制ID号/Please input 10 ID in hex!", L"ID号错误/Error ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Command(ID_TOOLS_FORMAT_EM);
        page = dynamic_cast<CFormatEMDlg*>(Page());
        MarkConnected(L"COM3");
        c.arrange();
        reader->calls.clear();
        boxes.Clear();
        boxes.Answer(IDOK);

        Press(c.toggle);

        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, c.text);
        EXPECT_EQ(boxes.Boxes()[0].caption, c.caption);
        EXPECT_FALSE(Checked(c.toggle));
        EXPECT_TRUE(reader->calls.empty());
        EXPECT_EQ(page->Series().Run(), BatchRun::None);
        EXPECT_TRUE(Enabled(IDC_BATCH_CHIPTYPE));
    }
}

TEST_F(FormatEmPageTest, PasswordTakenBeforeAFailingNewPasswordStaysTaken)
{
    Press(IDC_BATCH_CHECK_CHANGEPW);
    SetText(IDC_BATCH_PASSWORD, L"11223344");
    boxes.Answer(IDOK);

    Press(IDC_BATCH_WRITE);

    EXPECT_EQ(page->Series().Settings().password, (std::array<unsigned char, 4>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(FormatEmPageTest, TypedDecimalIdIsConvertedWhileTheFieldHasTheFocus)
{
    Type(IDC_FMTEM_DECID, L"4886718345");
    ASSERT_EQ(::GetFocus(), page->GetDlgItem(IDC_FMTEM_DECID));
    EXPECT_EQ(Text(IDC_FMTEM_HEXID), L"0123456789");
    EXPECT_TRUE(boxes.Boxes().empty());

    SetText(IDC_FMTEM_DECID, L"");
    EXPECT_EQ(Text(IDC_FMTEM_HEXID), L"");

    boxes.Answer(IDOK);
    Type(IDC_FMTEM_DECID, L"1099511627776");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"卡号不能大于1099511627775/ID can't be greater than 1099511627775!");
    EXPECT_EQ(boxes.Boxes()[0].caption, kErrorCaption);
    EXPECT_EQ(Text(IDC_FMTEM_HEXID), L"FFFFFFFFFF");
    EXPECT_EQ(Text(IDC_FMTEM_DECID), L"1099511627776");

    // The page's own writes into the field, made while it has no focus, are not converted.
    ::SetFocus(page->GetDlgItem(IDC_BATCH_PASSWORD));
    SetText(IDC_FMTEM_DECID, L"255");
    EXPECT_EQ(Text(IDC_FMTEM_HEXID), L"FFFFFFFFFF");
}

TEST_F(FormatEmPageTest, SingleReadShowsTheIdInEveryFormAndAFailureEmptiesThem)
{
    reader->tag = kId0123456789;

    Press(IDC_BATCH_READ);

    EXPECT_EQ(reader->Entries(), (std::vector<std::string>{"ReadEM4001", "SysBeep"}));
    EXPECT_EQ(Text(IDC_FMTEM_HEXID), L"0123456789");
    EXPECT_EQ(Text(IDC_FMTEM_DECID), L"4886718345");
    EXPECT_EQ(Text(IDC_FMTEM_DEC4), L"591751049");
    EXPECT_EQ(Text(IDC_FMTEM_DEC3), L"4548489");
    EXPECT_EQ(Tip(), kReadText);
    EXPECT_EQ(Log().Name(0), kReadText);
    EXPECT_EQ(Log().Text(0), L"Success");
    EXPECT_EQ(Log().m_crResult, 0xFF0000u);
    EXPECT_FALSE(Checked(IDC_BATCH_READ));

    reader->tag.reset();
    Press(IDC_BATCH_READ);

    for (const int field : {IDC_FMTEM_HEXID, IDC_FMTEM_DECID, IDC_FMTEM_DEC4, IDC_FMTEM_DEC3})
        EXPECT_EQ(Text(field), L"");
    EXPECT_EQ(Log().Text(0), L"Error code:0x01");
    EXPECT_EQ(Log().m_crResult, 0x0000FFu);
}

TEST_F(FormatEmPageTest, ContinuousReadCountsNewTagsMarksTheHundredthAndStopsOnRelease)
{
    Press(IDC_BATCH_CHECK_INCREASE);
    Press(IDC_BATCH_READ);

    // Pressing Read turned increase off and kept "Continuous".
    EXPECT_EQ(Options(), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_TRUE(Checked(IDC_BATCH_READ));
    for (const int id : {IDC_BATCH_WRITE, IDC_BATCH_CHECK_CONTINUOUS, IDC_BATCH_CHECK_INCREASE, IDC_BATCH_CHECK_FROMFILE})
        EXPECT_FALSE(Enabled(id));
    EXPECT_TRUE(Enabled(IDC_BATCH_CHIPTYPE));
    EXPECT_EQ(Log().Text(0), L"......");

    // The window timer drives the reads.
    reader->tag = kId0123456789;
    PumpFor(350);
    EXPECT_GE(reader->CallsOf("ReadEM4001").size(), 2u);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"Tag counter: 1"});
    EXPECT_EQ(Text(IDC_FMTEM_DEC4), L"591751049");

    reader->calls.clear();
    for (int tag = 2; tag <= 101; ++tag) {
        reader->tag = Bytes{0, 0, 0, 0, static_cast<unsigned char>(tag % 2)};
        Tick(0);
    }
    EXPECT_EQ(reader->CallsOf("SysBeep").size(), 100u + 3u);
    const std::vector<std::wstring> lines = Lines();
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[98], L"Tag counter: 99");
    EXPECT_EQ(lines[99], L"Tag counter: 100");
    EXPECT_EQ(lines[100], L"===============");
    EXPECT_EQ(lines[101], L"Tag counter: 1");
    EXPECT_GT(MessageList().GetTopIndex(), 0);

    Press(IDC_BATCH_READ);
    EXPECT_EQ(LastLine(), L"停止连续读标签。/Stop reading.");
    for (const int id : {IDC_BATCH_WRITE, IDC_BATCH_CHECK_CONTINUOUS, IDC_BATCH_CHECK_INCREASE, IDC_BATCH_CHECK_FROMFILE})
        EXPECT_TRUE(Enabled(id));
    reader->calls.clear();
    PumpFor(250);
    EXPECT_TRUE(reader->calls.empty());
}

TEST_F(FormatEmPageTest, ContinuousBatchWithIncreaseWrapsAfterTheLargestIdAndStopRestoresTheControls)
{
    Press(IDC_BATCH_CHECK_INCREASE);
    SetText(IDC_FMTEM_HEXID, L"FFFFFFFFFF");

    Press(IDC_BATCH_WRITE);

    EXPECT_TRUE(Checked(IDC_BATCH_WRITE));
    for (const int id : kBatchDisabled)
        EXPECT_FALSE(Enabled(id));
    EXPECT_EQ(Tip(), kWriteText);
    EXPECT_EQ(Log().Name(0), kWriteText);
    EXPECT_EQ(Log().Text(0), L"......");
    EXPECT_TRUE(reader->calls.empty());

    Tick(1);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"Tag counter: 1 FFFFFFFFFF"});
    EXPECT_EQ(Text(IDC_FMTEM_HEXID), L"0000000000");
    EXPECT_EQ(Text(IDC_FMTEM_DECID), L"0");

    // The tag just written stays on the antenna: neither written nor counted again.
    reader->calls.clear();
    Tick(1);
    EXPECT_TRUE(reader->CallsOf("WriteEM4001").empty());
    EXPECT_EQ(Lines().size(), 1u);

    reader->tag = kOtherId;
    Tick(1);
    EXPECT_EQ(LastLine(), L"Tag counter: 2 0000000000");
    EXPECT_EQ(Written("WriteEM4001"), std::vector<Bytes>{Bytes(5, 0)});
    EXPECT_EQ(Text(IDC_FMTEM_HEXID), L"0000000001");
    EXPECT_EQ(Text(IDC_FMTEM_DEC3), L"1");

    // Double-clicking the list empties it; the batch goes on.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BATCH_MSGLIST, LBN_DBLCLK));
    EXPECT_TRUE(Lines().empty());
    reader->tag = kOtherId;
    Tick(1);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"Tag counter: 3 0000000001"});

    Press(IDC_BATCH_WRITE);
    EXPECT_EQ(LastLine(), L"停止写标签。/Stop writting");
    for (const int id : kBatchDisabled)
        EXPECT_TRUE(Enabled(id));
    EXPECT_EQ(page->Series().Run(), BatchRun::None);
    reader->calls.clear();
    PumpFor(200);
    EXPECT_TRUE(reader->calls.empty());
}

// A run started while an option it locks has the focus moves the focus on to a control that
// still takes keys, so no focus rectangle is left on a greyed option.
TEST_F(FormatEmPageTest, StartingARunMovesTheFocusOffTheOptionsItLocks)
{
    Press(IDC_BATCH_CHECK_CONTINUOUS);
    SetText(IDC_FMTEM_HEXID, L"0123456789");
    ASSERT_EQ(::GetFocus(), page->GetDlgItem(IDC_BATCH_CHECK_CONTINUOUS));

    page->CheckDlgButton(IDC_BATCH_WRITE, BST_CHECKED);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BATCH_WRITE, BN_CLICKED));

    ASSERT_EQ(page->Series().Run(), BatchRun::ContinuousBatch);
    const HWND focus = ::GetFocus();
    EXPECT_TRUE(::IsChild(page->m_hWnd, focus));
    EXPECT_TRUE(::IsWindowEnabled(focus));
}

TEST_F(FormatEmPageTest, ABatchReadsTheChipAfterEachCountUnlessTheSettingsFileTurnsTheCheckOff)
{
    // The chip's traceability block answers at once: one read remembers the tag counted.
    reader->t55x7ReadLength = 5;
    reader->t55x7ReadData = Bytes(5, 0x5A);
    SelectChip(2);
    Press(IDC_BATCH_CHECK_CONTINUOUS);
    SetText(IDC_FMTEM_HEXID, L"0123456789");
    struct Case {
        const char* file;
        std::size_t chipReads;
    };
    for (const Case c : {Case{nullptr, 1}, Case{"[Batch]\r\nLastTagCheck=0\r\n", 0},
                         Case{"[Batch]\r\nLastTagCheck=1\r\n", 1}, Case{"[Batch]\r\nLastTagCheck=off\r\n", 1}}) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "no check setting");
        // A records folder of its own, so that the identity is not already issued.
        std::filesystem::remove_all(records);
        WriteSettingsFile(L"[Records]\r\nFolder=" + records.wstring() + L"\r\n" + Utf8ToWide(c.file != nullptr ? c.file : ""));
        reader->tag = kOtherId;
        reader->calls.clear();
        Press(IDC_BATCH_WRITE);
        Tick(1);
        Press(IDC_BATCH_WRITE);
        EXPECT_EQ(LastLine(), L"停止写标签。/Stop writting");
        EXPECT_EQ(Written("ATA5567_WriteEM4001"), std::vector<Bytes>{kId0123456789});
        EXPECT_EQ(reader->CallsOf("T55x7_Read").size(), c.chipReads);
    }
}

TEST_F(FormatEmPageTest, StoppedBatchOnT55x7KeepsThePasswordControlsDisabled)
{
    SelectChip(2);
    Press(IDC_BATCH_CHECK_CONTINUOUS);
    SetText(IDC_FMTEM_HEXID, L"0123456789");
    Press(IDC_BATCH_WRITE);
    Tick(1);
    EXPECT_EQ(Written("ATA5567_WriteEM4001"), std::vector<Bytes>{kId0123456789});
    EXPECT_EQ(LastLine(), L"Tag counter: 1 0123456789");

    Press(IDC_BATCH_WRITE);

    EXPECT_TRUE(Enabled(IDC_BATCH_CHIPTYPE));
    EXPECT_TRUE(Enabled(IDC_BATCH_READ));
    for (const int id : {IDC_BATCH_CHECK_PASSWORD, IDC_BATCH_PASSWORD, IDC_BATCH_CHECK_CHANGEPW, IDC_BATCH_NEWPASSWORD})
        EXPECT_FALSE(Enabled(id));
}

TEST_F(FormatEmPageTest, FromFileBatchWritesEveryListEntryOnceAndFinishes)
{
    const std::wstring path = WriteListFile("\xEF\xBB\xBF" "0123456789\r\n012345678\r\n01234567890\r\nAAAAAAAAAA\r\n");
    LoadList(path);

    ASSERT_EQ(files.Shown(), 1);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"File: " + path, L"A total of 2 data.",
                                                  L"跳过的行（长度不是 10 个字符）：2（第 2, 3 行）/Lines skipped, not 10 "
                                                  L"characters long: 2 (lines 2, 3)"}));
    EXPECT_EQ(page->Series().ListTotal(), 2);
    EXPECT_EQ(ProgressMax(), 2);
    EXPECT_TRUE(Checked(IDC_BATCH_CHECK_FROMFILE));

    Press(IDC_BATCH_WRITE);
    for (const int id : kBatchDisabled)
        EXPECT_FALSE(Enabled(id));

    Tick(2);
    EXPECT_EQ(LastLine(), L"Tag counter:  1 0123456789");
    EXPECT_EQ(ProgressPos(), 1);
    EXPECT_EQ(Text(IDC_FMTEM_HEXID), L"0123456789");
    Tick(2);
    EXPECT_EQ(Written("WriteEM4001"), std::vector<Bytes>{kId0123456789});

    reader->tag = kOtherId;
    Tick(2);
    const std::vector<std::wstring> lines = Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], L"Tag counter:  2 AAAAAAAAAA");
    EXPECT_EQ(lines[5], L"标签写完了/Finish Writting!");
    EXPECT_EQ(ProgressPos(), 2);
    EXPECT_EQ(Written("WriteEM4001"), (std::vector<Bytes>{kId0123456789, Bytes(5, 0xAA)}));
    EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
    EXPECT_FALSE(Checked(IDC_BATCH_CHECK_FROMFILE));
    EXPECT_FALSE(page->Series().Options().fromFile);
    for (const int id : kBatchDisabled)
        EXPECT_TRUE(Enabled(id));
    EXPECT_EQ(page->Series().Run(), BatchRun::None);
    EXPECT_EQ(Text(IDC_FMTEM_HEXID), L"") << "no identity already written is left to write again";
    ::DeleteFileW(path.c_str());
}

// A list run stopped halfway: at the next Write a box names the entries already issued. Cancel
// starts nothing, No writes them again (the override is on the ledger), Yes skips them.
TEST_F(FormatEmPageTest, StoppedListBatchOffersToSkipTheEntriesAlreadyWritten)
{
    const std::wstring path = WriteListFile("0123456789\n\nAAAAAAAAAA\n");
    LoadList(path);
    Press(IDC_BATCH_WRITE);
    Tick(2);
    ASSERT_EQ(ProgressPos(), 1);
    Press(IDC_BATCH_WRITE);
    EXPECT_EQ(ProgressPos(), 0);
    EXPECT_EQ(LastLine(), L"停止写标签。/Stop writting");
    EXPECT_TRUE(Checked(IDC_BATCH_CHECK_FROMFILE));
    Press(IDC_BATCH_CHECK_FROMFILE);
    LoadList(path);
    EXPECT_EQ(LastLine(), L"已发行的条目：1（第 1 行）/Entries already issued: 1 (line 1)");

    boxes.Answer(IDCANCEL);
    Press(IDC_BATCH_WRITE);
    ASSERT_EQ(boxes.Texts(), std::vector<std::wstring>{L"清单中已发放的条目/Entries of the list already issued: 1\n"
                                                        L"第 1 行/Line 1: 0123456789\n"
                                                        L"跳过这些条目？/Skip these entries?\n"
                                                        L"是：跳过；否：仍然写入；取消：不开始/Yes: skip them; No: "
                                                        L"write them anyway; Cancel: start nothing"});
    EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
    EXPECT_EQ(page->Series().Run(), BatchRun::None);

    boxes.Answer(IDNO);
    Press(IDC_BATCH_WRITE);
    reader->tag = kOtherId;
    Tick(2);
    EXPECT_EQ(LastLine(), L"Tag counter:  1 0123456789");
    Press(IDC_BATCH_WRITE);

    boxes.Answer(IDYES);
    Press(IDC_BATCH_WRITE);
    reader->tag = kOtherId;
    Tick(2);
    EXPECT_EQ(LastLine(), L"标签写完了/Finish Writting!");
    EXPECT_EQ(Lines().end()[-2], L"Tag counter:  1 AAAAAAAAAA");
    EXPECT_EQ(ProgressPos(), 2);
    EXPECT_EQ(boxes.Boxes().size(), 3u);
    EXPECT_EQ(Written("WriteEM4001"), (std::vector<Bytes>{kId0123456789, kId0123456789, Bytes(5, 0xAA)}));
    ::DeleteFileW(path.c_str());
}

TEST_F(FormatEmPageTest, CancelledFileDialogClearsFromFile)
{
    files.Cancel();
    Press(IDC_BATCH_CHECK_FROMFILE);

    EXPECT_EQ(files.Shown(), 1);
    EXPECT_FALSE(Checked(IDC_BATCH_CHECK_FROMFILE));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(FormatEmPageTest, ListWithoutUsableLinesClearsFromFile)
{
    const std::wstring path = WriteListFile("012345678\n");
    LoadList(path);

    EXPECT_EQ(Lines().at(1), L"A total of 0 data.");
    EXPECT_FALSE(Checked(IDC_BATCH_CHECK_FROMFILE));
    ::DeleteFileW(path.c_str());
}

TEST_F(FormatEmPageTest, UnreadableListFileWarnsAndAnEmptyListIsNotStarted)
{
    const std::wstring path = WriteListFile("0123456789\n");
    const HANDLE locked = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    boxes.Answer(IDOK, 2);

    LoadList(path);
    ::CloseHandle(locked);

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"不能打开文件/This file can't open!");
    EXPECT_EQ(boxes.Boxes()[0].caption, kErrorCaption);
    EXPECT_TRUE(Checked(IDC_BATCH_CHECK_FROMFILE));
    EXPECT_TRUE(Lines().empty());

    Press(IDC_BATCH_WRITE);

    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text, L"没有可写的ID/The ID list is empty, choose a file with \"From File\" first.");
    EXPECT_EQ(boxes.Boxes()[1].caption, kErrorCaption);
    EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
    EXPECT_EQ(page->Series().Run(), BatchRun::None);
    EXPECT_TRUE(reader->calls.empty());
    EXPECT_TRUE(Enabled(IDC_BATCH_CHIPTYPE));
    ::DeleteFileW(path.c_str());
}

// Leaving a running series, by another page or by closing the main window, asks first: No keeps
// the page and the run, Yes stops the run as Write does and goes on.
TEST_F(FormatEmPageTest, LeavingARunningSeriesAsksAndStopsItOnlyOnYes)
{
    constexpr wchar_t kQuestion[] = L"正在批量写卡，是否停止？/A series is running: stop it?";
    Press(IDC_BATCH_CHECK_CONTINUOUS);
    SetText(IDC_FMTEM_HEXID, L"0123456789");
    Press(IDC_BATCH_WRITE);
    CFormatEMDlg* const running = page;
    ASSERT_EQ(running->Series().Run(), BatchRun::ContinuousBatch);
    const HWND frame = Frame().m_hWnd;

    boxes.Answer(IDNO, 2);
    Command(ID_CARD_EM4001);
    Frame().SendMessage(WM_CLOSE);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::wstring>{kQuestion, kQuestion}));
    EXPECT_EQ(Page(), running);
    EXPECT_TRUE(::IsWindow(frame));
    EXPECT_EQ(running->Series().Run(), BatchRun::ContinuousBatch);

    boxes.Answer(IDYES);
    Command(ID_CARD_EM4001);
    EXPECT_EQ(running->GetSafeHwnd(), nullptr);
    EXPECT_EQ(running->Series().Run(), BatchRun::None);
    reader->calls.clear();
    PumpFor(200);
    EXPECT_TRUE(reader->calls.empty());

    // Without a series nothing is asked.
    Frame().SendMessage(WM_CLOSE);
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_EQ(boxes.Boxes().size(), 3u);
}

// The status line tells the run's state, count, rate and last identity, and keeps them when
// the message list is emptied.
TEST_F(FormatEmPageTest, StatusLineFollowsTheRunAndSurvivesEmptyingTheList)
{
    EXPECT_EQ(Text(IDC_BATCH_STATUS), L"已停止/STOPPED   0 tags   0/min");
    Press(IDC_BATCH_CHECK_CONTINUOUS);
    SetText(IDC_FMTEM_HEXID, L"0123456789");
    Press(IDC_BATCH_WRITE);
    EXPECT_EQ(Text(IDC_BATCH_STATUS), L"写卡中/RUNNING   0 tags   0/min");

    Tick(1);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Text(IDC_BATCH_STATUS), L"写卡中/RUNNING   1 tags   1/min   last 0123456789");
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BATCH_MSGLIST, LBN_DBLCLK));
    EXPECT_EQ(Text(IDC_BATCH_STATUS), L"写卡中/RUNNING   1 tags   1/min   last 0123456789");

    Press(IDC_BATCH_WRITE);
    EXPECT_EQ(Text(IDC_BATCH_STATUS), L"已停止/STOPPED   1 tags   1/min   last 0123456789");
}

// A double click on Write is one press: the second, within half a second, neither stops the
// series the first started nor writes again; a press after that stops it.
TEST_F(FormatEmPageTest, SecondPressOfWriteWithinHalfASecondIsIgnored)
{
    page->SetRepeatPressInterval(500);
    Press(IDC_BATCH_CHECK_CONTINUOUS);
    SetText(IDC_FMTEM_HEXID, L"0123456789");

    Press(IDC_BATCH_WRITE);
    Press(IDC_BATCH_WRITE);
    EXPECT_EQ(page->Series().Run(), BatchRun::ContinuousBatch);
    EXPECT_TRUE(Checked(IDC_BATCH_WRITE));

    ::Sleep(550);
    Press(IDC_BATCH_WRITE);
    EXPECT_EQ(page->Series().Run(), BatchRun::None);
    EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
}

} // namespace
