#include "batch/CFormatAnimalDlg.h"
#include "common/Feedback.h"
#include "res/resource.h"
#include "tests/win/pages/BatchPageFixture.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kReadText[] = L"读动物标签/Read tag";
constexpr wchar_t kWriteText[] = L"写动物标签/Format to ISO11784/85 mode";
constexpr wchar_t kErrorCaption[] = L"错误/Error";

// National code 0123456789, country code 0384 (900), both flags, user data ABCDEF.
const Bytes kRecord{0x01, 0x23, 0x45, 0x67, 0x89, 0x03, 0x84, 0x01, 0x01, 0xAB, 0xCD, 0xEF};

// A ReadAnimalID answer: header, codes, flags, two checksum bytes, user data.
Bytes AnswerOf(const Bytes& record, unsigned char dataBlock = 1, unsigned char second = 1)
{
    return {0x0E,      record[0], record[1], record[2], record[3], record[4], record[5], record[6],
            dataBlock, second,    0x12,      0x34,      record[9], record[10], record[11]};
}

const Bytes kOtherAnswer = AnswerOf(Bytes(12, 0x22));

constexpr int kCodeFields[] = {IDC_FMTAN_HEXNATIONAL, IDC_FMTAN_HEXCOUNTRY, IDC_FMTAN_HEXUSER,
                               IDC_FMTAN_DECNATIONAL, IDC_FMTAN_DECCOUNTRY, IDC_FMTAN_DECUSER};

class FormatAnimalPageTest : public BatchPageFixture<CFormatAnimalDlg, ID_TOOLS_FORMAT_ANIMAL> {
protected:
    void SetUp() override
    {
        BatchPageFixture::SetUp();
        reader->animal = kOtherAnswer;
    }

    void Reopen()
    {
        Command(ID_TOOLS_FORMAT_ANIMAL);
        page = dynamic_cast<CFormatAnimalDlg*>(Page());
    }
    void Type(int id, const std::wstring& chars) const
    {
        const HWND edit = page->GetDlgItem(id);
        ::SetFocus(edit);
        ::SetWindowTextW(edit, L"");
        for (const wchar_t c : chars)
            ::SendMessageW(edit, WM_CHAR, c, 1);
    }
    void SetCodes(const std::wstring& national, const std::wstring& country, const std::wstring& user) const
    {
        SetText(IDC_FMTAN_HEXNATIONAL, national);
        SetText(IDC_FMTAN_HEXCOUNTRY, country);
        SetText(IDC_FMTAN_HEXUSER, user);
    }
    std::vector<std::wstring> Texts(std::span<const int> ids) const
    {
        std::vector<std::wstring> texts;
        for (const int id : ids)
            texts.push_back(Text(id));
        return texts;
    }
};

TEST_F(FormatAnimalPageTest, OpensWithItsLabelSortedChipTypesLimitsAndTheFocusOnTheNationalCode)
{
    EXPECT_EQ(FieldText(ID_TB_ACTION_VALUE), L"Fomat Animal");
    const CComboBox chipType = Combo(IDC_BATCH_CHIPTYPE);
    ASSERT_EQ(chipType.GetCount(), 3);
    EXPECT_EQ(chipType.GetLBText(0), L"EM4305");
    EXPECT_EQ(chipType.GetLBText(1), L"HITAG_S");
    EXPECT_EQ(chipType.GetLBText(2), L"T55X7");
    EXPECT_EQ(chipType.GetCurSel(), 0);
    EXPECT_EQ(Options(), std::vector<bool>(5, false));
    const std::pair<int, unsigned> limits[] = {
        {IDC_FMTAN_HEXNATIONAL, 10}, {IDC_FMTAN_HEXCOUNTRY, 4},  {IDC_FMTAN_HEXUSER, 6},
        {IDC_BATCH_PASSWORD, 8},     {IDC_BATCH_NEWPASSWORD, 8}, {IDC_FMTAN_DECNATIONAL, 12},
        {IDC_FMTAN_DECCOUNTRY, 4},   {IDC_FMTAN_DECUSER, 8},
    };
    for (const auto& [field, limit] : limits)
        EXPECT_EQ(LimitText(field), limit);
    EXPECT_EQ(::GetFocus(), page->GetDlgItem(IDC_FMTAN_HEXNATIONAL));
    EXPECT_EQ(ProgressPos(), 0);
    EXPECT_TRUE(Lines().empty());

    const HDC dc = ::GetDC(page->m_hWnd);
    const auto brushFor = [&](UINT msg, int id) {
        return reinterpret_cast<HGDIOBJ>(page->SendMessage(msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(page->GetDlgItem(id))));
    };
    EXPECT_EQ(brushFor(WM_CTLCOLORSTATIC, IDC_FMTAN_NATIONAL_LABEL), ::GetStockObject(HOLLOW_BRUSH));
    EXPECT_EQ(brushFor(WM_CTLCOLORLISTBOX, IDC_BATCH_MSGLIST), ::GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(page->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), TRUE);
    ::ReleaseDC(page->m_hWnd, dc);
}

TEST_F(FormatAnimalPageTest, OptionRulesKeepIncreaseWithContinuousAndFromFileAlone)
{
    struct Case {
        const char* name;
        std::vector<int> presses;
        std::vector<bool> expected; // Password, Change PW, Continuous, Increase, From File
    };
    const Case cases[] = {
        {"Change PW brings Password", {IDC_BATCH_CHECK_CHANGEPW}, {true, true, false, false, false}},
        {"Password off takes Change PW", {IDC_BATCH_CHECK_CHANGEPW, IDC_BATCH_CHECK_PASSWORD}, {false, false, false, false, false}},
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

    const std::wstring path = WriteListFile("01234567890384ABCDEF\n");
    LoadList(path);
    EXPECT_EQ(Options(), (std::vector<bool>{false, false, false, false, true}));
    Press(IDC_BATCH_CHECK_INCREASE);
    EXPECT_EQ(Options(), (std::vector<bool>{false, false, true, true, false}));
    ::DeleteFileW(path.c_str());

    Press(IDC_BATCH_CHECK_CHANGEPW);
    SelectChip(2);
    EXPECT_FALSE(Checked(IDC_BATCH_CHECK_PASSWORD));
    EXPECT_FALSE(Checked(IDC_BATCH_CHECK_CHANGEPW));
    for (const int id : {IDC_BATCH_CHECK_PASSWORD, IDC_BATCH_PASSWORD, IDC_BATCH_CHECK_CHANGEPW, IDC_BATCH_NEWPASSWORD})
        EXPECT_FALSE(Enabled(id));
    SelectChip(0);
    for (const int id : {IDC_BATCH_CHECK_PASSWORD, IDC_BATCH_PASSWORD, IDC_BATCH_CHECK_CHANGEPW, IDC_BATCH_NEWPASSWORD})
        EXPECT_TRUE(Enabled(id));
}

TEST_F(FormatAnimalPageTest, EachWayOfWritingChecksItsInputsInItsOwnOrderWithItsOwnWords)
{
    const std::wstring list = WriteListFile("01234567890384ABCDEF\n");
    const auto continuous = [this] { Press(IDC_BATCH_CHECK_CONTINUOUS); };
    const auto fromFile = [this, list] { LoadList(list); };
    const auto single = [] {};
    const auto good = [this] { SetCodes(L"0123456789", L"0384", L"ABCDEF"); };
    const auto passwords = [this](const wchar_t* password, const wchar_t* newPassword) {
        Press(IDC_BATCH_CHECK_CHANGEPW);
        SetText(IDC_BATCH_PASSWORD, password);
        SetText(IDC_BATCH_NEWPASSWORD, newPassword);
    };
    struct Case {
        const char* name;
        std::function<void()> mode;
        std::function<void()> arrange;
        const wchar_t* text;
        const wchar_t* caption;
    };
    const Case cases[] = {
        {"read while disconnected", single, [] { MarkDisconnected(); }, L"端口未打开/Port is not open!", kErrorCaption},
        {"write while disconnected", single, [] { MarkDisconnected(); }, L"端口未打开/Port is not open!", kErrorCaption},
        // "Continuous": the codes first, even with a bad password.
        {"continuous national", continuous, [&] { good(); SetText(IDC_FMTAN_HEXNATIONAL, L"012345678"); passwords(L"", L""); },
         L"请输入10位16进制国内代码/Please input 10 National code in Hex!", L"国内代码错误/National Code Error"},
        {"continuous country", continuous, [&] { good(); SetText(IDC_FMTAN_HEXCOUNTRY, L"384"); },
         L"请输入4位16进制国家代码/Please input 4 country Code in Hex!", L"国家代码错误/Country Code Error"},
        {"continuous user data", continuous, [&] { good(); SetText(IDC_FMTAN_HEXUSER, L""); },
         L"请输入6位16进制尾部代码/Please input 6 user data in Hex!", L"尾部代码错误/User Data Error"},
        {"continuous password", continuous, [&] { good(); passwords(L"1122334", L"55667788"); },
         L"请输入8位16进制密码/Please input 8 password in Hex!", L"密码错误/Password Error"},
        {"continuous new password", continuous, [&] { good(); passwords(L"11223344", L"5566778"); },
         L"请输入8位16进制密码/Please input 8 password in Hex!", L"密码错误/Password Error"},
        // "From File": the passwords alone; the fields are not read.
        {"list password", fromFile, [&] { passwords(L"1122334", L""); },
         L"请输入8位16进制密码/please input 8 password in Hex!", L"密码错误/Error Password"},
        {"list new password", fromFile, [&] { passwords(L"11223344", L""); },
         L"请输入8位16进制密码/Please input 8 password in hex!", L"密码错误/Error Password"},
        // Single write: the codes, in their own words.
        {"single national", single, [&] { good(); SetText(IDC_FMTAN_HEXNATIONAL, L""); },
         L"请输入10位16进制国内代码/please input 10 national ID in hex!", L"国内代码错误/Error national Code"},
        {"single country", single, [&] { good(); SetText(IDC_FMTAN_HEXCOUNTRY, L"03"); },
         L"请输入4位16进制国家代码/please input 4 country ID in hex!", L"国家代码错误/Error country Code"},
        {"single user data", single, [&] { good(); SetText(IDC_FMTAN_HEXUSER, L"ABCDE"); },
         L"请输入6位16进制尾部代码/please input 6 user data in hex!", L"尾部代码错误/Error user data"},
        {"single password", single, [&] { good(); passwords(L"112233", L"55667788"); },
         L"请输入8位16进制密码/Please input 8 password in hex!", L"密码错误/Error password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reopen();
        MarkConnected(L"COM3");
        c.mode();
        c.arrange();
        reader->calls.clear();
        boxes.Clear();
        boxes.Answer(IDOK);
        const int toggle = std::string(c.name) == "read while disconnected" ? IDC_BATCH_READ : IDC_BATCH_WRITE;

        Press(toggle);

        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, c.text);
        EXPECT_EQ(boxes.Boxes()[0].caption, c.caption);
        EXPECT_FALSE(Checked(toggle));
        EXPECT_TRUE(reader->calls.empty());
        EXPECT_EQ(page->Series().Run(), BatchRun::None);
        EXPECT_TRUE(Enabled(IDC_BATCH_CHIPTYPE));
    }
    ::DeleteFileW(list.c_str());
}

TEST_F(FormatAnimalPageTest, SingleWriteTakesThePasswordsFromTheFieldsAsItWrites)
{
    reader->animal = AnswerOf(Bytes(12, 0));
    SetCodes(L"0123456789", L"0384", L"ABCDEF");
    Press(IDC_BATCH_CHECK_CHANGEPW);
    SetText(IDC_BATCH_PASSWORD, L"11223344");
    SetText(IDC_BATCH_NEWPASSWORD, L"AABBCCDD");

    Press(IDC_BATCH_WRITE);

    const std::vector<ReaderCall> expected = {
        {"EM4305Login", {0}, {0x11, 0x22, 0x33, 0x44}},
        {"WriteAnimalID", {0}, kRecord},
        {"EM4305Write", {0, 4}, {0x8F, 0x0C, 0x12, 0x00}},
        {"EM4305Write", {0, 2}, {0xAA, 0xBB, 0xCC, 0xDD}},
        {"ReadAnimalID", {0}, {}},
        {"SysBeep", {0}, {}},
    };
    EXPECT_EQ(reader->calls, expected);
    EXPECT_EQ(Tip(), kWriteText);
    EXPECT_EQ(Log().Name(0), kWriteText);
    EXPECT_EQ(Log().Text(0), L"Success");
    EXPECT_EQ(Log().m_crResult, 0xFF0000u);
    EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
    EXPECT_EQ(page->Series().Settings().password, (std::array<unsigned char, 4>{}));
    EXPECT_EQ(page->Series().Settings().newPassword, (std::array<unsigned char, 4>{}));

    // A short new password is noticed only once the record is written.
    reader->calls.clear();
    ReportResult(0, kResultSuccess, L"before", L"before");
    SetText(IDC_BATCH_NEWPASSWORD, L"AABBCC");
    boxes.Answer(IDOK);
    Press(IDC_BATCH_WRITE);

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"请输入8位16进制密码/please input 8 password in hex!");
    EXPECT_EQ(boxes.Boxes()[0].caption, L"密码错误/Error password");
    EXPECT_EQ(reader->Entries(), (std::vector<std::string>{"EM4305Login", "WriteAnimalID"}));
    EXPECT_EQ(Log().Name(0), L"before");
    EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
}

TEST_F(FormatAnimalPageTest, SingleWriteOnOtherChipsAndAFailedVerificationLogsStatus16)
{
    SetCodes(L"0123456789", L"0384", L"ABCDEF");
    for (const auto& [chip, entry] : {std::pair{1, "HITAG_AnimalTag"}, std::pair{2, "ATA5567_WriteAnimalID"}}) {
        SCOPED_TRACE(entry);
        SelectChip(chip);
        reader->calls.clear();
        Press(IDC_BATCH_WRITE);
        EXPECT_EQ(reader->Entries(), (std::vector<std::string>{entry, "ReadAnimalID", "SysBeep"}));
        EXPECT_EQ(Written(entry), std::vector<Bytes>{kRecord});
        EXPECT_EQ(Log().Text(0), L"Success");
    }

    // The codes match but the second flag byte does not read 1: not verified.
    reader->writable = false;
    reader->animal = AnswerOf(kRecord, 1, 0);
    Press(IDC_BATCH_WRITE);
    EXPECT_EQ(Log().Text(0), L"Error code:0x16");
    EXPECT_EQ(Log().m_crResult, 0x0000FFu);
}

TEST_F(FormatAnimalPageTest, TypedDecimalCodesFillTheirHexFieldsUpToTheirLargestValues)
{
    struct Case {
        int decimal;
        const wchar_t* typed;
        int hex;
        const wchar_t* shown;
        const wchar_t* warning; // nullptr: no message
    };
    const Case cases[] = {
        {IDC_FMTAN_DECNATIONAL, L"274877906943", IDC_FMTAN_HEXNATIONAL, L"3FFFFFFFFF", nullptr},
        {IDC_FMTAN_DECNATIONAL, L"274877906944", IDC_FMTAN_HEXNATIONAL, L"3FFFFFFFFF",
         L"国内代码不能大于274877906943/National Code can't greater than 274877906943!"},
        {IDC_FMTAN_DECNATIONAL, L"4886718345", IDC_FMTAN_HEXNATIONAL, L"0123456789", nullptr},
        {IDC_FMTAN_DECCOUNTRY, L"999", IDC_FMTAN_HEXCOUNTRY, L"03E7", nullptr},
        {IDC_FMTAN_DECCOUNTRY, L"1024", IDC_FMTAN_HEXCOUNTRY, L"03FF", L"国家代码不能大于1023/Country Code can't greater than 1023!"},
        {IDC_FMTAN_DECUSER, L"16777215", IDC_FMTAN_HEXUSER, L"FFFFFF", nullptr},
        {IDC_FMTAN_DECUSER, L"16777216", IDC_FMTAN_HEXUSER, L"FFFFFF", L"尾数不能大于16777215/User data can't greater than 16777215!"},
        {IDC_FMTAN_DECUSER, L"99999999", IDC_FMTAN_HEXUSER, L"FFFFFF", L"尾数不能大于16777215/User data can't greater than 16777215!"},
        {IDC_FMTAN_DECUSER, L"255", IDC_FMTAN_HEXUSER, L"0000FF", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.typed, c.typed + std::wcslen(c.typed)));
        boxes.Clear();
        // Every message shown while typing is answered; the last digit decides the field.
        boxes.Answer(IDOK, 12);
        Type(c.decimal, c.typed);
        EXPECT_EQ(Text(c.hex), c.shown);
        EXPECT_EQ(Text(c.decimal), c.typed);
        if (c.warning == nullptr) {
            EXPECT_TRUE(boxes.Boxes().empty());
        } else {
            ASSERT_FALSE(boxes.Boxes().empty());
            EXPECT_EQ(boxes.Boxes().back().text, c.warning);
            EXPECT_EQ(boxes.Boxes().back().caption, kErrorCaption);
        }
    }

    ::SetFocus(page->GetDlgItem(IDC_FMTAN_DECCOUNTRY));
    SetText(IDC_FMTAN_DECCOUNTRY, L"");
    EXPECT_EQ(Text(IDC_FMTAN_HEXCOUNTRY), L"");
    // The page's own writes, made while the field has no focus, are not converted.
    ::SetFocus(page->GetDlgItem(IDC_BATCH_PASSWORD));
    SetText(IDC_FMTAN_DECUSER, L"1");
    EXPECT_EQ(Text(IDC_FMTAN_HEXUSER), L"0000FF");
}

TEST_F(FormatAnimalPageTest, ContinuousBatchIncreasesTheNationalCodeAloneAndWrapsToZero)
{
    Press(IDC_BATCH_CHECK_INCREASE);
    SetCodes(L"3FFFFFFFFE", L"0384", L"ABCDEF");
    SetText(IDC_FMTAN_DECCOUNTRY, L"typed");

    Press(IDC_BATCH_WRITE);

    EXPECT_TRUE(Checked(IDC_BATCH_WRITE));
    for (const int id : kBatchDisabled)
        EXPECT_FALSE(Enabled(id));
    EXPECT_EQ(Tip(), kWriteText);
    EXPECT_EQ(Log().Text(0), L"......");

    Tick(1);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"Tag Counter: 1 3FFFFFFFFE0384ABCDEF"});
    EXPECT_EQ(Texts(std::initializer_list<int>{IDC_FMTAN_HEXNATIONAL, IDC_FMTAN_DECNATIONAL, IDC_FMTAN_HEXCOUNTRY, IDC_FMTAN_DECCOUNTRY}),
              (std::vector<std::wstring>{L"3FFFFFFFFF", L"274877906943", L"0384", L"typed"}));
    Tick(1);
    EXPECT_EQ(Lines().size(), 1u) << "the tag just written is not counted again";

    reader->animal = kOtherAnswer;
    Tick(1);
    reader->animal = kOtherAnswer;
    Tick(1);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Tag Counter: 1 3FFFFFFFFE0384ABCDEF", L"Tag Counter: 2 3FFFFFFFFF0384ABCDEF",
                                                  L"Tag Counter: 3 00000000000384ABCDEF"}));
    const std::vector<Bytes> written = Written("WriteAnimalID");
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[2], (Bytes{0, 0, 0, 0, 0, 0x03, 0x84, 1, 1, 0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(Texts(std::initializer_list<int>{IDC_FMTAN_HEXNATIONAL, IDC_FMTAN_DECNATIONAL}), (std::vector<std::wstring>{L"0000000001", L"1"}));

    Press(IDC_BATCH_WRITE);
    EXPECT_EQ(LastLine(), L"停止写标签/Stop Writting.");
    for (const int id : kBatchDisabled)
        EXPECT_TRUE(Enabled(id));
    EXPECT_EQ(page->Series().Run(), BatchRun::None);
}

// Hexadecimal fields take codes no tag can carry: the series refuses them before any call,
// and asks once about a test country code or none.
TEST_F(FormatAnimalPageTest, ContinuousBatchRefusesCodesNoTagCarriesAndAsksAboutTestCountries)
{
    struct Case {
        const wchar_t* national;
        const wchar_t* country;
        int answer;
        const wchar_t* text;
        bool starts;
    };
    const Case cases[] = {
        {L"4000000000", L"0384", IDOK,
         L"国内代码 274877906944 大于 274877906943，标签无法携带/National code 274877906944 is above 274877906943: no tag can carry it.", false},
        {L"0123456789", L"0400", IDOK, L"国家代码 1024 大于 1023，标签无法携带/Country code 1024 is above 1023: no tag can carry it.", false},
        {L"0123456789", L"03E7", IDNO, L"国家代码 999 是测试标签的代号/Country code 999 marks test tags.\n仍要写卡吗？/Write it anyway?", false},
        {L"0123456789", L"0000", IDYES, L"国家代码为 0/The country code is 0.\n仍要写卡吗？/Write it anyway?", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.country);
        Reopen();
        MarkConnected(L"COM3");
        Press(IDC_BATCH_CHECK_CONTINUOUS);
        SetCodes(c.national, c.country, L"ABCDEF");
        reader->calls.clear();
        boxes.Clear();
        boxes.Answer(c.answer);

        Press(IDC_BATCH_WRITE);

        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, c.text);
        EXPECT_EQ(Checked(IDC_BATCH_WRITE), c.starts);
        EXPECT_EQ(page->Series().Run(), c.starts ? BatchRun::ContinuousBatch : BatchRun::None);
        if (!c.starts)
            EXPECT_TRUE(reader->calls.empty());
        else
            Press(IDC_BATCH_WRITE);
    }
}

TEST_F(FormatAnimalPageTest, ContinuousBatchWithoutIncreaseLeavesTheFieldsAndNeverCountsABadFlagByte)
{
    SelectChip(2);
    Press(IDC_BATCH_CHECK_CONTINUOUS);
    SetCodes(L"0123456789", L"0384", L"ABCDEF");
    Press(IDC_BATCH_WRITE);
    Tick(1);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"Tag Counter: 1 0123456789" L"0384ABCDEF"});
    // The operator's typing during the batch changes neither the record written nor its line.
    SetText(IDC_FMTAN_HEXUSER, L"000000");

    // A tag that keeps its flag bytes at 0: written on every tick, never counted.
    for (const auto& [dataBlock, second] : {std::pair{0, 1}, std::pair{1, 0}}) {
        reader->writable = false;
        reader->animal = AnswerOf(kRecord, static_cast<unsigned char>(dataBlock), static_cast<unsigned char>(second));
        reader->calls.clear();
        Tick(1);
        Tick(1);
        EXPECT_EQ(Written("ATA5567_WriteAnimalID"), (std::vector<Bytes>{kRecord, kRecord}));
        EXPECT_TRUE(reader->CallsOf("SysBeep").empty());
        EXPECT_EQ(Lines().size(), 1u);
    }
    reader->writable = true;
    reader->animal = kOtherAnswer;
    Tick(1);
    EXPECT_EQ(LastLine(), L"Tag Counter: 2 0123456789" L"0384ABCDEF");
    EXPECT_EQ(Text(IDC_FMTAN_HEXNATIONAL), L"0123456789");
    EXPECT_EQ(Written("ATA5567_WriteAnimalID").back(), kRecord);
}

TEST_F(FormatAnimalPageTest, FromFileBatchWritesEachTwentyDigitLineAsARecordAndFinishes)
{
    const std::wstring path = WriteListFile("01234567890384ABCDEF\r\n0123456789038ABCDEF\r\n01234567890384ABCDEF0\r\n"
                                            "3FFFFFFFFF03FF000001\r\n");
    LoadList(path);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"File: " + path, L"A total of 2 data",
                                                  L"跳过的行（长度不是 20 个字符）：2（第 2, 3 行）/Lines skipped, not 20 "
                                                  L"characters long: 2 (lines 2, 3)"}));
    EXPECT_EQ(page->Series().ListTotal(), 2);

    Press(IDC_BATCH_WRITE);
    for (const int id : kBatchDisabled)
        EXPECT_FALSE(Enabled(id));
    Tick(2);
    EXPECT_EQ(LastLine(), L"Tag Counter: 1 01234567890384ABCDEF");
    EXPECT_EQ(ProgressPos(), 1);
    for (const int field : kCodeFields)
        EXPECT_EQ(Text(field), L"") << "a list batch shows no fields";

    reader->animal = kOtherAnswer;
    Tick(2);
    const std::vector<std::wstring> lines = Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], L"Tag Counter: 2 3FFFFFFFFF03FF000001");
    EXPECT_EQ(lines[5], L"标签写完了/Finish Writting！");
    EXPECT_EQ(Written("WriteAnimalID"),
              (std::vector<Bytes>{kRecord, Bytes{0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0xFF, 1, 1, 0x00, 0x00, 0x01}}));
    EXPECT_EQ(ProgressPos(), 2);
    EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
    EXPECT_FALSE(Checked(IDC_BATCH_CHECK_FROMFILE));
    EXPECT_FALSE(page->Series().Options().fromFile);
    for (const int id : kBatchDisabled)
        EXPECT_TRUE(Enabled(id));
    ::DeleteFileW(path.c_str());
}

TEST_F(FormatAnimalPageTest, UnreadableListFileWarnsWithThePagesText)
{
    const std::wstring path = WriteListFile("01234567890384ABCDEF\n");
    const HANDLE locked = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    boxes.Answer(IDOK);
    LoadList(path);
    ::CloseHandle(locked);

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"不能打开文件/The file can't open!");
    EXPECT_EQ(boxes.Boxes()[0].caption, kErrorCaption);
    EXPECT_TRUE(Checked(IDC_BATCH_CHECK_FROMFILE));
    ::DeleteFileW(path.c_str());
}

TEST_F(FormatAnimalPageTest, SingleReadShowsTheCodesAndUserDataOnlyWhenFlagged)
{
    reader->animal = AnswerOf(kRecord);
    Press(IDC_BATCH_READ);
    EXPECT_EQ(reader->Entries(), (std::vector<std::string>{"ReadAnimalID", "SysBeep"}));
    EXPECT_EQ(Texts(kCodeFields),
              (std::vector<std::wstring>{L"0123456789", L"0384", L"ABCDEF", L"4886718345", L"900", L"11259375"}));
    EXPECT_EQ(Tip(), kReadText);
    EXPECT_EQ(Log().Name(0), kReadText);
    EXPECT_EQ(Log().Text(0), L"Success");
    EXPECT_FALSE(Checked(IDC_BATCH_READ));

    reader->animal = AnswerOf(kRecord, 0);
    Press(IDC_BATCH_READ);
    EXPECT_EQ(Texts(std::initializer_list<int>{IDC_FMTAN_HEXNATIONAL, IDC_FMTAN_HEXUSER, IDC_FMTAN_DECUSER}),
              (std::vector<std::wstring>{L"0123456789", L"", L""}));

    reader->animal.reset();
    Press(IDC_BATCH_READ);
    for (const int field : kCodeFields)
        EXPECT_EQ(Text(field), L"");
    EXPECT_EQ(Log().Text(0), L"Error code:0x01");
    EXPECT_EQ(Log().m_crResult, 0x0000FFu);
}

TEST_F(FormatAnimalPageTest, ContinuousReadTellsTagsApartByUserDataOnlyWhenItIsThere)
{
    Press(IDC_BATCH_CHECK_INCREASE);
    reader->animal.reset();
    Press(IDC_BATCH_READ);
    EXPECT_EQ(Options(), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_FALSE(Enabled(IDC_BATCH_WRITE));
    EXPECT_EQ(Log().Text(0), L"......");

    // The window timer drives the reads.
    reader->animal = AnswerOf(kRecord);
    PumpFor(350);
    EXPECT_GE(reader->CallsOf("ReadAnimalID").size(), 2u);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"Tag Counter: 1"});
    EXPECT_EQ(Text(IDC_FMTAN_HEXUSER), L"ABCDEF");

    // With user data, other user data is another tag.
    (*reader->animal)[14] = 0xEE;
    Tick(0);
    EXPECT_EQ(LastLine(), L"Tag Counter: 2");
    EXPECT_EQ(Text(IDC_FMTAN_HEXUSER), L"ABCDEE");

    // Without user data, bytes 12-14 do not tell tags apart.
    reader->animal = AnswerOf(kRecord, 0);
    Tick(0);
    EXPECT_EQ(LastLine(), L"Tag Counter: 3");
    EXPECT_EQ(Texts(std::initializer_list<int>{IDC_FMTAN_HEXUSER, IDC_FMTAN_DECUSER}), (std::vector<std::wstring>{L"", L""}));
    (*reader->animal)[14] = 0x00;
    Tick(0);
    (*reader->animal)[13] = 0x00;
    Tick(0);
    EXPECT_EQ(Lines().size(), 3u);

    Press(IDC_BATCH_READ);
    EXPECT_EQ(LastLine(), L"停止连续读标签/Stop Writting.");
    EXPECT_TRUE(Enabled(IDC_BATCH_WRITE));
    reader->calls.clear();
    PumpFor(250);
    EXPECT_TRUE(reader->calls.empty());
}

// The caret left in a decimal field while the reads fill it: a malformed answer with
// codes above the fields' largest values must neither warn nor convert, and a tick due
// meanwhile must not run inside another.
TEST_F(FormatAnimalPageTest, ContinuousReadFillsTheDecimalFieldsSilentlyWithTheCaretInOne)
{
    Press(IDC_BATCH_CHECK_CONTINUOUS);
    reader->animal.reset();
    Press(IDC_BATCH_READ);
    Bytes answer = AnswerOf(Bytes(12, 0xFF));
    reader->animal = answer;

    for (const int field : {IDC_FMTAN_DECNATIONAL, IDC_FMTAN_DECCOUNTRY, IDC_FMTAN_DECUSER}) {
        SCOPED_TRACE(field);
        ::SetFocus(page->GetDlgItem(field));
        ++answer[14];
        reader->animal = answer;
        // Ticks falling due while a tick runs.
        page->PostMessage(WM_TIMER, 0);
        page->PostMessage(WM_TIMER, 0);
        Tick(0);
        Pump();
        ASSERT_EQ(::GetFocus(), page->GetDlgItem(field));
    }

    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Tag Counter: 1", L"Tag Counter: 2", L"Tag Counter: 3"}));
    EXPECT_EQ(Texts(kCodeFields), (std::vector<std::wstring>{L"FFFFFFFFFF", L"FFFF", L"FFFF02", L"1099511627775", L"65535",
                                                             L"16776962"}));
    Press(IDC_BATCH_READ);
}

TEST_F(FormatAnimalPageTest, SwitchingPageMidRunStopsTheRunOnceTheOperatorSaysYes)
{
    Press(IDC_BATCH_CHECK_CONTINUOUS);
    SetCodes(L"0123456789", L"0384", L"ABCDEF");
    Press(IDC_BATCH_WRITE);
    CFormatAnimalDlg* const running = page;
    ASSERT_EQ(running->Series().Run(), BatchRun::ContinuousBatch);

    boxes.Answer(IDYES);
    Command(ID_TOOLS_FORMAT_EM);

    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{L"正在批量写卡，是否停止？/A series is running: stop it?"});

    EXPECT_EQ(running->GetSafeHwnd(), nullptr);
    EXPECT_EQ(running->Series().Run(), BatchRun::None);
    reader->calls.clear();
    PumpFor(200);
    EXPECT_TRUE(reader->calls.empty());
}

} // namespace
