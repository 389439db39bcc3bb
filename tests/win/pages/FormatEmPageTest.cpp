// What only the EM4001-ID batch writer page does; what both batch pages do is in BatchPageTest.cpp.
#include "tests/win/pages/BatchPageTest.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

class FormatEmPageTest : public BatchPageTest<EmPage> {};

TEST_F(FormatEmPageTest, PasswordTakenBeforeAFailingNewPasswordStaysTaken)
{
    Press(IDC_BATCH_CHECK_CHANGEPW);
    SetText(IDC_BATCH_PASSWORD, L"11223344");
    boxes.Answer(IDOK);

    Press(IDC_BATCH_WRITE);

    // The password field is read first and goes straight into the settings; the new password, not
    // filled in here, then raises the one message. Nothing puts the settings back.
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
    // 1099511627776 is 2^40, one more than five bytes can hold. Only its thirteenth digit goes
    // past the limit, so one answer is enough; the hex field is held at the largest ID and the
    // decimal text stays as typed.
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

TEST_F(FormatEmPageTest, ContinuousReadCountsNewTagsAndMarksTheHundredth)
{
    Press(IDC_BATCH_CHECK_CONTINUOUS);
    Press(IDC_BATCH_READ);
    reader->tag = EmPage::kIdentity;
    Tick(0);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"Tag counter: 1"});

    reader->calls.clear();
    for (int tag = 2; tag <= 101; ++tag) {
        // The last byte alternates between 0 and 1, so each tag differs from the one just read but
        // not from earlier ones: a tag is new when it is not the previous one.
        reader->tag = Bytes{0, 0, 0, 0, static_cast<unsigned char>(tag % 2)};
        Tick(0);
    }
    // One beep for each of the 100 tags, and three more when the count reaches 100.
    EXPECT_EQ(reader->CallsOf("SysBeep").size(), 100u + 3u);
    const std::vector<std::wstring> lines = Lines();
    // The first tag's line, 100 more and the separator. The count starts again at 1 after the
    // hundredth, so lines[99] is 100 and lines[101] is 1.
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[98], L"Tag counter: 99");
    EXPECT_EQ(lines[99], L"Tag counter: 100");
    EXPECT_EQ(lines[100], L"===============");
    EXPECT_EQ(lines[101], L"Tag counter: 1");
    EXPECT_GT(MessageList().GetTopIndex(), 0);
    Press(IDC_BATCH_READ);
}

TEST_F(FormatEmPageTest, ContinuousBatchWithIncreaseWrapsAfterTheLargestIdAndStopRestoresTheControls)
{
    Press(IDC_BATCH_CHECK_INCREASE);
    SetText(IDC_FMTEM_HEXID, L"FFFFFFFFFF");

    Press(IDC_BATCH_WRITE);

    EXPECT_TRUE(Checked(IDC_BATCH_WRITE));
    ExpectBatchControlsEnabled(false);
    EXPECT_EQ(Tip(), EmPage::kWriteText);
    EXPECT_EQ(Log().Name(0), EmPage::kWriteText);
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

    reader->tag = EmPage::kOtherTag;
    Tick(1);
    EXPECT_EQ(LastLine(), L"Tag counter: 2 0000000000");
    // The calls were cleared after the first tag, so this is the second write alone: five zero
    // bytes, the ID that FFFFFFFFFF wrapped to.
    EXPECT_EQ(Written("WriteEM4001"), std::vector<Bytes>{Bytes(5, 0)});
    EXPECT_EQ(Text(IDC_FMTEM_HEXID), L"0000000001");
    EXPECT_EQ(Text(IDC_FMTEM_DEC3), L"1");

    // Double-clicking the list empties it; the batch goes on.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BATCH_MSGLIST, LBN_DBLCLK));
    EXPECT_TRUE(Lines().empty());
    reader->tag = EmPage::kOtherTag;
    Tick(1);
    // The count is not taken from the list: it goes on to 3 after the list was emptied.
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"Tag counter: 3 0000000001"});

    Press(IDC_BATCH_WRITE);
    EXPECT_EQ(LastLine(), EmPage::kBatchStopped);
    ExpectBatchControlsEnabled(true);
    EXPECT_EQ(page->Series().Run(), BatchRun::None);
    reader->calls.clear();
    // Lets real timer messages through for 200 ms; a timer left running after the stop would show
    // up as reader calls.
    PumpFor(200);
    EXPECT_TRUE(reader->calls.empty());
}

} // namespace
