/*
 * Exercises the EM4305 page through its window: reading and writing tag words, logging in,
 * changing the password and setting the encoder rate. Tests fill and tick controls, press a button
 * and compare the reader's recorded calls with the fields, tip, log and message boxes. Word 2
 * holds the password and is the standing exception: reading and writing ticked words pass over it,
 * and the new-password button writes it instead. The default password comes from a settings file
 * beside the test program, so the fixture deletes that file before and after each test.
 */
#include "common/Feedback.h"
#include "common/Settings.h"
#include "framework/ModulePath.h"
#include "pages/CEM4305Dlg.h"
#include "res/resource.h"
#include "tests/win/pages/PageFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kWords = CEM4305Dlg::kWordCount;
constexpr wchar_t kNotOpen[] = L"Serial is not open !";
constexpr wchar_t kWordInput[] = L"请输入8位16进制数据/Please input 8 data in hex!";
constexpr wchar_t kWordCaption[] = L"数据错误/Error data";
constexpr wchar_t kPasswordInput[] = L"请输入8位16进制密码/Please input 8 password in hex!";
constexpr wchar_t kPasswordCaption[] = L"密码错误/Error password";
// COLORREF values are laid out as 0x00BBGGRR, which puts blue in the high byte and red in the low
// one.
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kRed = 0x0000FF;

// Both helpers rely on the resource ids of the words being consecutive and in word order: word 10
// is the id of word 0 plus 10. Renumbering the resources with a gap would make the tests address
// the wrong controls.
int CheckId(int word) { return IDC_EM4305_CHECK_WORD0 + word; }
int FieldId(int word) { return IDC_EM4305_WORD0 + word; }

// The settings file beside this test program, which lies in a folder of its own.
std::wstring SettingsPath() { return PathBesideExecutable(kSettingsFileName); }

// Replaces the whole file: CREATE_ALWAYS cuts off earlier content, so a short case keeps no tail
// of a longer one. The bytes go out as given, without a byte order mark. The function returns void
// because ASSERT_NE needs that, and a failed assertion leaves only this helper, not the calling
// test.
void WriteSettings(const std::string& content)
{
    const HANDLE file = ::CreateFileW(SettingsPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
}

class Em4305PageTest : public PageFixture<CEM4305Dlg, ID_CARD_EM4305> {
protected:
    void SetUp() override
    {
        ::DeleteFileW(SettingsPath().c_str());
        // The page takes its default password from the settings file when it opens, so a file left
        // by an earlier run has to be gone before the base class brings the page up.
        PageFixture::SetUp();
    }
    void TearDown() override
    {
        PageFixture::TearDown();
        ::DeleteFileW(SettingsPath().c_str());
    }

    // A click as the operator makes it: check boxes and radio buttons change state first.
    void Press(int id) const { ::SendMessageW(page->GetDlgItem(id), BM_CLICK, 0, 0); }
    // Sets the check marks directly, without the click that Press sends. Ticks add up: words
    // ticked earlier stay ticked until something unticks them.
    void Tick(std::initializer_list<int> words) const
    {
        for (const int word : words)
            page->CheckDlgButton(CheckId(word), BST_CHECKED);
    }
    // Opens the page afresh through the card command, so that it reads the settings file again.
    // The page pointer is fetched anew because the former page may be gone; the cast gives null if
    // another kind of page is showing.
    void Reopen()
    {
        Command(ID_CARD_EM4305);
        page = dynamic_cast<CEM4305Dlg*>(Page());
        ASSERT_NE(page, nullptr);
    }
    // Fills every word field, that of the password word included, so a test can see whether word 2
    // was left alone.
    void FillWords(const std::wstring& text) const
    {
        for (int word = 0; word < kWords; ++word)
            SetText(FieldId(word), text);
    }
    void ExpectLog(COLORREF colour, const std::wstring& name, const std::wstring& text) const
    {
        EXPECT_EQ(Log().Name(0), name);
        EXPECT_EQ(Log().Text(0), text);
        EXPECT_EQ(Log().m_crResult, colour);
        EXPECT_EQ(Log().PaintedRows(), 1);
    }
};

TEST_F(Em4305PageTest, OpensWithItsLabelLimitsDefaultPasswordAndSelectionsWithoutCallingTheReader)
{
    EXPECT_EQ(FieldText(ID_TB_ACTION_VALUE), L"EM4305");
    EXPECT_EQ(page->GetParent(), Splitter().GetPane(0, 0));
    for (int word = 0; word < kWords; ++word) {
        EXPECT_EQ(::SendMessageW(page->GetDlgItem(FieldId(word)), EM_GETLIMITTEXT, 0, 0), 8) << word;
        EXPECT_EQ(Text(FieldId(word)), L"") << word;
        // The check box of word 2 is disabled, so the operator cannot tick the password word.
        EXPECT_EQ(Enabled(CheckId(word)), word != 2) << word;
    }
    for (const int id : {IDC_EM4305_LOGIN_PASSWORD, IDC_EM4305_NEW_PASSWORD}) {
        EXPECT_EQ(Text(id), L"6B1E4D97");
        EXPECT_EQ(::SendMessageW(page->GetDlgItem(id), EM_GETLIMITTEXT, 0, 0), 8);
    }
    EXPECT_TRUE(Checked(IDC_EM4305_NOPASSWORD));
    EXPECT_FALSE(Checked(IDC_EM4305_NEEDPASSWORD));
    EXPECT_TRUE(Checked(IDC_EM4305_MANCHESTER));
    EXPECT_FALSE(Checked(IDC_EM4305_BIPHASE));
    EXPECT_FALSE(Enabled(IDC_EM4305_NEWPASSWORD_BUTTON));
    EXPECT_EQ(Tip(), L"");
    EXPECT_TRUE(reader->calls.empty());
}

TEST_F(Em4305PageTest, DefaultPasswordComesFromTheSettingsFileUnlessItIsMissingOrMalformed)
{
    // A value counts only if it is exactly eight hex digits after outer blanks are trimmed, and it
    // is shown in upper case: " 0102abcd " becomes 0102ABCD. Seven or nine digits, inner blanks, a
    // wrong section or a wrong key all lead to the built-in 6B1E4D97. Of two entries with the same
    // key, the first wins.
    const struct {
        std::string file;
        const wchar_t* shown;
    } cases[] = {
        {"[EM4305]\r\nDefaultPassword=A1B2C3D4\r\n", L"A1B2C3D4"},
        {"[EM4305]\nDefaultPassword = 0102abcd \n", L"0102ABCD"},
        {"[EM4305]\r\nDefaultPassword=1234567\r\n", L"6B1E4D97"},
        {"[EM4305]\r\nDefaultPassword=123456789\r\n", L"6B1E4D97"},
        {"[EM4305]\r\nDefaultPassword=1234567G\r\n", L"6B1E4D97"},
        {"[EM4305]\r\nDefaultPassword=12 34 56 78\r\n", L"6B1E4D97"},
        {"[EM4305]\r\nDefaultPassword=\r\n", L"6B1E4D97"},
        {"[T55x7]\r\nDefaultPassword=A1B2C3D4\r\n", L"6B1E4D97"},
        {"[EM4305]\r\nPasswordFiller=A1B2C3D4\r\n", L"6B1E4D97"},
        {"not a settings file", L"6B1E4D97"},
        {"", L"6B1E4D97"},
        {"[EM4305]\r\nDefaultPassword=A1B2C3D4\r\nDefaultPassword=01020304\r\n", L"A1B2C3D4"},
    };
    for (const auto& c : cases) {
        WriteSettings(c.file);
        // A changed file has no effect on the page already open; the new one has to read it.
        Reopen();
        EXPECT_EQ(Text(IDC_EM4305_LOGIN_PASSWORD), c.shown) << c.file;
        EXPECT_EQ(Text(IDC_EM4305_NEW_PASSWORD), c.shown) << c.file;
    }
    // The program only reads the file: a read-only one serves as well.
    WriteSettings("[EM4305]\r\nDefaultPassword=A1B2C3D4\r\n");
    // The attribute is taken off again after the reopening, since DeleteFileW fails on a read-only
    // file and TearDown would leave it behind for the next test.
    ASSERT_TRUE(::SetFileAttributesW(SettingsPath().c_str(), FILE_ATTRIBUTE_READONLY));
    Reopen();
    ::SetFileAttributesW(SettingsPath().c_str(), FILE_ATTRIBUTE_NORMAL);
    // Logging in shows that the password from the file is also what gets sent, as the bytes A1 B2
    // C3 D4, and not merely displayed.
    Press(IDC_EM4305_NEEDPASSWORD);
    EXPECT_EQ(reader->CallsOf("EM4305Login"), (std::vector<ReaderCall>{{"EM4305Login", {0}, {0xA1, 0xB2, 0xC3, 0xD4}}}));
}

TEST_F(Em4305PageTest, AllSelectNeverTicksThePasswordWordAndAllCancelAndClearEmptyEverything)
{
    FillWords(L"12345678");
    Press(IDC_EM4305_ALLSELECT);
    for (int word = 0; word < kWords; ++word)
        EXPECT_EQ(Checked(CheckId(word)), word != 2) << word;

    // Ticks the disabled box from code, to show that cancelling clears word 2 as well although
    // selecting all leaves it out.
    Tick({2});
    Press(IDC_EM4305_ALLCANCEL);
    for (int word = 0; word < kWords; ++word)
        EXPECT_FALSE(Checked(CheckId(word))) << word;

    Press(IDC_EM4305_CLEAR);
    for (int word = 0; word < kWords; ++word)
        EXPECT_EQ(Text(FieldId(word)), L"") << word;
    EXPECT_TRUE(reader->calls.empty());
}

TEST_F(Em4305PageTest, ReadShowsTickedWordsFirstByteFirstEmptiesUntickedOnesAndSkipsThePasswordWord)
{
    reader->tagHeader = 0x55;
    reader->em4305Words[0] = {0xA1, 0xB2, 0xC3, 0xD4};
    reader->em4305Words[1] = {0x00, 0x00, 0x00, 0x01};
    reader->em4305Words[10] = {0xFF, 0xEE, 0x0D, 0x0C};
    // Text that no read could produce, so a field left alone can be told from one that was emptied
    // or filled.
    FillWords(L"OLD");
    Tick({0, 1, 2, 10});

    Press(IDC_EM4305_READ);

    // The second number of each call is the word. Word 2 is ticked but missing here, and its field
    // keeps the old text instead of being emptied like the unticked ones.
    const std::vector<ReaderCall> expected{{"EM4305Read", {0, 0}, {}}, {"EM4305Read", {0, 1}, {}}, {"EM4305Read", {0, 10}, {}}};
    EXPECT_EQ(reader->calls, expected); // no beep after word reads
    EXPECT_EQ(Text(FieldId(0)), L"A1B2C3D4");
    EXPECT_EQ(Text(FieldId(1)), L"00000001");
    EXPECT_EQ(Text(FieldId(2)), L"OLD");
    EXPECT_EQ(Text(FieldId(10)), L"FFEE0D0C");
    for (const int word : {3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15})
        EXPECT_EQ(Text(FieldId(word)), L"") << word;
    EXPECT_EQ(Tip(), L"EM4305Read Success!");
    ExpectLog(kBlue, L"EM4305Read", L"Success!");
}

TEST_F(Em4305PageTest, ReadWithNoWordTickedEmptiesAllButThePasswordWordAndReportsNothing)
{
    FillWords(L"12345678");
    // Puts a known entry in the log; finding it unchanged afterwards proves that a read with
    // nothing ticked reports neither success nor failure.
    ReportResult(0, 0x123456, L"before", L"unchanged");

    Press(IDC_EM4305_READ);

    EXPECT_TRUE(reader->calls.empty());
    for (int word = 0; word < kWords; ++word)
        EXPECT_EQ(Text(FieldId(word)), word == 2 ? L"12345678" : L"") << word;
    EXPECT_EQ(Log().Name(0), L"before");
    EXPECT_EQ(Log().m_crResult, 0x123456u);
}

TEST_F(Em4305PageTest, AFailedReadEndsTheReadAtThatWordWithTheDecimalWordNumber)
{
    for (int word = 0; word < kWords; ++word)
        reader->em4305Words[word] = {0x11, 0x22, 0x33, static_cast<unsigned char>(word)};
    reader->em4305ReadStatus[5] = 0x1A3; // only the low byte is shown
    FillWords(L"OLD");
    // Word 9 lies beyond the failing word 5, so its tick shows whether the read really stops
    // there.
    Tick({0, 1, 5, 9});

    Press(IDC_EM4305_READ);

    // Words 0, 1 and 5 make three calls; word 9 is not tried.
    EXPECT_EQ(reader->Entries(), (std::vector<std::string>(3, "EM4305Read")));
    EXPECT_EQ(reader->calls.back().ints, (std::vector<int>{0, 5}));
    EXPECT_EQ(Text(FieldId(0)), L"11223300");
    EXPECT_EQ(Text(FieldId(1)), L"11223301");
    // Fields are handled one by one in ascending order, not emptied up front: unticked words 3 and
    // 4 were passed and emptied, failing word 5 is emptied too, and everything from 6 on still has
    // its old text.
    EXPECT_EQ(Text(FieldId(3)), L"");
    EXPECT_EQ(Text(FieldId(4)), L"");
    EXPECT_EQ(Text(FieldId(5)), L"");
    for (int word = 6; word < kWords; ++word)
        EXPECT_EQ(Text(FieldId(word)), L"OLD") << word;
    EXPECT_EQ(Tip(), L"EM4305 Read 5 block Error");
    ExpectLog(kRed, L"EM4305Read", L"Error code:0xA3");

    reader->calls.clear();
    // The assignment replaces the earlier failure at word 5. The old ticks remain, so words 0, 1,
    // 5 and 9 now read well before word 10 fails.
    reader->em4305ReadStatus = {{10, 0x01}};
    Tick({10});
    Press(IDC_EM4305_READ);
    EXPECT_EQ(Tip(), L"EM4305 Read 10 block Error"); // "WordA" is word 10
}

TEST_F(Em4305PageTest, WriteSendsTickedWordsInAscendingOrderFirstByteFirstAndSkipsThePasswordWord)
{
    SetText(FieldId(0), L"A1B2C3D4");
    SetText(FieldId(2), L"99999999");
    SetText(FieldId(4), L"0005f00a"); // lower case converts too
    SetText(FieldId(15), L"80000000");
    // Ticked in descending order on purpose: the calls expected below follow the word numbers, not
    // the order of ticking.
    Tick({15, 4, 2, 0});

    Press(IDC_EM4305_WRITE);

    // Each pair of digits becomes one byte, leftmost first, so 0005f00a goes out as 00 05 F0 0A.
    // Word 2 has valid text and a tick, yet no call.
    const std::vector<ReaderCall> expected{{"EM4305Write", {0, 0}, {0xA1, 0xB2, 0xC3, 0xD4}},
                                           {"EM4305Write", {0, 4}, {0x00, 0x05, 0xF0, 0x0A}},
                                           {"EM4305Write", {0, 15}, {0x80, 0x00, 0x00, 0x00}}};
    EXPECT_EQ(reader->calls, expected); // no beep after word writes
    EXPECT_EQ(Text(FieldId(4)), L"0005f00a");
    EXPECT_EQ(Tip(), L"EM4305Write Success!");
    ExpectLog(kBlue, L"EM4305Write", L"Success!");

    // What was written reads back as the same digits.
    reader->calls.clear();
    // Leaves word 0 as the only ticked word, and its emptied field proves that the digits come
    // back from the reader.
    Press(IDC_EM4305_ALLCANCEL);
    Tick({0});
    SetText(FieldId(0), L"");
    Press(IDC_EM4305_READ);
    EXPECT_EQ(Text(FieldId(0)), L"A1B2C3D4");
}

TEST_F(Em4305PageTest, AFailedWriteEndsTheWriteAtThatWordWithTheDecimalWordNumber)
{
    FillWords(L"12345678");
    reader->em4305WriteStatus[11] = 0x07;
    Tick({3, 11, 14});

    Press(IDC_EM4305_WRITE);

    std::vector<int> written;
    for (const ReaderCall& c : reader->calls)
        written.push_back(c.ints.at(1));
    // Word 3 stays written when word 11 fails: the list has no further call to restore it, and
    // none for word 14.
    EXPECT_EQ(written, (std::vector<int>{3, 11}));
    EXPECT_EQ(Tip(), L"Write 11 block Error!");
    ExpectLog(kRed, L"EM4305Write", L"Error code:0x07");
}

TEST_F(Em4305PageTest, WriteRefusesATickedWordThatIsNotEightHexDigitsBeforeWritingAnything)
{
    // The cases are empty, too short, a letter outside hex, an inner blank and a minus sign. The
    // last two have eight characters, so a check of the length alone would let them through.
    for (const wchar_t* bad : {L"", L"1234567", L"1234567G", L"12 45678", L"-1234567"}) {
        FillWords(L"12345678");
        SetText(FieldId(9), bad);
        // Word 0 is valid and comes first, so an empty call list shows that all ticked words are
        // checked before the first write.
        Tick({0, 9});
        reader->calls.clear();
        boxes.Clear();
        // Queues the answer before the click, because the message box comes up while Press is
        // still running.
        boxes.Answer(IDOK);

        Press(IDC_EM4305_WRITE);

        EXPECT_TRUE(reader->calls.empty()) << bad;
        ASSERT_EQ(boxes.Boxes().size(), 1u) << bad;
        EXPECT_EQ(boxes.Boxes()[0].text, kWordInput);
        EXPECT_EQ(boxes.Boxes()[0].caption, kWordCaption);
        // The focus lands on the offending field, so the operator can correct it at once.
        EXPECT_EQ(::GetFocus(), page->GetDlgItem(FieldId(9))) << bad;
    }
    // An unticked field is never looked at.
    SetText(FieldId(9), L"bad");
    // With its tick gone, the malformed word 9 no longer holds up the write, and word 0 alone is
    // sent.
    page->CheckDlgButton(CheckId(9), BST_UNCHECKED);
    Press(IDC_EM4305_WRITE);
    EXPECT_EQ(reader->Entries(), std::vector<std::string>{"EM4305Write"});
    EXPECT_EQ(boxes.Unexpected(), 0);
}

TEST_F(Em4305PageTest, LoginSendsTheLoginPasswordBeepsOnSuccessAndEnablesNewPasswordWhateverTheResult)
{
    SetText(IDC_EM4305_LOGIN_PASSWORD, L"0A0B0C0D");
    Press(IDC_EM4305_NEEDPASSWORD);

    EXPECT_EQ(reader->calls, (std::vector<ReaderCall>{{"EM4305Login", {0}, {0x0A, 0x0B, 0x0C, 0x0D}}, {"SysBeep", {0}, {}}}));
    EXPECT_EQ(Tip(), L"EM4305Login Success");
    ExpectLog(kBlue, L"EM4305Login", L"Success!");
    EXPECT_TRUE(Enabled(IDC_EM4305_NEWPASSWORD_BUTTON));

    // Disables the button again, so that the last check of this test shows the failed login
    // enabling it by itself.
    Press(IDC_EM4305_NOPASSWORD);
    EXPECT_FALSE(Enabled(IDC_EM4305_NEWPASSWORD_BUTTON));

    reader->calls.clear();
    reader->em4305LoginStatus = 0x25;
    Press(IDC_EM4305_NEEDPASSWORD);
    EXPECT_EQ(reader->Entries(), std::vector<std::string>{"EM4305Login"});
    EXPECT_EQ(Tip(), L"EM4305Login Fail!");
    ExpectLog(kRed, L"EM4305Login", L"Error code:0x25");
    EXPECT_TRUE(Enabled(IDC_EM4305_NEWPASSWORD_BUTTON));
}

TEST_F(Em4305PageTest, NewPasswordWritesWordTwoBeepsOnSuccessAndLeavesThePasswordFieldsAlone)
{
    // The login enables the new-password button; its own calls are then dropped from the record.
    Press(IDC_EM4305_NEEDPASSWORD);
    reader->calls.clear();
    SetText(IDC_EM4305_NEW_PASSWORD, L"01020304");
    // The field of word 2 is left empty to show that the bytes come from the new-password field,
    // and it is still empty after the write.
    SetText(FieldId(2), L"");

    Press(IDC_EM4305_NEWPASSWORD_BUTTON);

    EXPECT_EQ(reader->calls, (std::vector<ReaderCall>{{"EM4305Write", {0, 2}, {0x01, 0x02, 0x03, 0x04}}, {"SysBeep", {0}, {}}}));
    EXPECT_EQ(Tip(), L"EM4305Write Success!");
    ExpectLog(kBlue, L"EM4305Write", L"Success!");
    // A successful change does not carry the new password over to the login field, which keeps the
    // default.
    EXPECT_EQ(Text(IDC_EM4305_LOGIN_PASSWORD), L"6B1E4D97");
    EXPECT_EQ(Text(FieldId(2)), L"");

    reader->calls.clear();
    reader->em4305WriteStatus[2] = 0x30;
    Press(IDC_EM4305_NEWPASSWORD_BUTTON);
    EXPECT_EQ(reader->Entries(), std::vector<std::string>{"EM4305Write"});
    EXPECT_EQ(Tip(), L"EM4305Write Fail!");
    ExpectLog(kRed, L"EM4305Write", L"Error code:0x30");
}

TEST_F(Em4305PageTest, PasswordsThatAreNotEightHexDigitsAreRefusedWithoutAReaderCall)
{
    // Pasting brings any characters into the filtered fields.
    for (const wchar_t* bad : {L"", L"1234", L"1234567", L"1234 678"}) {
        SetText(IDC_EM4305_LOGIN_PASSWORD, bad);
        SetText(IDC_EM4305_NEW_PASSWORD, bad);
        boxes.Clear();
        // One answer for each of the two presses below, both of which should bring up a box.
        boxes.Answer(IDOK, 2);

        Press(IDC_EM4305_NEEDPASSWORD);
        // A refused password differs from a failed login, which does enable the button. It is
        // therefore enabled by hand to reach the check behind it, and disabled again for the next
        // round.
        EXPECT_FALSE(Enabled(IDC_EM4305_NEWPASSWORD_BUTTON)) << bad; // no login was tried
        ::EnableWindow(page->GetDlgItem(IDC_EM4305_NEWPASSWORD_BUTTON), TRUE);
        Press(IDC_EM4305_NEWPASSWORD_BUTTON);
        ::EnableWindow(page->GetDlgItem(IDC_EM4305_NEWPASSWORD_BUTTON), FALSE);

        EXPECT_TRUE(reader->calls.empty()) << bad;
        ASSERT_EQ(boxes.Boxes().size(), 2u) << bad;
        for (const auto& box : boxes.Boxes()) {
            EXPECT_EQ(box.text, kPasswordInput);
            EXPECT_EQ(box.caption, kPasswordCaption);
        }
    }
}

TEST_F(Em4305PageTest, EncoderRateSendsFiveOrTenBeepsOnSuccessAndKeepsTheClickedSelectionOnFailure)
{
    Press(IDC_EM4305_BIPHASE);
    // Biphase sends 10 and Manchester 5, in both cases as the second number of the call.
    EXPECT_EQ(reader->calls, (std::vector<ReaderCall>{{"SysSetEncoderRate", {0, 10}, {}}, {"SysBeep", {0}, {}}}));
    EXPECT_TRUE(Checked(IDC_EM4305_BIPHASE));
    EXPECT_FALSE(Checked(IDC_EM4305_MANCHESTER));
    EXPECT_EQ(Tip(), L"SysSetEncoderRate Success!");
    ExpectLog(kBlue, L"SysSetEncoderRate", L"Success!");

    reader->calls.clear();
    // With a failing status the beep is left out, and the radio buttons stay as clicked instead of
    // going back to Biphase.
    reader->encoderRateStatus = 0x0E;
    Press(IDC_EM4305_MANCHESTER);
    EXPECT_EQ(reader->calls, (std::vector<ReaderCall>{{"SysSetEncoderRate", {0, 5}, {}}}));
    EXPECT_TRUE(Checked(IDC_EM4305_MANCHESTER));
    EXPECT_FALSE(Checked(IDC_EM4305_BIPHASE));
    EXPECT_EQ(Tip(), L"SysSetEncoderRate Fail!");
    ExpectLog(kRed, L"SysSetEncoderRate", L"Error code:0x0E");
}

TEST_F(Em4305PageTest, EveryReaderOperationWhileDisconnectedOnlySetsTheTip)
{
    MarkDisconnected();
    FillWords(L"12345678");
    Press(IDC_EM4305_ALLSELECT);
    ReportResult(0, 0x123456, L"before", L"unchanged");
    ::EnableWindow(page->GetDlgItem(IDC_EM4305_NEWPASSWORD_BUTTON), TRUE);

    for (const int id : {IDC_EM4305_READ, IDC_EM4305_WRITE, IDC_EM4305_NEWPASSWORD_BUTTON, IDC_EM4305_BIPHASE}) {
        // Clears the tip before each press, so that every operation has to set it anew and none
        // passes on the message of the one before.
        ShowTip(L"");
        Press(id);
        EXPECT_EQ(Tip(), kNotOpen) << id;
    }
    ::EnableWindow(page->GetDlgItem(IDC_EM4305_NEWPASSWORD_BUTTON), FALSE);
    ShowTip(L"");
    // Login comes separately, after the button was disabled again, so the check below can show
    // that an attempt without a connection does not enable it.
    Press(IDC_EM4305_NEEDPASSWORD);
    EXPECT_EQ(Tip(), kNotOpen);

    EXPECT_TRUE(reader->calls.empty());
    EXPECT_TRUE(boxes.Boxes().empty());
    for (int word = 0; word < kWords; ++word)
        EXPECT_EQ(Text(FieldId(word)), L"12345678") << word;
    EXPECT_FALSE(Enabled(IDC_EM4305_NEWPASSWORD_BUTTON));
    EXPECT_TRUE(Checked(IDC_EM4305_BIPHASE)); // shown although the reader was not told
    EXPECT_EQ(Log().Name(0), L"before");
    EXPECT_EQ(Log().m_crResult, 0x123456u);
}

TEST_F(Em4305PageTest, UidAndPasswordWordsShowOnRedConfigurationWordOnYellowOverTheStandardBrush)
{
    const HDC dc = ::GetDC(page->m_hWnd);
    // Returns the background colour that the page sets for a word's field. The device context
    // first gets an unrelated colour, so a handler that set nothing would be noticed. The brush
    // has to be the standard window brush for every word, as only the background behind the text
    // is coloured.
    const auto editColour = [&](int word) {
        ::SetBkColor(dc, 0x123456);
        const LRESULT brush = page->SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                                reinterpret_cast<LPARAM>(page->GetDlgItem(FieldId(word))));
        EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), ::GetSysColorBrush(COLOR_WINDOW)) << word;
        return ::GetBkColor(dc);
    };
    EXPECT_EQ(editColour(1), 0x0000FFu);
    EXPECT_EQ(editColour(2), 0x0000FFu);
    EXPECT_EQ(editColour(4), 0x00FFFFu);
    // An ordinary word gets the window colour, not the 0x123456 set beforehand, so the page or its
    // default handling has to set it each time.
    EXPECT_EQ(editColour(0), ::GetSysColor(COLOR_WINDOW));

    const LRESULT button = page->SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
                                             reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_EM4305_READ)));
    // The hollow brush and transparent mode let whatever lies behind the button show through.
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(button), ::GetStockObject(HOLLOW_BRUSH));
    EXPECT_EQ(::GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(page->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), TRUE);
    ::ReleaseDC(page->m_hWnd, dc);
}

} // namespace
