// What only the animal-ID batch writer page does; what both batch pages do is in BatchPageTest.cpp.
#include "common/Feedback.h"
#include "tests/win/pages/BatchPageTest.h"

#include <gtest/gtest.h>

#include <array>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace {

class FormatAnimalPageTest : public BatchPageTest<AnimalPage> {
protected:
    // Enters the codes in the hexadecimal fields, which are the ones a batch takes its record
    // from: in the increase test the decimal country field reads "typed" and the tag still gets
    // country 0384.
    void SetCodes(const std::wstring& national, const std::wstring& country, const std::wstring& user) const
    {
        SetText(IDC_FMTAN_HEXNATIONAL, national);
        SetText(IDC_FMTAN_HEXCOUNTRY, country);
        SetText(IDC_FMTAN_HEXUSER, user);
    }
};

TEST_F(FormatAnimalPageTest, OpensWithTheFocusOnTheNationalCode)
{
    EXPECT_EQ(::GetFocus(), page->GetDlgItem(IDC_FMTAN_HEXNATIONAL));
}

TEST_F(FormatAnimalPageTest, SingleWriteTakesThePasswordsFromTheFieldsAsItWrites)
{
    reader->animal = AnimalAnswerOf(Bytes(12, 0));
    EnterIdentity();
    Press(IDC_BATCH_CHECK_CHANGEPW);
    SetText(IDC_BATCH_PASSWORD, L"11223344");
    SetText(IDC_BATCH_NEWPASSWORD, L"AABBCCDD");

    Press(IDC_BATCH_WRITE);

    EXPECT_EQ(Log().Text(0), L"Success");
    // The series settings stay zero although both password fields were filled: a single write on
    // this page reads the fields directly and keeps no copy in the series.
    EXPECT_EQ(page->Series().Settings().password, (std::array<unsigned char, 4>{}));
    EXPECT_EQ(page->Series().Settings().newPassword, (std::array<unsigned char, 4>{}));

    // A short new password is noticed only once the record is written.
    reader->calls.clear();
    ReportResult(0, kResultSuccess, L"before", L"before");
    SetText(IDC_BATCH_NEWPASSWORD, L"AABBCC");
    boxes.Answer(IDYES); // the record written before is issued: written again at the operator's word
    boxes.Answer(IDOK);
    Press(IDC_BATCH_WRITE);

    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_TRUE(boxes.Boxes()[0].text.starts_with(L"此标识已发放/This identity was already issued: ")) << boxes.Boxes()[0].text;
    EXPECT_EQ(boxes.Boxes()[1].text, L"请输入8位16进制密码/please input 8 password in hex!");
    EXPECT_EQ(boxes.Boxes()[1].caption, L"密码错误/Error password");
    // The order is the point: the login and the record write have been made before the new
    // password is parsed. Six digits make three bytes of the four needed, so the write ends there,
    // with no read back and no beep after it.
    EXPECT_EQ(reader->Entries(), (std::vector<std::string>{"EM4305Login", "WriteAnimalID"}));
    EXPECT_EQ(Log().Name(0), L"before");
    EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
}

// The codes match but the second flag byte does not read 1: not verified.
TEST_F(FormatAnimalPageTest, SingleWriteWhoseFlagByteDoesNotReadOneIsNotVerified)
{
    EnterIdentity();
    // With writable off, the fake keeps the answer given here instead of taking on the written
    // record, so the read back finds the right codes with flag bytes 1 and 0.
    reader->writable = false;
    reader->animal = AnimalAnswerOf(kAnimalRecord, 1, 0);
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
    // The limits are 38 bits for the national code (2^38 - 1 = 274877906943), 10 for the country
    // and 24 for the user data. Hex results are padded to 10, 4 and 6 digits, so 999 shows as
    // 03E7. Keep the 255 case last: the check after the loop relies on the 0000FF it leaves.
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
        // The entry is converted as it grows. For 99999999 the first seven digits give 9999999,
        // still under 16777215; the eighth goes past it, so the hex field is held at FFFFFF while
        // the decimal field keeps the text as typed.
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
    // Emptying a focused decimal field empties its hex field too; it is not taken as the number 0,
    // which would show 0000.
    SetText(IDC_FMTAN_DECCOUNTRY, L"");
    EXPECT_EQ(Text(IDC_FMTAN_HEXCOUNTRY), L"");
    // The page's own writes, made while the field has no focus, are not converted.
    ::SetFocus(page->GetDlgItem(IDC_BATCH_PASSWORD));
    SetText(IDC_FMTAN_DECUSER, L"1");
    // Still the value from the last case of the loop. Had the 1 been converted, this field would
    // read 000001.
    EXPECT_EQ(Text(IDC_FMTAN_HEXUSER), L"0000FF");
}

TEST_F(FormatAnimalPageTest, ContinuousBatchIncreasesTheNationalCodeAloneAndWrapsToZero)
{
    // Increase is enough to make the write continuous: the continuous box is not pressed in this
    // test, yet WRITE stays checked and the timer does the writing.
    Press(IDC_BATCH_CHECK_INCREASE);
    // Starts one step below the limit: the series writes 3FFFFFFFFE, then 3FFFFFFFFF, the largest
    // 38-bit value, then 0 rather than 4000000000.
    SetCodes(L"3FFFFFFFFE", L"0384", L"ABCDEF");
    // A marker no conversion could produce. It survives the ticks only if the page rewrites the
    // national code's fields and leaves the decimal country field alone.
    SetText(IDC_FMTAN_DECCOUNTRY, L"typed");

    Press(IDC_BATCH_WRITE);

    EXPECT_TRUE(Checked(IDC_BATCH_WRITE));
    ExpectBatchControlsEnabled(false);
    EXPECT_EQ(Tip(), AnimalPage::kWriteText);
    EXPECT_EQ(Log().Text(0), L"......");

    Tick(1);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"Tag Counter: 1 3FFFFFFFFE0384ABCDEF"});
    EXPECT_EQ(Texts(std::initializer_list<int>{IDC_FMTAN_HEXNATIONAL, IDC_FMTAN_DECNATIONAL, IDC_FMTAN_HEXCOUNTRY, IDC_FMTAN_DECCOUNTRY}),
              (std::vector<std::wstring>{L"3FFFFFFFFF", L"274877906943", L"0384", L"typed"}));
    Tick(1);
    EXPECT_EQ(Lines().size(), 1u) << "the tag just written is not counted again";

    // A successful write leaves the fake answering with the new record, which the batch takes for
    // the tag it has just done. A different tag has to be put down before each further tick, or
    // nothing more would be counted.
    reader->animal = AnimalPage::kOtherTag;
    Tick(1);
    reader->animal = AnimalPage::kOtherTag;
    Tick(1);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Tag Counter: 1 3FFFFFFFFE0384ABCDEF", L"Tag Counter: 2 3FFFFFFFFF0384ABCDEF",
                                                  L"Tag Counter: 3 00000000000384ABCDEF"}));
    const std::vector<Bytes> written = Written("WriteAnimalID");
    ASSERT_EQ(written.size(), 3u);
    // Five bytes of national code, two of country (0x0384 = 900), the two flag bytes, both 1, and
    // three of user data. The wrap changes only the first five.
    EXPECT_EQ(written[2], (Bytes{0, 0, 0, 0, 0, 0x03, 0x84, 1, 1, 0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(Texts(std::initializer_list<int>{IDC_FMTAN_HEXNATIONAL, IDC_FMTAN_DECNATIONAL}), (std::vector<std::wstring>{L"0000000001", L"1"}));

    Press(IDC_BATCH_WRITE);
    EXPECT_EQ(LastLine(), AnimalPage::kBatchStopped);
    ExpectBatchControlsEnabled(true);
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
    // 4000000000 is 2^38 and 0400 is 1024, each one past its limit though the hex fields accept
    // them. Those two are plain refusals; 999 and 0 are questions, where the answer decides
    // whether the series starts.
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
        // Refusal has to come before the first reader call. The accepted case leaves a batch
        // running, so a second press stops it.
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
    EnterIdentity();
    Press(IDC_BATCH_WRITE);
    Tick(1);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{AnimalPage::kBatchCounter});
    // The operator's typing during the batch changes neither the record written nor its line.
    SetText(IDC_FMTAN_HEXUSER, L"000000");

    // A tag that keeps its flag bytes at 0: written on every tick, never counted.
    for (const auto& [dataBlock, second] : {std::pair{0, 1}, std::pair{1, 0}}) {
        reader->writable = false;
        reader->animal = AnimalAnswerOf(kAnimalRecord, static_cast<unsigned char>(dataBlock), static_cast<unsigned char>(second));
        reader->calls.clear();
        Tick(1);
        Tick(1);
        // Two ticks give two writes: a tag whose read back fails is not remembered as done, unlike
        // a verified one, which the next tick skips. Each pair clears one flag byte alone, so both
        // are shown to matter.
        EXPECT_EQ(Written("ATA5567_WriteAnimalID"), (std::vector<Bytes>{kAnimalRecord, kAnimalRecord}));
        EXPECT_TRUE(reader->CallsOf("SysBeep").empty());
        EXPECT_EQ(Lines().size(), 1u);
    }
    reader->writable = true;
    reader->animal = AnimalPage::kOtherTag;
    Tick(1);
    // The four failed writes used up no numbers, so the count goes from 1 straight to 2.
    EXPECT_EQ(LastLine(), L"Tag Counter: 2 0123456789" L"0384ABCDEF");
    EXPECT_EQ(Text(IDC_FMTAN_HEXNATIONAL), L"0123456789");
    EXPECT_EQ(Written("ATA5567_WriteAnimalID").back(), kAnimalRecord);
}

TEST_F(FormatAnimalPageTest, SingleReadShowsUserDataOnlyWhenFlagged)
{
    reader->animal = AnimalAnswerOf(kAnimalRecord);
    Press(IDC_BATCH_READ);
    reader->animal = AnimalAnswerOf(kAnimalRecord, 0);
    Press(IDC_BATCH_READ);
    EXPECT_EQ(Texts(std::initializer_list<int>{IDC_FMTAN_HEXNATIONAL, IDC_FMTAN_HEXUSER, IDC_FMTAN_DECUSER}),
              (std::vector<std::wstring>{L"0123456789", L"", L""}));
}

TEST_F(FormatAnimalPageTest, ContinuousReadTellsTagsApartByUserDataOnlyWhenItIsThere)
{
    reader->animal = AnimalAnswerOf(kAnimalRecord);
    Press(IDC_BATCH_CHECK_CONTINUOUS);
    Press(IDC_BATCH_READ);
    // Timer 0 drives the reads, timer 1 the batch writes.
    Tick(0);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"Tag Counter: 1"});
    EXPECT_EQ(Text(IDC_FMTAN_HEXUSER), L"ABCDEF");

    // With user data, other user data is another tag.
    (*reader->animal)[14] = 0xEE;
    Tick(0);
    EXPECT_EQ(LastLine(), L"Tag Counter: 2");
    EXPECT_EQ(Text(IDC_FMTAN_HEXUSER), L"ABCDEE");

    // Without user data, bytes 12-14 do not tell tags apart.
    reader->animal = AnimalAnswerOf(kAnimalRecord, 0);
    Tick(0);
    EXPECT_EQ(LastLine(), L"Tag Counter: 3");
    EXPECT_EQ(Texts(std::initializer_list<int>{IDC_FMTAN_HEXUSER, IDC_FMTAN_DECUSER}), (std::vector<std::wstring>{L"", L""}));
    (*reader->animal)[14] = 0x00;
    Tick(0);
    (*reader->animal)[13] = 0x00;
    Tick(0);
    EXPECT_EQ(Lines().size(), 3u);
    Press(IDC_BATCH_READ);
}

// The caret left in a decimal field while the reads fill it: a malformed answer with
// codes above the fields' largest values must neither warn nor convert, and a tick due
// meanwhile must not run inside another.
TEST_F(FormatAnimalPageTest, ContinuousReadFillsTheDecimalFieldsSilentlyWithTheCaretInOne)
{
    Press(IDC_BATCH_CHECK_CONTINUOUS);
    reader->animal.reset();
    Press(IDC_BATCH_READ);
    // All bits set gives 1099511627775, 65535 and 16777215, the first two above what typing would
    // accept.
    Bytes answer = AnimalAnswerOf(Bytes(12, 0xFF));
    reader->animal = answer;

    for (const int field : {IDC_FMTAN_DECNATIONAL, IDC_FMTAN_DECCOUNTRY, IDC_FMTAN_DECUSER}) {
        SCOPED_TRACE(field);
        ::SetFocus(page->GetDlgItem(field));
        // Each round needs a tag the page has not just counted. The byte goes from FF round to 00,
        // then 01 and 02, so the last user data is FFFF02, or 16776962.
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
    // One line for each round: the posted ticks find the same tag again and count nothing more.
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Tag Counter: 1", L"Tag Counter: 2", L"Tag Counter: 3"}));
    EXPECT_EQ(Texts(kAnimalCodeFields), (std::vector<std::wstring>{L"FFFFFFFFFF", L"FFFF", L"FFFF02", L"1099511627775", L"65535",
                                                                   L"16776962"}));
    Press(IDC_BATCH_READ);
}

} // namespace
