// What both batch writer pages do alike, each case run on both pages.
#include "common/Utf8Text.h"
#include "tests/win/pages/BatchPageTest.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using BatchPages = ::testing::Types<EmPage, AnimalPage>;

class PageName {
public:
    template <typename Traits>
    static std::string GetName(int)
    {
        return std::is_same_v<Traits, EmPage> ? "EmPage" : "AnimalPage";
    }
};

TYPED_TEST_SUITE(BatchPageTest, BatchPages, PageName);

TYPED_TEST(BatchPageTest, OpensWithItsLabelSortedChipTypesAndLimits)
{
    EXPECT_EQ(this->FieldText(ID_TB_ACTION_VALUE), TypeParam::kLabel);
    const CComboBox chipType = this->Combo(IDC_BATCH_CHIPTYPE);
    ASSERT_EQ(chipType.GetCount(), 3);
    EXPECT_EQ(chipType.GetLBText(0), L"EM4305");
    EXPECT_EQ(chipType.GetLBText(1), L"HITAG_S");
    EXPECT_EQ(chipType.GetLBText(2), L"T55X7");
    EXPECT_EQ(chipType.GetCurSel(), 0);
    EXPECT_EQ(this->Options(), std::vector<bool>(5, false));
    for (const auto& [field, limit] : TypeParam::kLimits)
        EXPECT_EQ(this->LimitText(field), limit) << "field " << field;
    EXPECT_EQ(this->ProgressPos(), 0);
    EXPECT_TRUE(this->Lines().empty());
}

TYPED_TEST(BatchPageTest, ShowsThePaneThroughEverythingButTheFieldsAndTheWhiteMessageList)
{
    const CDialog& page = *this->page;
    const HDC dc = ::GetDC(page.m_hWnd);
    const auto brushFor = [&](UINT msg, int id) {
        return reinterpret_cast<HGDIOBJ>(page.SendMessage(msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(page.GetDlgItem(id))));
    };
    EXPECT_EQ(brushFor(WM_CTLCOLORBTN, IDC_BATCH_WRITE), ::GetStockObject(HOLLOW_BRUSH));
    EXPECT_EQ(brushFor(WM_CTLCOLORSTATIC, TypeParam::kFieldLabel), ::GetStockObject(HOLLOW_BRUSH));
    EXPECT_EQ(brushFor(WM_CTLCOLORLISTBOX, IDC_BATCH_MSGLIST), ::GetStockObject(WHITE_BRUSH));
    EXPECT_NE(brushFor(WM_CTLCOLOREDIT, TypeParam::kIdentityField), ::GetStockObject(HOLLOW_BRUSH));
    EXPECT_EQ(page.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), TRUE);
    ::ReleaseDC(page.m_hWnd, dc);
}

TYPED_TEST(BatchPageTest, OptionRulesKeepIncreaseWithContinuousAndFromFileAlone)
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
            this->page->CheckDlgButton(box, BST_UNCHECKED);
        for (const int box : c.presses)
            this->Press(box);
        EXPECT_EQ(this->Options(), c.expected);
    }
}

TYPED_TEST(BatchPageTest, FromFileTurnsContinuousOffAndContinuousOrIncreaseTurnsFromFileOff)
{
    const std::wstring path = this->WriteListFile(TypeParam::kListFile);
    this->Press(IDC_BATCH_CHECK_INCREASE);
    this->LoadList(path);
    EXPECT_EQ(this->Options(), (std::vector<bool>{false, false, false, false, true}));

    this->Press(IDC_BATCH_CHECK_CONTINUOUS);
    EXPECT_EQ(this->Options(), (std::vector<bool>{false, false, true, false, false}));

    this->Press(IDC_BATCH_CHECK_CONTINUOUS);
    this->LoadList(path);
    this->Press(IDC_BATCH_CHECK_INCREASE);
    EXPECT_EQ(this->Options(), (std::vector<bool>{false, false, true, true, false}));
    ::DeleteFileW(path.c_str());
}

TYPED_TEST(BatchPageTest, NonEm4305ChipsTurnThePasswordOptionsOffAndMakeNoEm4305Call)
{
    for (const int chip : {1, 2, 0}) {
        const char* const writeEntry = TypeParam::kWriteEntries[chip];
        SCOPED_TRACE(writeEntry);
        this->SelectChip(0);
        this->Press(IDC_BATCH_CHECK_CHANGEPW);
        this->SetText(IDC_BATCH_PASSWORD, L"11223344");
        this->SetText(IDC_BATCH_NEWPASSWORD, L"55667788");
        this->SelectChip(chip);
        const bool em4305 = chip == 0;
        if (!em4305) {
            EXPECT_FALSE(this->Checked(IDC_BATCH_CHECK_PASSWORD));
            EXPECT_FALSE(this->Checked(IDC_BATCH_CHECK_CHANGEPW));
        }
        for (const int id : {IDC_BATCH_CHECK_PASSWORD, IDC_BATCH_PASSWORD, IDC_BATCH_CHECK_CHANGEPW, IDC_BATCH_NEWPASSWORD})
            EXPECT_EQ(this->Enabled(id), em4305);

        this->reader->calls.clear();
        this->EnterIdentity();
        // The identity the chip before took is issued: written again at the operator's word.
        const bool again = chip != 1;
        this->boxes.Clear();
        if (again)
            this->boxes.Answer(IDYES);
        this->Press(IDC_BATCH_WRITE);
        ASSERT_EQ(this->boxes.Boxes().size(), again ? 1u : 0u);
        if (again) {
            EXPECT_TRUE(this->boxes.Boxes()[0].text.starts_with(L"此标识已发放/This identity was already issued: "));
        }

        const std::vector<std::string> expected =
            em4305 ? std::vector<std::string>{"EM4305Login", writeEntry, "EM4305Write", "EM4305Write", TypeParam::kReadEntry, "SysBeep"}
                   : std::vector<std::string>{writeEntry, TypeParam::kReadEntry, "SysBeep"};
        EXPECT_EQ(this->reader->Entries(), expected);
        EXPECT_EQ(this->Written(writeEntry), std::vector<Bytes>{TypeParam::kIdentity});
        EXPECT_EQ(this->Log().Text(0), L"Success");
    }
}

// The lock options come with the chips that can be locked, the settings file ticks "Lock after
// verify" for them, and a series that locks or protects starts only once the operator said yes
// and the settings file holds the password.
TYPED_TEST(BatchPageTest, LockOptionsFollowTheChipAndASeriesThatLocksAsksFirst)
{
    struct Chip {
        int index;
        bool lock, protect; // offered
    };
    for (const Chip chip : {Chip{2, true, true}, Chip{1, true, false}, Chip{0, false, false}}) {
        SCOPED_TRACE(chip.index);
        this->SelectChip(2);
        this->Press(IDC_BATCH_CHECK_LOCK);
        this->Press(IDC_BATCH_CHECK_PROTECT);
        this->SelectChip(chip.index);
        EXPECT_EQ(this->Enabled(IDC_BATCH_CHECK_LOCK), chip.lock);
        EXPECT_EQ(this->Enabled(IDC_BATCH_CHECK_PROTECT), chip.protect);
        EXPECT_EQ(this->Checked(IDC_BATCH_CHECK_LOCK), chip.lock);
        EXPECT_EQ(this->Checked(IDC_BATCH_CHECK_PROTECT), chip.protect);
        this->page->CheckDlgButton(IDC_BATCH_CHECK_LOCK, BST_UNCHECKED);
        this->page->CheckDlgButton(IDC_BATCH_CHECK_PROTECT, BST_UNCHECKED);
        this->SelectChip(0);
    }

    WriteSettingsFile(L"[Records]\r\nFolder=" + this->records.wstring() + L"\r\n[Batch]\r\nLockAfterVerify=1\r\n");
    this->Reopen();
    this->page->SetRepeatPressInterval(0);
    EXPECT_FALSE(this->Checked(IDC_BATCH_CHECK_LOCK)) << "EM4305 offers no lock";
    this->SelectChip(1);
    EXPECT_TRUE(this->Checked(IDC_BATCH_CHECK_LOCK));
    EXPECT_FALSE(this->Checked(IDC_BATCH_CHECK_PROTECT));

    constexpr wchar_t kQuestion[] = L"锁定是永久的：锁定后的标签谁也不能再改写。锁定本批次的每个标签吗？/Locking is permanent: "
                                    L"nobody can ever rewrite a locked tag. Lock every tag of this series?";
    constexpr wchar_t kNoPassword[] = L"设置文件中没有保护密码（[Batch] ProtectPassword，8位16进制）/The settings file "
                                      L"holds no password to protect tags with ([Batch] ProtectPassword, 8 hexadecimal digits).";
    this->Press(IDC_BATCH_CHECK_CONTINUOUS);
    this->EnterIdentity();
    this->boxes.Answer(IDNO);
    this->Press(IDC_BATCH_WRITE);
    EXPECT_EQ(this->boxes.Texts(), std::vector<std::wstring>{kQuestion});
    EXPECT_EQ(this->page->Series().Run(), BatchRun::None);
    EXPECT_FALSE(this->Checked(IDC_BATCH_WRITE));

    this->boxes.Answer(IDYES);
    this->Press(IDC_BATCH_WRITE);
    EXPECT_EQ(this->page->Series().Run(), BatchRun::ContinuousBatch);
    EXPECT_FALSE(this->Enabled(IDC_BATCH_CHECK_LOCK));
    EXPECT_NE(this->Text(IDC_BATCH_STATUS).find(L"锁定/LOCKING"), std::wstring::npos);
    this->Press(IDC_BATCH_WRITE);
    EXPECT_TRUE(this->Enabled(IDC_BATCH_CHECK_LOCK));

    // Protection alone asks nothing, but needs the password.
    this->boxes.Clear();
    this->SelectChip(2);
    this->Press(IDC_BATCH_CHECK_LOCK);
    this->Press(IDC_BATCH_CHECK_PROTECT);
    ASSERT_FALSE(this->Checked(IDC_BATCH_CHECK_LOCK));
    this->boxes.Answer(IDOK);
    this->Press(IDC_BATCH_WRITE);
    EXPECT_EQ(this->boxes.Texts(), std::vector<std::wstring>{kNoPassword});
    EXPECT_EQ(this->page->Series().Run(), BatchRun::None);
    WriteSettingsFile(L"[Records]\r\nFolder=" + this->records.wstring() + L"\r\n[Batch]\r\nProtectPassword=1A2B3C4D\r\n");
    this->Press(IDC_BATCH_WRITE);
    EXPECT_EQ(this->page->Series().Run(), BatchRun::ContinuousBatch);
    EXPECT_NE(this->Text(IDC_BATCH_STATUS).find(L"密码保护/PROTECTING"), std::wstring::npos);
    EXPECT_EQ(this->Text(IDC_BATCH_STATUS).find(L"1A2B3C4D"), std::wstring::npos);
    this->Press(IDC_BATCH_WRITE);
    EXPECT_EQ(this->boxes.Unexpected(), 0);
}

TYPED_TEST(BatchPageTest, ChangePasswordOnEm4305WritesTheConfigurationThenTheNewPassword)
{
    this->Press(IDC_BATCH_CHECK_CHANGEPW);
    this->SetText(IDC_BATCH_PASSWORD, L"11223344");
    this->SetText(IDC_BATCH_NEWPASSWORD, L"AABBCCDD");
    this->EnterIdentity();

    this->Press(IDC_BATCH_WRITE);

    const std::vector<ReaderCall> expected = {
        {"EM4305Login", {0}, {0x11, 0x22, 0x33, 0x44}},
        {TypeParam::kWriteEntries[0], {0}, TypeParam::kIdentity},
        {"EM4305Write", {0, 4}, TypeParam::kConfiguration},
        {"EM4305Write", {0, 2}, {0xAA, 0xBB, 0xCC, 0xDD}},
        {TypeParam::kReadEntry, {0}, {}},
        {"SysBeep", {0}, {}},
    };
    EXPECT_EQ(this->reader->calls, expected);
    EXPECT_EQ(this->Tip(), TypeParam::kWriteText);
    EXPECT_EQ(this->Log().Name(0), TypeParam::kWriteText);
    EXPECT_EQ(this->Log().Text(0), L"Success");
    EXPECT_EQ(this->Log().m_crResult, 0xFF0000u);
    EXPECT_FALSE(this->Checked(IDC_BATCH_WRITE));
}

TYPED_TEST(BatchPageTest, SingleWriteThatDoesNotVerifyLogsStatus16InRed)
{
    this->reader->writable = false;
    this->EnterIdentity();

    this->Press(IDC_BATCH_WRITE);

    EXPECT_EQ(this->reader->Entries(), (std::vector<std::string>{TypeParam::kWriteEntries[0], TypeParam::kReadEntry}));
    EXPECT_EQ(this->Tip(), TypeParam::kWriteText);
    EXPECT_EQ(this->Log().Text(0), L"Error code:0x16");
    EXPECT_EQ(this->Log().m_crResult, 0x0000FFu);
    EXPECT_FALSE(this->Checked(IDC_BATCH_WRITE));
    EXPECT_EQ(this->page->Series().Run(), BatchRun::None);
}

TYPED_TEST(BatchPageTest, InputMessagesRefuseTheStartWithTheirTextAndCaption)
{
    const std::wstring list = this->WriteListFile(TypeParam::kListFile);
    const auto expectRefused = [this](int toggle, const wchar_t* text, const wchar_t* caption) {
        this->reader->calls.clear();
        this->boxes.Clear();
        this->boxes.Answer(IDOK);

        this->Press(toggle);

        ASSERT_EQ(this->boxes.Boxes().size(), 1u);
        EXPECT_EQ(this->boxes.Boxes()[0].text, text);
        EXPECT_EQ(this->boxes.Boxes()[0].caption, caption);
        EXPECT_FALSE(this->Checked(toggle));
        EXPECT_TRUE(this->reader->calls.empty());
        EXPECT_EQ(this->page->Series().Run(), BatchRun::None);
        EXPECT_TRUE(this->Enabled(IDC_BATCH_CHIPTYPE));
    };
    for (const int toggle : {IDC_BATCH_READ, IDC_BATCH_WRITE}) {
        SCOPED_TRACE(toggle == IDC_BATCH_READ ? "read while disconnected" : "write while disconnected");
        this->Reopen();
        MarkDisconnected();
        expectRefused(toggle, L"端口未打开/Port is not open!", kErrorCaption);
    }
    for (const Refusal& c : TypeParam::kRefusals) {
        SCOPED_TRACE(c.name);
        this->Reopen();
        if (c.mode == WriteMode::Continuous)
            this->Press(IDC_BATCH_CHECK_CONTINUOUS);
        else if (c.mode == WriteMode::FromFile) {
            this->LoadList(list);
            ASSERT_TRUE(this->Checked(IDC_BATCH_CHECK_FROMFILE));
        }
        if (c.identity)
            this->EnterIdentity();
        for (const int box : c.boxes)
            this->Press(box);
        for (const auto& [id, text] : c.texts)
            this->SetText(id, text);
        expectRefused(IDC_BATCH_WRITE, c.text, c.caption);
    }
    ::DeleteFileW(list.c_str());
}

TYPED_TEST(BatchPageTest, SingleReadShowsTheIdentityInEveryFieldAndAFailureEmptiesThem)
{
    this->PutTag(TypeParam::kIdentityTag);

    this->Press(IDC_BATCH_READ);

    EXPECT_EQ(this->reader->Entries(), (std::vector<std::string>{TypeParam::kReadEntry, "SysBeep"}));
    this->ExpectTexts(TypeParam::kReadFields);
    EXPECT_EQ(this->Tip(), TypeParam::kReadText);
    EXPECT_EQ(this->Log().Name(0), TypeParam::kReadText);
    EXPECT_EQ(this->Log().Text(0), L"Success");
    EXPECT_EQ(this->Log().m_crResult, 0xFF0000u);
    EXPECT_FALSE(this->Checked(IDC_BATCH_READ));

    this->TakeTagAway();
    this->Press(IDC_BATCH_READ);

    for (const auto& [field, shown] : TypeParam::kReadFields)
        EXPECT_EQ(this->Text(field), L"") << "field " << field;
    EXPECT_EQ(this->Log().Text(0), L"Error code:0x01");
    EXPECT_EQ(this->Log().m_crResult, 0x0000FFu);
}

TYPED_TEST(BatchPageTest, ContinuousReadKeepsContinuousAloneCountsATagAndStopsOnRelease)
{
    this->Press(IDC_BATCH_CHECK_INCREASE);
    this->TakeTagAway();
    this->Press(IDC_BATCH_READ);

    // Pressing Read turned increase off and kept "Continuous".
    EXPECT_EQ(this->Options(), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_TRUE(this->Checked(IDC_BATCH_READ));
    for (const int id : {IDC_BATCH_WRITE, IDC_BATCH_CHECK_CONTINUOUS, IDC_BATCH_CHECK_INCREASE, IDC_BATCH_CHECK_FROMFILE})
        EXPECT_FALSE(this->Enabled(id));
    EXPECT_TRUE(this->Enabled(IDC_BATCH_CHIPTYPE));
    EXPECT_EQ(this->Log().Text(0), L"......");

    // The window timer drives the reads.
    // 100 ms ticks; a busy machine may hold them back.
    this->PutTag(TypeParam::kIdentityTag);
    EXPECT_TRUE(this->PumpUntil([this] { return this->reader->CallsOf(TypeParam::kReadEntry).size() >= 2u; }, 5000));
    EXPECT_EQ(this->Lines(), std::vector<std::wstring>{TypeParam::kReadCounter});
    this->ExpectTexts(TypeParam::kReadFields);

    this->Press(IDC_BATCH_READ);
    EXPECT_EQ(this->LastLine(), TypeParam::kReadStopped);
    for (const int id : {IDC_BATCH_WRITE, IDC_BATCH_CHECK_CONTINUOUS, IDC_BATCH_CHECK_INCREASE, IDC_BATCH_CHECK_FROMFILE})
        EXPECT_TRUE(this->Enabled(id));
    this->reader->calls.clear();
    this->PumpFor(250);
    EXPECT_TRUE(this->reader->calls.empty());
}

// A run started while an option it locks has the focus moves the focus on to a control that
// still takes keys, so no focus rectangle is left on a greyed option.
TYPED_TEST(BatchPageTest, StartingARunMovesTheFocusOffTheOptionsItLocks)
{
    this->Press(IDC_BATCH_CHECK_CONTINUOUS);
    this->EnterIdentity();
    ASSERT_EQ(::GetFocus(), this->page->GetDlgItem(IDC_BATCH_CHECK_CONTINUOUS));

    this->page->CheckDlgButton(IDC_BATCH_WRITE, BST_CHECKED);
    this->page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BATCH_WRITE, BN_CLICKED));

    ASSERT_EQ(this->page->Series().Run(), BatchRun::ContinuousBatch);
    const HWND focus = ::GetFocus();
    EXPECT_TRUE(::IsChild(this->page->m_hWnd, focus));
    EXPECT_TRUE(::IsWindowEnabled(focus));
}

TYPED_TEST(BatchPageTest, ABatchReadsTheChipAfterEachCountUnlessTheSettingsFileTurnsTheCheckOff)
{
    // The chip's traceability block answers at once: one read remembers the tag counted.
    this->reader->t55x7ReadLength = 5;
    this->reader->t55x7ReadData = Bytes(5, 0x5A);
    this->SelectChip(2);
    this->Press(IDC_BATCH_CHECK_CONTINUOUS);
    this->EnterIdentity();
    struct Case {
        const char* file;
        std::size_t chipReads;
    };
    for (const Case c : {Case{nullptr, 1}, Case{"[Batch]\r\nLastTagCheck=0\r\n", 0},
                         Case{"[Batch]\r\nLastTagCheck=1\r\n", 1}, Case{"[Batch]\r\nLastTagCheck=off\r\n", 1}}) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "no check setting");
        // A records folder of its own, so that the identity is not already issued.
        std::filesystem::remove_all(this->records);
        WriteSettingsFile(L"[Records]\r\nFolder=" + this->records.wstring() + L"\r\n" + Utf8ToWide(c.file != nullptr ? c.file : ""));
        this->PutTag(TypeParam::kOtherTag);
        this->reader->calls.clear();
        this->Press(IDC_BATCH_WRITE);
        this->Tick(1);
        this->Press(IDC_BATCH_WRITE);
        EXPECT_EQ(this->LastLine(), TypeParam::kBatchStopped);
        EXPECT_EQ(this->Written(TypeParam::kWriteEntries[2]), std::vector<Bytes>{TypeParam::kIdentity});
        EXPECT_EQ(this->reader->CallsOf("T55x7_Read").size(), c.chipReads);
    }
}

TYPED_TEST(BatchPageTest, StoppedBatchOnT55x7KeepsThePasswordControlsDisabled)
{
    this->SelectChip(2);
    this->Press(IDC_BATCH_CHECK_CONTINUOUS);
    this->EnterIdentity();
    this->Press(IDC_BATCH_WRITE);
    this->Tick(1);
    EXPECT_EQ(this->Written(TypeParam::kWriteEntries[2]), std::vector<Bytes>{TypeParam::kIdentity});
    EXPECT_EQ(this->LastLine(), TypeParam::kBatchCounter);

    this->Press(IDC_BATCH_WRITE);

    EXPECT_TRUE(this->Enabled(IDC_BATCH_CHIPTYPE));
    EXPECT_TRUE(this->Enabled(IDC_BATCH_READ));
    for (const int id : {IDC_BATCH_CHECK_PASSWORD, IDC_BATCH_PASSWORD, IDC_BATCH_CHECK_CHANGEPW, IDC_BATCH_NEWPASSWORD})
        EXPECT_FALSE(this->Enabled(id));
}

TYPED_TEST(BatchPageTest, FromFileBatchWritesEveryListEntryOnceAndFinishes)
{
    const std::wstring path = this->WriteListFile(TypeParam::kListFile);
    this->LoadList(path);

    ASSERT_EQ(this->files.Shown(), 1);
    std::vector<std::wstring> loaded{L"File: " + path};
    loaded.insert(loaded.end(), TypeParam::kListLoaded.begin(), TypeParam::kListLoaded.end());
    EXPECT_EQ(this->Lines(), loaded);
    EXPECT_EQ(this->page->Series().ListTotal(), 2);
    EXPECT_EQ(this->Progress().SendMessage(PBM_GETRANGE, FALSE), 2);
    EXPECT_TRUE(this->Checked(IDC_BATCH_CHECK_FROMFILE));

    this->Press(IDC_BATCH_WRITE);
    this->ExpectBatchControlsEnabled(false);

    this->Tick(2);
    EXPECT_EQ(this->LastLine(), TypeParam::ListCounter(1, TypeParam::kListEntries[0]));
    EXPECT_EQ(this->ProgressPos(), 1);
    this->ExpectTexts(TypeParam::kListFields);
    this->Tick(2);
    EXPECT_EQ(this->Written(TypeParam::kWriteEntries[0]), std::vector<Bytes>{TypeParam::kListWritten[0]});

    this->PutTag(TypeParam::kOtherTag);
    this->Tick(2);
    const std::vector<std::wstring> lines = this->Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], TypeParam::ListCounter(2, TypeParam::kListEntries[1]));
    EXPECT_EQ(lines[5], TypeParam::kListFinished);
    EXPECT_EQ(this->ProgressPos(), 2);
    EXPECT_EQ(this->Written(TypeParam::kWriteEntries[0]), TypeParam::kListWritten);
    EXPECT_FALSE(this->Checked(IDC_BATCH_WRITE));
    EXPECT_FALSE(this->Checked(IDC_BATCH_CHECK_FROMFILE));
    EXPECT_FALSE(this->page->Series().Options().fromFile);
    this->ExpectBatchControlsEnabled(true);
    EXPECT_EQ(this->page->Series().Run(), BatchRun::None);
    EXPECT_EQ(this->Text(TypeParam::kIdentityField), L"") << "no identity already written is left to write again";
    ::DeleteFileW(path.c_str());
}

// A list run stopped halfway: the bar stays where the status line's count says it stopped. At the
// next Write a box names the entries already issued. Cancel starts nothing, No writes them
// again (the override is on the ledger), Yes skips them.
TYPED_TEST(BatchPageTest, StoppedListBatchOffersToSkipTheEntriesAlreadyWritten)
{
    const std::wstring first = TypeParam::kListEntries[0];
    const std::wstring second = TypeParam::kListEntries[1];
    const std::wstring path = this->WriteListFile((WideToUtf8(first) + "\n\n" + WideToUtf8(second) + "\n").c_str());
    this->LoadList(path);
    this->Press(IDC_BATCH_WRITE);
    this->Tick(2);
    ASSERT_EQ(this->ProgressPos(), 1);
    this->Press(IDC_BATCH_WRITE);
    EXPECT_EQ(this->ProgressPos(), 1);
    EXPECT_TRUE(this->Text(IDC_BATCH_STATUS).ends_with(L"   1 of 2")) << this->Text(IDC_BATCH_STATUS);
    EXPECT_EQ(this->LastLine(), TypeParam::kBatchStopped);
    EXPECT_TRUE(this->Checked(IDC_BATCH_CHECK_FROMFILE));
    this->Press(IDC_BATCH_CHECK_FROMFILE);
    this->LoadList(path);
    EXPECT_EQ(this->LastLine(), L"已发放的条目：1（第 1 行）/Entries already issued: 1 (line 1)");

    this->boxes.Answer(IDCANCEL);
    this->Press(IDC_BATCH_WRITE);
    ASSERT_EQ(this->boxes.Texts(), std::vector<std::wstring>{L"清单中已发放的条目/Entries of the list already issued: 1\n"
                                                              L"第 1 行/Line 1: " + first + L"\n"
                                                              L"跳过这些条目？/Skip these entries?\n"
                                                              L"是：跳过；否：仍然写入；取消：不开始/Yes: skip them; No: "
                                                              L"write them anyway; Cancel: start nothing"});
    EXPECT_FALSE(this->Checked(IDC_BATCH_WRITE));
    EXPECT_EQ(this->page->Series().Run(), BatchRun::None);

    this->boxes.Answer(IDNO);
    this->Press(IDC_BATCH_WRITE);
    this->PutTag(TypeParam::kOtherTag);
    this->Tick(2);
    EXPECT_EQ(this->LastLine(), TypeParam::ListCounter(1, first));
    this->Press(IDC_BATCH_WRITE);

    this->boxes.Answer(IDYES);
    this->Press(IDC_BATCH_WRITE);
    this->PutTag(TypeParam::kOtherTag);
    this->Tick(2);
    EXPECT_EQ(this->LastLine(), TypeParam::kListFinished);
    EXPECT_EQ(this->Lines().end()[-2], TypeParam::ListCounter(1, second));
    EXPECT_EQ(this->ProgressPos(), 2);
    EXPECT_EQ(this->boxes.Boxes().size(), 3u);
    const std::vector<Bytes>& entries = TypeParam::kListWritten;
    EXPECT_EQ(this->Written(TypeParam::kWriteEntries[0]), (std::vector<Bytes>{entries[0], entries[0], entries[1]}));
    ::DeleteFileW(path.c_str());
}

TYPED_TEST(BatchPageTest, CancelledFileDialogClearsFromFile)
{
    this->files.Cancel();
    this->Press(IDC_BATCH_CHECK_FROMFILE);

    EXPECT_EQ(this->files.Shown(), 1);
    EXPECT_FALSE(this->Checked(IDC_BATCH_CHECK_FROMFILE));
    EXPECT_TRUE(this->Lines().empty());
}

TYPED_TEST(BatchPageTest, ListWithoutUsableLinesClearsFromFile)
{
    const std::wstring path = this->WriteListFile(TypeParam::kUnusableList);
    this->LoadList(path);

    EXPECT_EQ(this->Lines().at(1), TypeParam::kUnusableListTotal);
    EXPECT_FALSE(this->Checked(IDC_BATCH_CHECK_FROMFILE));
    ::DeleteFileW(path.c_str());
}

TYPED_TEST(BatchPageTest, UnreadableListFileWarnsAndAnEmptyListIsNotStarted)
{
    const std::wstring path = this->WriteListFile(TypeParam::kListFile);
    const HANDLE locked = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    this->boxes.Answer(IDOK, 2);

    this->LoadList(path);
    ::CloseHandle(locked);

    ASSERT_EQ(this->boxes.Boxes().size(), 1u);
    EXPECT_EQ(this->boxes.Boxes()[0].text, TypeParam::kListUnreadable);
    EXPECT_EQ(this->boxes.Boxes()[0].caption, kErrorCaption);
    EXPECT_TRUE(this->Checked(IDC_BATCH_CHECK_FROMFILE));
    EXPECT_TRUE(this->Lines().empty());

    this->Press(IDC_BATCH_WRITE);

    ASSERT_EQ(this->boxes.Boxes().size(), 2u);
    EXPECT_EQ(this->boxes.Boxes()[1].text, L"没有可写的ID/The ID list is empty, choose a file with \"From File\" first.");
    EXPECT_EQ(this->boxes.Boxes()[1].caption, kErrorCaption);
    EXPECT_FALSE(this->Checked(IDC_BATCH_WRITE));
    EXPECT_EQ(this->page->Series().Run(), BatchRun::None);
    EXPECT_TRUE(this->reader->calls.empty());
    EXPECT_TRUE(this->Enabled(IDC_BATCH_CHIPTYPE));
    ::DeleteFileW(path.c_str());
}

// Leaving a running series, by another page or by closing the main window, asks first: No keeps
// the page and the run, Yes stops the run as Write does and goes on.
TYPED_TEST(BatchPageTest, LeavingARunningSeriesAsksAndStopsItOnlyOnYes)
{
    constexpr wchar_t kQuestion[] = L"正在批量写卡，是否停止？/A series is running: stop it?";
    this->Press(IDC_BATCH_CHECK_CONTINUOUS);
    this->EnterIdentity();
    this->Press(IDC_BATCH_WRITE);
    const auto* const running = this->page;
    ASSERT_EQ(running->Series().Run(), BatchRun::ContinuousBatch);
    const HWND frame = this->Frame().m_hWnd;
    // The other batch page too is another page.
    const UINT otherPage = TypeParam::kCommand == ID_TOOLS_FORMAT_EM ? ID_TOOLS_FORMAT_ANIMAL : ID_TOOLS_FORMAT_EM;

    this->boxes.Answer(IDNO, 3);
    this->Command(ID_CARD_EM4001);
    this->Command(otherPage);
    this->Frame().SendMessage(WM_CLOSE);
    EXPECT_EQ(this->boxes.Texts(), (std::vector<std::wstring>{kQuestion, kQuestion, kQuestion}));
    EXPECT_EQ(this->Page(), running);
    EXPECT_TRUE(::IsWindow(frame));
    EXPECT_EQ(running->Series().Run(), BatchRun::ContinuousBatch);

    this->boxes.Answer(IDYES);
    this->Command(otherPage);
    EXPECT_EQ(running->GetSafeHwnd(), nullptr);
    EXPECT_EQ(running->Series().Run(), BatchRun::None);
    this->reader->calls.clear();
    this->PumpFor(200);
    EXPECT_TRUE(this->reader->calls.empty());

    // Without a series nothing is asked.
    this->Frame().SendMessage(WM_CLOSE);
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_EQ(this->boxes.Boxes().size(), 4u);
}

// The status line with its pace, which follows the clock, as "pace N/min".
std::wstring PaceShownAsN(const std::wstring& line)
{
    return std::regex_replace(line, std::wregex(L"pace [0-9]+/min"), L"pace N/min");
}

// The status line tells the run's state, count, pace and last identity, and keeps them when
// the message list is emptied.
TYPED_TEST(BatchPageTest, StatusLineFollowsTheRunAndSurvivesEmptyingTheList)
{
    const std::wstring last = std::wstring(L"   last ") + TypeParam::kIdentityShown;
    EXPECT_EQ(this->Text(IDC_BATCH_STATUS), L"就绪/READY");
    this->Press(IDC_BATCH_CHECK_CONTINUOUS);
    this->EnterIdentity();
    this->Press(IDC_BATCH_WRITE);
    EXPECT_EQ(PaceShownAsN(this->Text(IDC_BATCH_STATUS)), L"写卡中/RUNNING   0 tags   pace N/min");

    this->Tick(1);
    ASSERT_EQ(this->Lines().size(), 1u);
    EXPECT_EQ(PaceShownAsN(this->Text(IDC_BATCH_STATUS)), L"写卡中/RUNNING   1 tags   pace N/min" + last);
    this->page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BATCH_MSGLIST, LBN_DBLCLK));
    EXPECT_TRUE(this->Lines().empty());
    EXPECT_EQ(PaceShownAsN(this->Text(IDC_BATCH_STATUS)), L"写卡中/RUNNING   1 tags   pace N/min" + last);

    this->Press(IDC_BATCH_WRITE);
    EXPECT_EQ(PaceShownAsN(this->Text(IDC_BATCH_STATUS)), L"已停止/STOPPED   1 tags   pace N/min" + last);
}

// A line wider than the message list can be scrolled to its end; emptying the list takes the
// scrolling away with the lines.
TYPED_TEST(BatchPageTest, MessageListScrollsToTheEndOfItsWidestLine)
{
    // The list's "File: <path>" line, with a file name far wider than the list.
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    const std::wstring path = folder + std::wstring(180, L'x') + std::to_wstring(::GetCurrentProcessId()) + L".txt";
    std::ofstream(std::filesystem::path(path), std::ios::binary) << "0123456789\n";
    this->LoadList(path);
    ::DeleteFileW(path.c_str());

    const CListBox list = this->MessageList();
    int widest = 0;
    for (const std::wstring& line : this->Lines())
        widest = std::max(widest, list.TextWidth(line));
    EXPECT_GT(widest, list.GetClientRect().right) << "a list-load line wider than the list";
    EXPECT_TRUE(::GetWindowLongPtrW(list.m_hWnd, GWL_STYLE) & WS_HSCROLL);
    EXPECT_GE(list.GetHorizontalExtent(), widest);

    this->page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BATCH_MSGLIST, LBN_DBLCLK));
    EXPECT_EQ(list.GetHorizontalExtent(), 0);
}

// A double click on Write is one press: the second, within half a second, neither stops the
// series the first started nor writes again; a press after that stops it.
TYPED_TEST(BatchPageTest, SecondPressOfWriteWithinHalfASecondIsIgnored)
{
    this->page->SetRepeatPressInterval(500);
    this->Press(IDC_BATCH_CHECK_CONTINUOUS);
    this->EnterIdentity();

    this->Press(IDC_BATCH_WRITE);
    this->Press(IDC_BATCH_WRITE);
    EXPECT_EQ(this->page->Series().Run(), BatchRun::ContinuousBatch);
    EXPECT_TRUE(this->Checked(IDC_BATCH_WRITE));

    ::Sleep(550);
    this->Press(IDC_BATCH_WRITE);
    EXPECT_EQ(this->page->Series().Run(), BatchRun::None);
    EXPECT_FALSE(this->Checked(IDC_BATCH_WRITE));
}

} // namespace
