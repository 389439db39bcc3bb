/*
 * Turns the lists and fields of a dialog page into reader commands for T55x7 tags, one command per
 * button. A handler gathers its input and checks what its command needs (connection, data length,
 * password length, opcode) before it calls the reader, so a refused entry sends nothing. The
 * writes share BlockToWrite for the data and connection checks. Most outcomes go through
 * ReportCommand; the block 0 write asks first and reports its outcome itself.
 */
#include "pages/CT55x7Dlg.h"

#include "common/Conversions.h"
#include "common/EditFieldBytes.h"
#include "common/Feedback.h"
#include "common/Settings.h"
#include "framework/AppMessageBox.h"
#include "reader/CallReport.h"
#include "reader/Connection.h"
#include "reader/ReaderBufferSlack.h"
#include "reader/ReaderGate.h"
#include "res/resource.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>

namespace {

constexpr int kBlockBytes = 4;
constexpr int kPasswordBytes = 4;
constexpr int kBlockCount = 8;
// The reader takes block data in a buffer of this size, zero after the block's bytes.
constexpr int kDataBufferBytes = 50;
// T55x7_Read fills this buffer and says in a length byte how far; byte 0 is not data.
constexpr int kReadBufferBytes = 32;
constexpr int kReadDataOffset = 1;

// The two-bit opcodes of the list: 10 addresses page 0, 11 page 1.
constexpr int kOpcodePage0 = 2;
constexpr int kOpcodePage1 = 3;

// The bytes a password shorter than 4 bytes is filled up with for a direct access,
// unless the settings file gives another.
constexpr unsigned char kDefaultPasswordFiller[] = {0xA5};
constexpr wchar_t kFillerSection[] = L"T55x7";
constexpr wchar_t kFillerKey[] = L"PasswordFiller";

// The handlers use the index of the selected item as the opcode, so position and value must agree:
// L"10" stands at index 2, which is kOpcodePage0.
constexpr const wchar_t* kOpcodes[] = {L"00", L"01", L"10", L"11"};
constexpr const wchar_t* kLockBits[] = {L"0", L"1"};
// Here too the index is the value: it goes to the reader as the block number and picks the data
// field.
constexpr const wchar_t* kBlocks[] = {L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"7"};
constexpr int kInitialOpcode = kOpcodePage0;
// The lock bit stays 0 unless the operator picks 1.
constexpr int kInitialLock = 0;
constexpr int kInitialBlock = 1;

constexpr wchar_t kDataLength[] = L"please input 4 byte of number !";
constexpr wchar_t kPasswordLength[] = L"please input 4 byte of password !";
constexpr wchar_t kSuccess[] = L"success!";

// Turns down 00 and 01, and also the -1 of a list without a selection.
bool AddressesAPage(int opcode)
{
    return opcode == kOpcodePage0 || opcode == kOpcodePage1;
}

void Fill(CComboBox& list, std::span<const wchar_t* const> items, int selected)
{
    for (const wchar_t* item : items)
        list.AddString(item);
    list.SetCurSel(selected);
}

// The block must hold at least 4 bytes, because the copy does not check; BlockToWrite hands out
// exactly 4. The braces zero the whole buffer first, so bytes 4 to 49 are zero.
std::array<unsigned char, kDataBufferBytes> DataBuffer(const std::vector<unsigned char>& block)
{
    std::array<unsigned char, kDataBufferBytes> buffer{};
    std::copy_n(block.begin(), kBlockBytes, buffer.begin());
    return buffer;
}

} // namespace

CT55x7Dlg::CT55x7Dlg(HWND parent) : CPage(IDD_T55X7, parent) {}

BOOL CT55x7Dlg::OnInitDialog()
{
    m_editResult.SubclassDlgItem(IDC_T55X7_RESULT, m_hWnd);
    // The password field has to be subclassed before its byte limit is set further down, as the
    // limit goes through this object.
    m_editPassword.SubclassDlgItem(IDC_T55X7_PASSWORD, m_hWnd);
    m_comboBlock.Attach(GetDlgItem(IDC_T55X7_BLOCK));
    m_comboLock.Attach(GetDlgItem(IDC_T55X7_LOCK));
    m_comboOpcode.Attach(GetDlgItem(IDC_T55X7_OPCODE));
    RefreshLog();
    ShowTip(L"");
    // Relies on the ids of the eight block fields following one another from IDC_T55X7_BLOCK0.
    for (int block = 0; block < kBlockCount; ++block)
        SetByteLimit(GetDlgItem(IDC_T55X7_BLOCK0 + block), kBlockBytes);
    m_editPassword.SetByteLimit(kPasswordBytes);
    Fill(m_comboLock, kLockBits, kInitialLock);
    Fill(m_comboOpcode, kOpcodes, kInitialOpcode);
    Fill(m_comboBlock, kBlocks, kInitialBlock);
    return TRUE;
}

bool CT55x7Dlg::OnButtonClicked(UINT id)
{
    switch (id) {
    case IDC_T55X7_STANDARD_WRITE: OnStandardWrite(); return true;
    case IDC_T55X7_PROTECTED_WRITE: OnProtectedWrite(); return true;
    case IDC_T55X7_WAKE_UP: OnWakeUp(); return true;
    case IDC_T55X7_DIRECT_ACCESS_PWD: OnDirectAccessPwd(); return true;
    case IDC_T55X7_DIRECT_ACCESS: OnDirectAccess(); return true;
    case IDC_T55X7_RESET: OnReset(); return true;
    case IDC_T55X7_READ: OnRead(); return true;
    case IDC_T55X7_WRITE_BLOCK0: OnWriteBlock0(); return true;
    case IDC_T55X7_PAGE_REGULAR_READ: OnPageRegularRead(); return true;
    default: return false;
    }
}

void CT55x7Dlg::OnStandardWrite()
{
    // One selection decides both which field the data comes from and which block of the tag is
    // written.
    const int block = m_comboBlock.GetCurSel();
    const std::optional<std::vector<unsigned char>> data = BlockToWrite(block);
    if (!data)
        return;
    const int opcode = m_comboOpcode.GetCurSel();
    // Checked after the data, so with both wrong the operator sees the data message first.
    if (!AddressesAPage(opcode))
        return RefuseOpcode(L"OpCode Error ,Must Be '10' or '11' !");
    auto buffer = DataBuffer(*data);
    const int status = Reader().Standard_Write(0, opcode, m_comboLock.GetCurSel(), buffer.data(), block);
    ReportCommand(status, L"Standard_Write", L"Standard_Write Fail");
}

void CT55x7Dlg::OnProtectedWrite()
{
    const int block = m_comboBlock.GetCurSel();
    const std::optional<std::vector<unsigned char>> data = BlockToWrite(block);
    if (!data)
        return;
    std::vector<unsigned char> password = m_editPassword.GetBytes();
    // A protected write needs all four bytes typed in; the filler of OnDirectAccessPwd does not
    // apply here.
    if (password.size() != kPasswordBytes)
        return Refuse(kPasswordLength);
    const int opcode = m_comboOpcode.GetCurSel();
    if (!AddressesAPage(opcode))
        return RefuseOpcode(L"OpCode Error,Must Be chose '10' or '11' !");
    auto buffer = DataBuffer(*data);
    const int status =
        Reader().Protected_Write(0, opcode, password.data(), m_comboLock.GetCurSel(), buffer.data(), block);
    ReportCommand(status, L"Protected_Write", L"Protected_Write Fail");
}

void CT55x7Dlg::OnWakeUp()
{
    std::vector<unsigned char> password = m_editPassword.GetBytes();
    if (RefusedWhileDisconnected())
        return;
    if (password.size() != kPasswordBytes)
        return Refuse(kPasswordLength);
    const int status = Reader().Wake_Up(0, password.data());
    ReportCommand(status, L"Wake_Up", L"Wake_Up Fail");
}

void CT55x7Dlg::OnDirectAccessPwd()
{
    // The operator may give fewer than 4 password bytes: the rest keep the filler.
    const unsigned char filler = ReadHexSetting(kFillerSection, kFillerKey, kDefaultPasswordFiller).front();
    std::array<unsigned char, kPasswordBytes> password;
    // The filler goes into all four bytes first, then the typed bytes overwrite them from the
    // front. With the default filler, an entry of 12 34 is sent as 12 34 A5 A5, and an empty field
    // as four filler bytes.
    password.fill(filler);
    const std::vector<unsigned char> entered = m_editPassword.GetBytes();
    std::copy_n(entered.begin(), std::min<size_t>(entered.size(), kPasswordBytes), password.begin());
    if (RefusedWhileDisconnected())
        return;
    const int opcode = m_comboOpcode.GetCurSel();
    if (!AddressesAPage(opcode))
        return RefuseOpcode(L"OpCode Error,Must Be '10' or '11' !");
    const int status = Reader().Direct_Access_PWD(0, opcode, password.data(), m_comboBlock.GetCurSel());
    ReportCommand(status, L"Direct_Access_PWD", L"Direct_Access_PWD Fail");
}

void CT55x7Dlg::OnDirectAccess()
{
    if (RefusedWhileDisconnected())
        return;
    const int opcode = m_comboOpcode.GetCurSel();
    if (!AddressesAPage(opcode))
        return RefuseOpcode(L"OpCode Error,Must Be '10' or '11' !");
    const int status = Reader().Direct_Access(0, opcode, m_comboBlock.GetCurSel());
    ReportCommand(status, L"Direct_Access", L"Direct_Access Fail");
}

void CT55x7Dlg::OnReset()
{
    if (RefusedWhileDisconnected())
        return;
    ReportCommand(Reader().Reset_Command(0), L"Reset_Command", L"Reset_Command Fail");
}

void CT55x7Dlg::OnRead()
{
    // The block fields are emptied before the connection check, so typed block data is gone even
    // when the read is refused. The reply goes to the result field, not to these.
    for (int block = 0; block < kBlockCount; ++block)
        SetDlgItemText(IDC_T55X7_BLOCK0 + block, L"");
    if (RefusedWhileDisconnected())
        return;
    unsigned char length = 0;
    unsigned char buffer[kReadBufferBytes + kReaderBufferSlack] = {};
    const int status = Reader().T55x7_Read(0, &length, buffer);
    if (status == 0) {
        // The length byte counts byte 0 too; whatever it says, nothing past the buffer is shown.
        const int shown = std::min<int>(length, kReadBufferBytes) - kReadDataOffset;
        // A length of 9 shows 8 bytes, those at index 1 to 8. A length of 40 is cut to 32 and
        // shows 31.
        m_editResult.SetBytes(buffer + kReadDataOffset, shown);
    }
    ReportCommand(status, L"T55x7_Read", L"T55x7_Read Fail!");
}

// Writes block 0 whatever the block list says, and only on page 0 of the tag: opcode 11, which the
// standard write accepts, is refused here. The lock bit still comes from its list. The question
// comes after the checks, so the operator confirms only a write that is ready to be sent.
void CT55x7Dlg::OnWriteBlock0()
{
    const std::optional<std::vector<unsigned char>> data = BlockToWrite(0);
    if (!data)
        return;
    if (m_comboOpcode.GetCurSel() != kOpcodePage0)
        return RefuseOpcode(L"OpCode Error,Must Be '10'  !");
    // Block 0 is the configuration: a wrong value can leave the tag unreadable, so the
    // operator confirms, and a stray Enter answers Cancel.
    if (AppMessageBox(m_hWnd, L"Be Sure Write Data to Block0 ?", L"Tips",
                      MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) != IDOK) {
        RefreshLog();
        return;
    }
    auto buffer = DataBuffer(*data);
    const int status = Reader().Standard_Write(0, kOpcodePage0, m_comboLock.GetCurSel(), buffer.data(), 0);
    // Does not use ReportCommand: success beeps and is reported under the name Standard_Write,
    // while a failure shows a message box and adds no result line.
    if (status == 0) {
        Reader().SysBeep(0);
        ShowTip(L"Standard_Write success!");
        ReportResult(0, kResultSuccess, L"Standard_Write", kSuccess);
    } else {
        AppMessageBox(m_hWnd, L"Write Data to Block0 Fail !", nullptr, MB_OK | MB_ICONWARNING);
    }
    RefreshLog();
}

void CT55x7Dlg::OnPageRegularRead()
{
    if (RefusedWhileDisconnected())
        return;
    // This command goes to page 1 only, so opcode 10 is refused as well.
    if (m_comboOpcode.GetCurSel() != kOpcodePage1)
        return RefuseOpcode(L"OpCode Error,Must Be  '11' !");
    ReportCommand(Reader().Page_Regular_Read(0, kOpcodePage1), L"Page_Regular_Read", L"Page_Regular_Read Fail");
}

// The block must be 0 to 7, as it is added to the id of the first field. An empty result means
// that the operator has already been told why, so callers just return. The field is limited to 4
// bytes, so a wrong size in practice means too few.
std::optional<std::vector<unsigned char>> CT55x7Dlg::BlockToWrite(int block) const
{
    std::vector<unsigned char> data = GetBytes(GetDlgItem(IDC_T55X7_BLOCK0 + block));
    if (RefusedWhileDisconnected())
        return std::nullopt;
    if (data.size() != kBlockBytes) {
        Refuse(kDataLength);
        return std::nullopt;
    }
    return data;
}

void CT55x7Dlg::Refuse(const wchar_t* message) const
{
    AppMessageBox(m_hWnd, message, nullptr, MB_OK | MB_ICONWARNING);
}

// Returns nothing, like Refuse, so that a handler can refuse and leave in a single return
// statement.
void CT55x7Dlg::RefuseOpcode(const wchar_t* message) const
{
    Refuse(message);
    RefreshLog();
}

void CT55x7Dlg::ReportCommand(int status, const wchar_t* name, const wchar_t* failTip) const
{
    ReportCall(status, {name, std::wstring(name) + L" success!", kSuccess, failTip});
}
