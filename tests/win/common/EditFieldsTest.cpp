/*
 * Checks the hex, decimal and display edit fields by sending them the messages that keys, the
 * clipboard and paint requests would produce. The fixture creates a dialog that subclasses three
 * of its controls and leaves IDC_PLAIN an ordinary edit control, which shows what the same input
 * does without a filter. Messages are sent, not posted, so their effect can be read at once.
 * Several tests overwrite the system clipboard and need it free to open.
 */
#include "EditFieldsTestIds.h"
#include "common/CDecEdit.h"
#include "common/CDisplayEdit.h"
#include "common/CHexEdit.h"
#include "common/EditFieldBytes.h"
#include "framework/Dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

class CEditFieldsDialog : public CDialog {
public:
    CEditFieldsDialog() : CDialog(IDD_EDIT_FIELDS) {}

    CHexEdit m_editHex;
    CDecEdit m_editDec;
    CDisplayEdit m_editDisplay;

protected:
    BOOL OnInitDialog() override
    {
        // The controls exist only once the dialog's window does, so the member objects are
        // attached here and not in the constructor.
        m_editHex.SubclassDlgItem(IDC_HEX, m_hWnd);
        m_editDec.SubclassDlgItem(IDC_DEC, m_hWnd);
        m_editDisplay.SubclassDlgItem(IDC_DISPLAY, m_hWnd);
        return TRUE;
    }
};

std::wstring Text(HWND edit)
{
    return CWindow(edit).GetWindowText();
}

// Setting text this way sends no WM_CHAR, so tests can put in characters the filter would refuse.
// An equal start and end leave a caret without a selection.
void SetText(HWND edit, const wchar_t* text, int caret)
{
    ::SetWindowTextW(edit, text);
    ::SendMessageW(edit, EM_SETSEL, caret, caret);
}

// Returns the start of the selection, which is the caret only while nothing is selected.
DWORD Caret(HWND edit)
{
    DWORD start = 0;
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    return start;
}

void Type(HWND edit, std::wstring_view chars)
{
    for (wchar_t c : chars)
        ::SendMessageW(edit, WM_CHAR, c, 1);
}

// A key as the message loop hands it over: the key-down, then the character that
// TranslateMessage makes of it (if any), then the key-up.
void Press(HWND edit, UINT key, wchar_t typed = 0)
{
    ::SendMessageW(edit, WM_KEYDOWN, key, 1);
    // Keys such as Delete or the arrows produce no character, and zero stands for that.
    if (typed != 0)
        ::SendMessageW(edit, WM_CHAR, typed, 1);
    ::SendMessageW(edit, WM_KEYUP, key, 0xC0000001);
}

// Holds modifier keys down in the thread's keyboard state, where the edit control looks for them.
class CHeldKeys {
public:
    // Sent key messages do not change the keyboard state, so modifiers must be set in it directly.
    // The high bit, 0x80, means down. All other keys keep their state, and the destructor restores
    // the whole table, so the object's scope is how long the keys are held.
    explicit CHeldKeys(std::initializer_list<UINT> keys)
    {
        ::GetKeyboardState(m_saved);
        BYTE held[256];
        std::memcpy(held, m_saved, sizeof held);
        for (UINT key : keys)
            held[key] = 0x80;
        ::SetKeyboardState(held);
    }
    ~CHeldKeys() { ::SetKeyboardState(m_saved); }

private:
    BYTE m_saved[256];
};

void SetClipboardText(const std::wstring& text)
{
    // A failure returns only from this helper, not from the test that called it.
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    const size_t size = (text.size() + 1) * sizeof(wchar_t);
    // The clipboard requires movable memory. Once SetClipboardData has taken it the system owns
    // it, so it is not freed here.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(::GlobalLock(memory), text.c_str(), size);
    ::GlobalUnlock(memory);
    ::SetClipboardData(CF_UNICODETEXT, memory);
    ::CloseClipboard();
}

std::wstring ClipboardText()
{
    std::wstring text;
    // An empty result can mean no text as well as a clipboard that could not be opened.
    if (!::OpenClipboard(nullptr))
        return text;
    if (HANDLE memory = ::GetClipboardData(CF_UNICODETEXT)) {
        // Copied before closing, because the memory belongs to the clipboard.
        text = static_cast<const wchar_t*>(::GlobalLock(memory));
        ::GlobalUnlock(memory);
    }
    ::CloseClipboard();
    return text;
}

class EditFields : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dialog.Create(nullptr)); }

    HWND Field(int id) const { return m_dialog.GetDlgItem(id); }

    CEditFieldsDialog m_dialog;
};

constexpr int kFilteredFields[] = {IDC_HEX, IDC_DEC, IDC_DISPLAY};

} // namespace

TEST_F(EditFields, TypingKeepsOnlyEachFieldsCharacters)
{
    // Hex letters come out in upper case, and the decimal field drops the minus sign too. The
    // literal with \x4E2D is split so that the following 1 is not read as part of the escape.
    const struct {
        int id;
        const wchar_t* typed;
        const wchar_t* shown;
    } cases[] = {
        {IDC_HEX, L"a", L"A"},
        {IDC_HEX, L"0123456789abcdefABCDEF", L"0123456789ABCDEFABCDEF"},
        {IDC_HEX, L"g -zG.\x4E2D" L"1", L"1"},
        {IDC_DEC, L"12a-3 .F", L"123"},
        {IDC_DISPLAY, L"12aA -", L""},
        // The same characters reach an unfiltered field.
        {IDC_PLAIN, L"a1g -F", L"a1g -F"},
    };
    for (const auto& c : cases) {
        const HWND edit = Field(c.id);
        SetText(edit, L"", 0);
        Type(edit, c.typed);
        EXPECT_EQ(Text(edit), c.shown) << c.id;
    }
}

TEST_F(EditFields, BackspaceDeletesTheCharacterBeforeTheCaret)
{
    for (int id : {IDC_HEX, IDC_DEC, IDC_DISPLAY, IDC_PLAIN}) {
        const HWND edit = Field(id);
        SetText(edit, L"123", 3);
        // An edit control deletes on the '\b' character, so every filter must let it through, even
        // that of the display field, which takes none of the characters typed above.
        Press(edit, VK_BACK, L'\b');
        EXPECT_EQ(Text(edit), L"12") << id;
    }
}

TEST_F(EditFields, EditingKeysDoNothingInFilteredFields)
{
    for (int id : kFilteredFields) {
        const HWND edit = Field(id);
        SetText(edit, L"1234", 0);
        // The caret starts at 0 for keys that delete or move forward and at the end for those that
        // move back. At the other edge a key would do nothing even without a filter.
        for (UINT key : {VK_DELETE, VK_RIGHT, VK_END, VK_DOWN})
            Press(edit, key);
        EXPECT_EQ(Text(edit), L"1234") << id;
        EXPECT_EQ(Caret(edit), 0u) << id;
        SetText(edit, L"1234", 4);
        for (UINT key : {VK_LEFT, VK_HOME, VK_UP})
            Press(edit, key);
        EXPECT_EQ(Caret(edit), 4u) << id;
    }
    // The same keys act in an unfiltered field.
    const HWND plain = Field(IDC_PLAIN);
    SetText(plain, L"1234", 0);
    Press(plain, VK_DELETE);
    EXPECT_EQ(Text(plain), L"234");
    Press(plain, VK_END);
    EXPECT_EQ(Caret(plain), 3u);
}

TEST_F(EditFields, KeypadDigitsTypeThroughTheirCharacters)
{
    for (int id : {IDC_HEX, IDC_DEC}) {
        const HWND edit = Field(id);
        SetText(edit, L"", 0);
        // VK_NUMPAD7 is 0x67, the character code of 'g', so a key code must not be judged as if it
        // were a character.
        Press(edit, VK_NUMPAD7, L'7');
        Press(edit, VK_NUMPAD0, L'0');
        Press(edit, VK_NUMPAD9, L'9');
        EXPECT_EQ(Text(edit), L"709") << id;
    }
}

TEST_F(EditFields, ClipboardKeysDoNothingInFilteredFields)
{
    for (int id : kFilteredFields) {
        const HWND edit = Field(id);
        // The clipboard and the field hold different texts, so a copy, cut or paste that got
        // through would change one of them.
        SetClipboardText(L"99");
        SetText(edit, L"12", 0);
        ::SendMessageW(edit, EM_SETSEL, 0, -1);
        {
            const CHeldKeys control({VK_CONTROL});
            // Ctrl with a letter yields the letter's code less 0x40: 'C' is 0x43 and gives 0x03,
            // 'X' gives 0x18 and 'V' 0x16.
            Press(edit, 'C', 0x03);
            Press(edit, 'X', 0x18);
            Press(edit, 'V', 0x16);
        }
        {
            const CHeldKeys shift({VK_SHIFT});
            Press(edit, VK_INSERT);
        }
        EXPECT_EQ(Text(edit), L"12") << id;
        EXPECT_EQ(ClipboardText(), L"99") << id;
    }
}

TEST_F(EditFields, ClipboardKeysActInAPlainField)
{
    // Proves the keystrokes above are the ones an edit control acts on.
    const HWND plain = Field(IDC_PLAIN);
    SetClipboardText(L"99");
    SetText(plain, L"12", 0);
    ::SendMessageW(plain, EM_SETSEL, 0, -1);
    {
        const CHeldKeys control({VK_CONTROL});
        Press(plain, 'C', 0x03);
        EXPECT_EQ(ClipboardText(), L"12");
        Press(plain, 'X', 0x18);
        EXPECT_EQ(Text(plain), L"");
        Press(plain, 'V', 0x16);
        EXPECT_EQ(Text(plain), L"12");
    }
    const CHeldKeys shift({VK_SHIFT});
    // Control has been released by the end of the block above. The caret stands behind the pasted
    // "12", so the second paste appends to it.
    Press(plain, VK_INSERT);
    EXPECT_EQ(Text(plain), L"1212");
}

TEST_F(EditFields, PasteFromTheContextMenuBringsAnyCharacters)
{
    SetClipboardText(L"xy-z");
    const HWND hex = Field(IDC_HEX);
    SetText(hex, L"", 0);
    ::SendMessageW(hex, WM_PASTE, 0, 0);
    // WM_PASTE inserts its text without sending characters, so the filter does not see it.
    // GetBytes may therefore meet characters that are not hex digits.
    EXPECT_EQ(Text(hex), L"xy-z");
}

TEST_F(EditFields, ByteLimitAllowsTwoCharactersPerByte)
{
    // Covers both the member and the free function. Four bytes allow eight characters, so the
    // ninth typed digit is dropped.
    m_dialog.m_editHex.SetByteLimit(4);
    SetByteLimit(Field(IDC_PLAIN), 4);
    for (int id : {IDC_HEX, IDC_PLAIN}) {
        const HWND edit = Field(id);
        Type(edit, L"123456789");
        EXPECT_EQ(Text(edit), L"12345678") << id;
    }
}

TEST_F(EditFields, GetBytesReadsPairsWithALoneLastDigitAsAByte)
{
    // A lone last digit becomes the low half of its own byte: "ABC" gives 0xAB, 0x0C. In "1G" the
    // 1 gives 0x10, and adding 0x47, the character code of 'G', makes 0x57.
    const struct {
        const wchar_t* text;
        Bytes bytes;
    } cases[] = {
        {L"", {}},
        {L"ABC", {0xAB, 0x0C}},
        {L"1234567", {0x12, 0x34, 0x56, 0x07}},
        {L"12345678", {0x12, 0x34, 0x56, 0x78}},
        {L"1G", {0x57}},
    };
    for (const auto& c : cases) {
        ::SetWindowTextW(Field(IDC_HEX), c.text);
        EXPECT_EQ(m_dialog.m_editHex.GetBytes(), c.bytes) << c.text;
        ::SetWindowTextW(Field(IDC_PLAIN), c.text);
        EXPECT_EQ(GetBytes(Field(IDC_PLAIN)), c.bytes) << c.text;
    }
}

TEST_F(EditFields, HexSetBytesShowsPairsInBufferOrder)
{
    CHexEdit& hex = m_dialog.m_editHex;
    const unsigned char bytes[] = {0x01, 0xAB, 0x00};
    hex.SetBytes(bytes, 3);
    EXPECT_EQ(hex.GetWindowText(), L"01AB00");
    hex.SetBytes(nullptr, 3);
    EXPECT_EQ(hex.GetWindowText(), L"01AB00") << "no buffer leaves the field as it is";
    hex.SetBytes(bytes, 0);
    EXPECT_EQ(hex.GetWindowText(), L"");
    // Filled again first, so that the clearing by a negative count can be seen.
    hex.SetBytes(bytes, 2);
    hex.SetBytes(bytes, -1);
    EXPECT_EQ(hex.GetWindowText(), L"");
    // The number's bytes appear in memory order, lowest first, so 0x0A0B0C0D shows as 0D0C0B0A.
    hex.SetUInt32(0x0A0B0C0D);
    EXPECT_EQ(hex.GetWindowText(), L"0D0C0B0A");

    SetUInt32(Field(IDC_PLAIN), 0x12345678);
    EXPECT_EQ(Text(Field(IDC_PLAIN)), L"78563412");
}

TEST_F(EditFields, DecimalSetBytesShowsASigned64BitNumber)
{
    // Bytes are read highest first: 0x01, 0x02 is 1 * 256 + 2 = 258. With eight bytes the top bit
    // is the sign, so 0x80 ... 0x01 is -2^63 + 1. Only the first eight bytes count, so the ninth,
    // 0x03, changes nothing.
    const struct {
        Bytes bytes;
        const wchar_t* text;
    } cases[] = {
        {{0x01, 0x02}, L"258"},
        {{0x80, 0, 0, 0, 0, 0, 0, 0x01}, L"-9223372036854775807"},
        {{0x00, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03}, L"258"},
    };
    for (const auto& c : cases) {
        const int count = static_cast<int>(c.bytes.size());
        m_dialog.m_editDec.SetBytes(c.bytes.data(), count);
        EXPECT_EQ(m_dialog.m_editDec.GetWindowText(), c.text);
        m_dialog.m_editDisplay.SetBytes(c.bytes.data(), count);
        EXPECT_EQ(m_dialog.m_editDisplay.GetWindowText(), c.text);
    }
    m_dialog.m_editDec.SetBytes(nullptr, 2);
    EXPECT_EQ(m_dialog.m_editDec.GetWindowText(), L"258") << "no buffer leaves the field as it is";
    const unsigned char one = 1;
    m_dialog.m_editDec.SetBytes(&one, 0);
    m_dialog.m_editDisplay.SetBytes(&one, 0);
    // A zero count shows as the number 0, whereas the hex field becomes empty.
    EXPECT_EQ(m_dialog.m_editDec.GetWindowText(), L"0");
    EXPECT_EQ(m_dialog.m_editDisplay.GetWindowText(), L"0");
}

TEST_F(EditFields, DisplayFieldPaintsBlackOnTheBackgroundColourUntilDestroyed)
{
    const HDC dc = ::CreateCompatibleDC(nullptr);
    // The message goes to the dialog, as an edit control would send it to its parent, so the
    // dialog must pass it on to the display field for the answer to be right.
    const auto paint = [&] {
        return reinterpret_cast<HBRUSH>(
            ::SendMessageW(m_dialog.m_hWnd, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(Field(IDC_DISPLAY))));
    };
    ::SetTextColor(dc, RGB(1, 2, 3));
    // The text colour was set to something other than black just before, as black is a new
    // context's default and would prove nothing.
    const HBRUSH brush = paint();
    ASSERT_NE(brush, nullptr);
    LOGBRUSH logBrush{};
    ASSERT_EQ(::GetObjectW(brush, sizeof logBrush, &logBrush), static_cast<int>(sizeof logBrush));
    EXPECT_EQ(logBrush.lbColor, 0xD8E9ECu);
    EXPECT_EQ(::GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(::GetBkColor(dc), 0xD8E9ECu);
    EXPECT_EQ(paint(), brush) << "one brush for the control's whole life";

    m_dialog.DestroyWindow();
    // GetObjectType returns zero for a handle that no longer names a GDI object.
    EXPECT_EQ(::GetObjectType(brush), 0u) << "the brush goes with the control";
    ::DeleteDC(dc);
}
