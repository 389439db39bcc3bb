/*
 * Drives the T55x7 page through its controls and checks what comes out: the calls reaching the
 * scripted reader, the message boxes, the tip and the log. The fixture gives each test the same
 * start, with known input fields and no settings file. Two tables carry most cases: kCommands
 * feeds both the success and the failure test, and kRefusals lists input that must stop a command
 * before it reaches the reader. The remaining tests cover the block 0 confirmation, a missing
 * connection, the limits of a read, password filling and painting.
 */
#include "common/Conversions.h"
#include "common/Feedback.h"
#include "common/Settings.h"
#include "framework/ModulePath.h"
#include "pages/CT55x7Dlg.h"
#include "res/resource.h"
#include "tests/win/pages/PageFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <ostream>

// Reader calls as gtest shows them in a failure.
void PrintTo(const ReaderCall& call, std::ostream* out)
{
    *out << call.entry << "(";
    // Each integer is followed by a comma, so the beep prints as "SysBeep(0,)". gtest finds this
    // function by argument-dependent lookup, which is why it stands in the global namespace beside
    // ReaderCall and not in the unnamed one below.
    for (const int i : call.ints)
        *out << i << ",";
    // Bytes print in hex without a leading zero, 0x05 as "5"; the switch back to decimal keeps the
    // stream fit for later numbers.
    for (const unsigned char b : call.data)
        *out << " " << std::hex << static_cast<int>(b) << std::dec;
    *out << ")";
}

namespace {

// Caption expected on the error boxes; the block 0 confirmation has its own, "Tips".
constexpr wchar_t kAppTitle[] = L"Vantreo300 Ferrolyn DEMO V1.01";
constexpr int kButtons[] = {IDC_T55X7_STANDARD_WRITE, IDC_T55X7_PROTECTED_WRITE,  IDC_T55X7_WAKE_UP,
                            IDC_T55X7_DIRECT_ACCESS_PWD, IDC_T55X7_DIRECT_ACCESS, IDC_T55X7_PAGE_REGULAR_READ,
                            IDC_T55X7_RESET,          IDC_T55X7_READ,             IDC_T55X7_WRITE_BLOCK0};

// The integers of a recorded call begin with the reader number, so the 0 here is the reader, as is
// the first integer of every expected call below.
const ReaderCall kBeep{"SysBeep", {0}, {}};

// Cuts each wide character to a char, which is enough for the ASCII texts used in traces.
std::string Narrow(const std::wstring& text) { return {text.begin(), text.end()}; }

class T55x7PageTest : public PageFixture<CT55x7Dlg, ID_CARD_T55X7> {
protected:
    // The base runs first because FillInputs needs the page's controls. Removing the settings file
    // makes the password filler fall back to its default, whatever an earlier run left behind.
    void SetUp() override
    {
        PageFixture::SetUp();
        std::filesystem::remove(SettingsFile());
        FillInputs();
    }
    // Removes the file again so that settings written by one test do not reach the next.
    void TearDown() override
    {
        std::filesystem::remove(SettingsFile());
        PageFixture::TearDown();
    }

    // Block n's field holds nnnnABCD, the password field 12345678.
    void FillInputs() const
    {
        // Counts on the eight block fields having consecutive control ids. Block 3 gets
        // "3333ABCD", which is sent as 33 33 AB CD.
        for (int block = 0; block < 8; ++block)
            SetText(IDC_T55X7_BLOCK0 + block, std::wstring(4, static_cast<wchar_t>(L'0' + block)) + L"ABCD");
        SetText(IDC_T55X7_PASSWORD, L"12345678");
    }
    static std::filesystem::path SettingsFile() { return PathBesideExecutable(kSettingsFileName); }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // page can look for it. Binary mode keeps the \r\n of the cases as written.
    static void WriteSettings(const std::string& text) { std::ofstream(SettingsFile(), std::ios::binary) << text; }

    void Choose(const std::wstring& opcode, const std::wstring& lock, const std::wstring& block) const
    {
        Select(IDC_T55X7_OPCODE, opcode);
        Select(IDC_T55X7_LOCK, lock);
        Select(IDC_T55X7_BLOCK, block);
    }
    std::wstring Selected(int comboId) const { return CWindow(page->GetDlgItem(comboId)).GetWindowText(); }
    // Shows how the page turns the password field into bytes, using the command that accepts a
    // short password. Anything but exactly one call gives empty Bytes, which no expected 4-byte
    // password equals. The Opcode list must stand at "10" or "11", as it does at the start.
    Bytes PasswordSent()
    {
        reader->calls.clear();
        Click(IDC_T55X7_DIRECT_ACCESS_PWD);
        const auto calls = reader->CallsOf("Direct_Access_PWD");
        return calls.size() == 1 ? calls[0].data : Bytes{};
    }
    // The log as a row-0 report that no command of the page makes, to see it left alone.
    void MarkLog() const { ReportResult(0, 0x123456, L"before", L"unchanged"); }
    void ExpectLogUnmarked() const
    {
        EXPECT_EQ(Log().Name(0), L"before");
        EXPECT_EQ(Log().Text(0), L"unchanged");
        EXPECT_EQ(Log().m_crResult, 0x123456u);
    }
};

TEST_F(T55x7PageTest, StartsWithItsLabelListsLimitsAndAnEmptyTip)
{
    EXPECT_EQ(FieldText(ID_TB_ACTION_VALUE), L"T55x7");
    EXPECT_EQ(page->GetParent(), Splitter().GetPane(0, 0));
    EXPECT_EQ(Combo(IDC_T55X7_OPCODE).GetCount(), 4);
    EXPECT_EQ(Combo(IDC_T55X7_LOCK).GetCount(), 2);
    EXPECT_EQ(Combo(IDC_T55X7_BLOCK).GetCount(), 8);
    const wchar_t* const opcodes[] = {L"00", L"01", L"10", L"11"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Combo(IDC_T55X7_OPCODE).GetLBText(i), opcodes[i]);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Combo(IDC_T55X7_BLOCK).GetLBText(i), std::to_wstring(i));
    // Other tests rely on these starting choices: those that click a write without choosing first
    // expect opcode 2, lock 0 and block 1.
    EXPECT_EQ(Selected(IDC_T55X7_OPCODE), L"10");
    EXPECT_EQ(Selected(IDC_T55X7_LOCK), L"0");
    EXPECT_EQ(Selected(IDC_T55X7_BLOCK), L"1");
    // Eight hex digits make the 4 bytes of a block; the password field has the same limit.
    for (int id = IDC_T55X7_BLOCK0; id <= IDC_T55X7_BLOCK7; ++id)
        EXPECT_EQ(::SendMessageW(page->GetDlgItem(id), EM_GETLIMITTEXT, 0, 0), 8) << id;
    EXPECT_EQ(::SendMessageW(page->GetDlgItem(IDC_T55X7_PASSWORD), EM_GETLIMITTEXT, 0, 0), 8);
    // Room for 32 bytes at two hex digits each.
    EXPECT_GT(::SendMessageW(page->GetDlgItem(IDC_T55X7_RESULT), EM_GETLIMITTEXT, 0, 0), 64);

    // Sends the page's command again over a stale tip, so the empty tip must come from opening the
    // page and not from a tip that was never set.
    ShowTip(L"old tip");
    Command(ID_CARD_T55X7);
    EXPECT_EQ(Tip(), L"");
}

// One button with the list choices made before the click, the reader call it must cause, and the
// name shown in tip and log. The opcode text is read as binary: "11" arrives as 3 and "10" as 2.
// Commands that take no opcode, lock or block still get choices, to show that these do not leak
// into the call. A null failTip marks the command whose failure is told in a box, which the
// failure test skips.
struct CommandCase {
    int button;
    const wchar_t* opcode;
    const wchar_t* lock;
    const wchar_t* block;
    ReaderCall call;
    const wchar_t* name;
    const wchar_t* failTip;
};

// Block n's field holds nnnnABCD, the password field 12345678.
const CommandCase kCommands[] = {
    {IDC_T55X7_STANDARD_WRITE, L"11", L"1", L"5", {"Standard_Write", {0, 3, 1, 5}, {0x55, 0x55, 0xAB, 0xCD}},
     L"Standard_Write", L"Standard_Write Fail"},
    {IDC_T55X7_PROTECTED_WRITE, L"10", L"0", L"7",
     {"Protected_Write", {0, 2, 0, 7}, {0x12, 0x34, 0x56, 0x78, 0x77, 0x77, 0xAB, 0xCD}}, L"Protected_Write",
     L"Protected_Write Fail"},
    {IDC_T55X7_WAKE_UP, L"00", L"0", L"1", {"Wake_Up", {0}, {0x12, 0x34, 0x56, 0x78}}, L"Wake_Up", L"Wake_Up Fail"},
    {IDC_T55X7_DIRECT_ACCESS_PWD, L"11", L"1", L"6", {"Direct_Access_PWD", {0, 3, 6}, {0x12, 0x34, 0x56, 0x78}},
     L"Direct_Access_PWD", L"Direct_Access_PWD Fail"},
    {IDC_T55X7_DIRECT_ACCESS, L"10", L"0", L"3", {"Direct_Access", {0, 2, 3}, {}}, L"Direct_Access",
     L"Direct_Access Fail"},
    {IDC_T55X7_PAGE_REGULAR_READ, L"11", L"0", L"2", {"Page_Regular_Read", {0, 3}, {}}, L"Page_Regular_Read",
     L"Page_Regular_Read Fail"},
    {IDC_T55X7_RESET, L"01", L"1", L"4", {"Reset_Command", {0}, {}}, L"Reset_Command", L"Reset_Command Fail"},
    {IDC_T55X7_READ, L"00", L"0", L"0", {"T55x7_Read", {0}, {}}, L"T55x7_Read", L"T55x7_Read Fail!"},
    // Block 0 whatever the Block list shows, with the Lock list's bit, once confirmed.
    {IDC_T55X7_WRITE_BLOCK0, L"10", L"1", L"5", {"Standard_Write", {0, 2, 1, 0}, {0x00, 0x00, 0xAB, 0xCD}},
     L"Standard_Write", nullptr},
};

TEST_F(T55x7PageTest, EachCommandCallsTheReaderAsComposedBeepsAndReportsInBlue)
{
    for (const CommandCase& c : kCommands) {
        SCOPED_TRACE(Narrow(c.name));
        FillInputs(); // the read empties the block fields
        Choose(c.opcode, c.lock, c.block);
        reader->calls.clear();
        boxes.Clear();
        // Only the block 0 write asks first. The other commands get no answer queued, and the box
        // count below shows that they open none.
        if (c.button == IDC_T55X7_WRITE_BLOCK0)
            boxes.Answer(IDOK);
        // Puts a foreign entry in row 0, so the name, text and colour checked below must come from
        // this command.
        MarkLog();

        Click(c.button);

        // Compares the whole list, so an extra call, a missing beep or a beep before the command
        // fails.
        EXPECT_EQ(reader->calls, (std::vector<ReaderCall>{c.call, kBeep}));
        EXPECT_EQ(Tip(), std::wstring(c.name) + L" success!");
        EXPECT_EQ(Log().Name(0), c.name);
        EXPECT_EQ(Log().Text(0), L"success!");
        // Windows colour values hold blue in the high byte and red in the low one, so 0xFF0000 is
        // blue; the failure test's 0x0000FF is red.
        EXPECT_EQ(Log().m_crResult, 0xFF0000u);
        EXPECT_EQ(Log().PaintedRows(), 1);
        EXPECT_EQ(boxes.Boxes().size(), c.button == IDC_T55X7_WRITE_BLOCK0 ? 1u : 0u);
        EXPECT_EQ(boxes.Unexpected(), 0);
    }
}

TEST_F(T55x7PageTest, AFailedCommandTipsAndReportsTheStatusInRedWithoutBeeping)
{
    reader->t55x7Status = 0x1A7; // only the low byte is shown
    // The fields are filled only once, in SetUp. That works because the read, which empties the
    // block fields, comes after every row here that sends block data; a row added behind it would
    // need FillInputs.
    for (const CommandCase& c : kCommands) {
        if (c.failTip == nullptr)
            continue;
        SCOPED_TRACE(Narrow(c.name));
        Choose(c.opcode, c.lock, c.block);
        reader->calls.clear();

        Click(c.button);

        // A list of just the command also proves that no beep followed.
        EXPECT_EQ(reader->calls, std::vector<ReaderCall>{c.call});
        EXPECT_EQ(Tip(), c.failTip);
        EXPECT_EQ(Log().Name(0), c.name);
        EXPECT_EQ(Log().Text(0), L"Error code:0xA7");
        EXPECT_EQ(Log().m_crResult, 0x0000FFu);
        EXPECT_TRUE(boxes.Boxes().empty());
    }
}

TEST_F(T55x7PageTest, AFailedBlock0WriteSaysSoInABoxAndLeavesTipAndLogAlone)
{
    reader->t55x7Status = 0x05;
    ShowTip(L"old tip");
    MarkLog();
    // Two answers, one for the confirmation and one for the failure box, which is why the failure
    // text is looked up at index 1.
    boxes.Answer(IDOK, 2);

    Click(IDC_T55X7_WRITE_BLOCK0);

    EXPECT_EQ(reader->Entries(), std::vector<std::string>{"Standard_Write"});
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text, L"Write Data to Block0 Fail !");
    EXPECT_EQ(boxes.Boxes()[1].caption, kAppTitle);
    EXPECT_EQ(Tip(), L"old tip");
    ExpectLogUnmarked();
}

TEST_F(T55x7PageTest, Block0IsWrittenOnlyWhenTheOperatorConfirms)
{
    // Set away from 0 to show that the list is ignored: the confirmed write further down still
    // sends block 0 with the bytes of block 0's field.
    Select(IDC_T55X7_BLOCK, L"3");
    ShowTip(L"old tip");
    MarkLog();
    boxes.Answer(IDCANCEL);

    Click(IDC_T55X7_WRITE_BLOCK0);

    // Stops the test if no box came, since the next lines index into the list.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"Be Sure Write Data to Block0 ?");
    EXPECT_EQ(boxes.Boxes()[0].caption, L"Tips");
    EXPECT_TRUE(reader->calls.empty());
    EXPECT_EQ(Tip(), L"old tip");
    ExpectLogUnmarked();

    boxes.Answer(IDOK);
    Click(IDC_T55X7_WRITE_BLOCK0);

    EXPECT_EQ(reader->calls, (std::vector<ReaderCall>{{"Standard_Write", {0, 2, 0, 0}, {0x00, 0x00, 0xAB, 0xCD}}, kBeep}));
}

TEST_F(T55x7PageTest, WithoutAConnectionEveryButtonOnlyTips)
{
    MarkDisconnected();
    for (const int button : kButtons) {
        SCOPED_TRACE(button);
        // Refilled on each round, because the read empties it and the check at the end needs a
        // known text.
        SetText(IDC_T55X7_BLOCK3, L"33ABCD");
        ShowTip(L"old tip");
        MarkLog();

        Click(button);

        EXPECT_TRUE(reader->calls.empty());
        EXPECT_EQ(Tip(), L"Serial is not open !");
        ExpectLogUnmarked();
        // The block 0 write does not even ask for confirmation without a connection.
        EXPECT_TRUE(boxes.Boxes().empty());
        // Only the read empties the block fields first.
        EXPECT_EQ(Text(IDC_T55X7_BLOCK3), button == IDC_T55X7_READ ? L"" : L"33ABCD");
    }
}

// One refused input: FillInputs sets everything right, then the opcode and one field are replaced.
// Rows with two faults fix the order of the checks. A standard write with opcode "00" and "112233"
// complains about the block, and with "11223344" about the opcode. A protected write checks block,
// then password, then opcode. The direct access rows leave the password empty and still expect the
// opcode message.
struct RefusalCase {
    int button;
    const wchar_t* opcode;
    int field;
    const wchar_t* text;
    const wchar_t* message;
};

// With the Block list at "1"; the first fault of a command is the one reported.
const RefusalCase kRefusals[] = {
    {IDC_T55X7_STANDARD_WRITE, L"10", IDC_T55X7_BLOCK1, L"112233", L"please input 4 byte of number !"},
    {IDC_T55X7_STANDARD_WRITE, L"00", IDC_T55X7_BLOCK1, L"112233", L"please input 4 byte of number !"},
    {IDC_T55X7_STANDARD_WRITE, L"00", IDC_T55X7_BLOCK1, L"11223344", L"OpCode Error ,Must Be '10' or '11' !"},
    {IDC_T55X7_STANDARD_WRITE, L"01", IDC_T55X7_BLOCK0, L"", L"OpCode Error ,Must Be '10' or '11' !"},
    {IDC_T55X7_PROTECTED_WRITE, L"00", IDC_T55X7_BLOCK1, L"", L"please input 4 byte of number !"},
    {IDC_T55X7_PROTECTED_WRITE, L"00", IDC_T55X7_PASSWORD, L"123456", L"please input 4 byte of password !"},
    {IDC_T55X7_PROTECTED_WRITE, L"01", IDC_T55X7_PASSWORD, L"12345678", L"OpCode Error,Must Be chose '10' or '11' !"},
    {IDC_T55X7_WAKE_UP, L"10", IDC_T55X7_PASSWORD, L"", L"please input 4 byte of password !"},
    {IDC_T55X7_WAKE_UP, L"10", IDC_T55X7_PASSWORD, L"123456", L"please input 4 byte of password !"},
    {IDC_T55X7_DIRECT_ACCESS_PWD, L"00", IDC_T55X7_PASSWORD, L"", L"OpCode Error,Must Be '10' or '11' !"},
    {IDC_T55X7_DIRECT_ACCESS, L"01", IDC_T55X7_PASSWORD, L"", L"OpCode Error,Must Be '10' or '11' !"},
    {IDC_T55X7_PAGE_REGULAR_READ, L"10", IDC_T55X7_PASSWORD, L"", L"OpCode Error,Must Be  '11' !"},
    {IDC_T55X7_WRITE_BLOCK0, L"11", IDC_T55X7_BLOCK0, L"11223344", L"OpCode Error,Must Be '10'  !"},
    // The selected block's 4 bytes do not stand in for block 0's.
    {IDC_T55X7_WRITE_BLOCK0, L"10", IDC_T55X7_BLOCK0, L"1122", L"please input 4 byte of number !"},
};

TEST_F(T55x7PageTest, RefusedInputShowsItsMessageAndCallsNothing)
{
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(Narrow(c.message) + " " + Narrow(c.text));
        // Undoes the field changed by the previous row, so each row has only its own faults.
        FillInputs();
        Select(IDC_T55X7_OPCODE, c.opcode);
        SetText(c.field, c.text);
        ShowTip(L"old tip");
        MarkLog();
        // One answer, for the error box. If the block 0 write asked for confirmation before
        // checking its input, the first box would have another text and the row would fail.
        boxes.Answer(IDOK);

        Click(c.button);

        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, c.message);
        EXPECT_EQ(boxes.Boxes()[0].caption, kAppTitle);
        EXPECT_EQ(boxes.Unexpected(), 0);
        EXPECT_TRUE(reader->calls.empty());
        EXPECT_EQ(Tip(), L"old tip");
        ExpectLogUnmarked();
        // Boxes pile up over the rows, and each row expects exactly one.
        boxes.Clear();
    }
}

TEST_F(T55x7PageTest, SevenDigitsMakeFourBytesWithTheLoneDigitALowByte)
{
    // Seven digits round up to four bytes and so pass the length check, while the six of "112233"
    // make three and are refused.
    SetText(IDC_T55X7_BLOCK1, L"1234567");
    Click(IDC_T55X7_STANDARD_WRITE);
    EXPECT_EQ(reader->CallsOf("Standard_Write").at(0).data, (Bytes{0x12, 0x34, 0x56, 0x07}));
}

TEST_F(T55x7PageTest, ReadShowsTheBytesAfterByte0UpToTheLengthAndNeverBeyondTheBuffer)
{
    // Each byte tells its own index, C0 at 0 up to DF at 31, so the shown text reveals exactly
    // which bytes were taken.
    Bytes buffer(32);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<unsigned char>(0xC0 + i);
    reader->t55x7ReadData = buffer;
    const std::wstring all31 = BytesToHex({buffer.begin() + 1, buffer.end()});
    // The length counts byte 0, which is not shown: 5 gives bytes 1 to 4, while 1 and 0 give
    // nothing. From 32 on the text stays at the 31 bytes C1 to DF, so a length byte of 33 or 255
    // does not lead past the 32-byte buffer.
    const struct {
        unsigned char length;
        std::wstring shown;
    } cases[] = {{5, L"C1C2C3C4"}, {0, L""}, {1, L""}, {2, L"C1"}, {32, all31}, {33, all31}, {0xFF, all31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // Stale text, so that an empty result proves the field was rewritten and not merely never
        // filled.
        SetText(IDC_T55X7_RESULT, L"old");
        SetText(IDC_T55X7_BLOCK2, L"22ABCD");
        reader->t55x7ReadLength = c.length;

        Click(IDC_T55X7_READ);

        EXPECT_EQ(Text(IDC_T55X7_RESULT), c.shown);
        EXPECT_EQ(Text(IDC_T55X7_BLOCK2), L"");
        EXPECT_EQ(Tip(), L"T55x7_Read success!");
    }

    // The last case left all 31 bytes on show, which the failing read must not clear.
    reader->t55x7Status = 0x01;
    Click(IDC_T55X7_READ);
    EXPECT_EQ(Text(IDC_T55X7_RESULT), all31); // a failed read keeps what was shown
}

TEST_F(T55x7PageTest, DirectAccessFillsAShortPasswordWithTheFillerByte)
{
    // Typed bytes come first and the filler makes up the rest to 4, so an empty field sends four
    // fillers. Wake-up and protected write refuse such a password instead.
    SetText(IDC_T55X7_PASSWORD, L"");
    EXPECT_EQ(PasswordSent(), (Bytes{0xA5, 0xA5, 0xA5, 0xA5}));
    SetText(IDC_T55X7_PASSWORD, L"12AB");
    EXPECT_EQ(PasswordSent(), (Bytes{0x12, 0xAB, 0xA5, 0xA5}));
    // The lone digit becomes its own byte 03 before any filler is added.
    SetText(IDC_T55X7_PASSWORD, L"12AB3");
    EXPECT_EQ(PasswordSent(), (Bytes{0x12, 0xAB, 0x03, 0xA5}));
}

TEST_F(T55x7PageTest, TheFillerByteComesFromTheSettingsFileElseA5)
{
    // One typed byte leaves three to the filler, so a wrong filler shows in every remaining place.
    SetText(IDC_T55X7_PASSWORD, L"12");
    // The value counts only when it is exactly two hex digits in either case, with spaces around
    // the equals sign allowed, and only under [T55x7]. One digit, four digits, letters outside
    // hex, an empty value or another section fall back to A5.
    const struct {
        std::string file;
        Bytes sent;
    } cases[] = {
        {"[T55x7]\r\nPasswordFiller=3c\r\n", {0x12, 0x3C, 0x3C, 0x3C}},
        {"[Other]\r\nPasswordFiller=3C\r\n[T55x7]\r\nPasswordFiller = 00\r\n", {0x12, 0x00, 0x00, 0x00}},
        {"[T55x7]\r\nPasswordFiller=3\r\n", {0x12, 0xA5, 0xA5, 0xA5}},
        {"[T55x7]\r\nPasswordFiller=3C3C\r\n", {0x12, 0xA5, 0xA5, 0xA5}},
        {"[T55x7]\r\nPasswordFiller=XY\r\n", {0x12, 0xA5, 0xA5, 0xA5}},
        {"[T55x7]\r\nPasswordFiller=\r\n", {0x12, 0xA5, 0xA5, 0xA5}},
        {"[Other]\r\nPasswordFiller=3C\r\n", {0x12, 0xA5, 0xA5, 0xA5}},
    };
    // The same page stays open while the file changes, so each send must pick up the current
    // settings and not a value kept from opening.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteSettings(c.file);
        EXPECT_EQ(PasswordSent(), c.sent);
    }
    // With the file gone the default returns, even after a valid filler was in use earlier.
    std::filesystem::remove(SettingsFile());
    EXPECT_EQ(PasswordSent(), (Bytes{0x12, 0xA5, 0xA5, 0xA5}));
}

TEST_F(T55x7PageTest, ShowsThePaneThroughStaticsAndButtons)
{
    const HDC dc = ::GetDC(page->m_hWnd);
    // Asks the page for a button's background brush as Windows does before painting. The stock
    // hollow brush paints nothing, and being a shared handle it can be compared directly.
    const LRESULT button = page->SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
                                             reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_T55X7_READ)));
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(button), ::GetStockObject(HOLLOW_BRUSH));
    EXPECT_EQ(::GetBkMode(dc), TRANSPARENT);
    const LRESULT edit = page->SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                           reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_T55X7_BLOCK1)));
    // Edit fields must not get the hollow brush, or old text would remain visible behind new text.
    EXPECT_NE(reinterpret_cast<HGDIOBJ>(edit), ::GetStockObject(HOLLOW_BRUSH));
    // TRUE tells Windows that the page has dealt with its background, so no default erase follows.
    EXPECT_EQ(page->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), TRUE);
    ::ReleaseDC(page->m_hWnd, dc);
}

} // namespace
