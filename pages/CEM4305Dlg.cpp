/*
 * Drives the EM4305 page: each button click is routed to one handler, which talks to the reader
 * and reports the outcome. Reading and writing walk the sixteen words in ascending order, touch
 * only the ticked ones and pass over the password word, which has its own field and button. Text
 * bound for the reader is first checked to be a complete word, since the calls take a bare pointer
 * without a length. Handlers that call the reader first give up if it is disconnected.
 */
#include "pages/CEM4305Dlg.h"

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

#include <string>
#include <vector>

namespace {

constexpr int kWordBytes = 4;
// Two digits a byte, so a 4-byte word is 8 digits, the exact length CheckWordText demands.
constexpr int kWordDigits = 2 * kWordBytes;
// Word 2 holds the password: it is written only as the new password, never read.
constexpr int kPasswordWord = 2;
constexpr int kUidWord = 1;
constexpr int kConfigWord = 4;
// EM4305Read fills 8 bytes; bytes 1-4 are the word, first byte first.
constexpr int kReadBufferSize = 8;
constexpr int kReadWordOffset = 1;

constexpr int kRateManchester = 5;
constexpr int kRateBiphase = 10;

// A COLORREF holds blue, green and red from high to low byte, so 0x0000FF is pure red and 0x00FFFF
// is red with green, which is yellow.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kYellow = 0x00FFFF;

// Used while the operator's configuration names no other default password.
constexpr unsigned char kFactoryPassword[kWordBytes] = {0x6B, 0x1E, 0x4D, 0x97};
constexpr wchar_t kSettingsSection[] = L"EM4305";
constexpr wchar_t kPasswordSetting[] = L"DefaultPassword";

constexpr wchar_t kSuccess[] = L"Success!";
// The reader is handed a pointer to a whole word, so only complete words go out.
constexpr wchar_t kWordInput[] = L"请输入8位16进制数据/Please input 8 data in hex!";
constexpr wchar_t kWordCaption[] = L"数据错误/Error data";
constexpr wchar_t kPasswordInput[] = L"请输入8位16进制密码/Please input 8 password in hex!";
constexpr wchar_t kPasswordCaption[] = L"密码错误/Error password";

} // namespace

CEM4305Dlg::CEM4305Dlg(HWND parent) : CPage(IDD_EM4305, parent) {}

BOOL CEM4305Dlg::OnInitDialog()
{
    m_editNewPassword.SubclassDlgItem(IDC_EM4305_NEW_PASSWORD, m_hWnd);
    m_editLoginPassword.SubclassDlgItem(IDC_EM4305_LOGIN_PASSWORD, m_hWnd);
    // The control ids must run consecutively in word order: word 5 is looked up at the id of word
    // 0 plus 5.
    for (int word = 0; word < kWordCount; ++word) {
        m_checkWord[word] = GetDlgItem(IDC_EM4305_CHECK_WORD0 + word);
        m_editWord[word] = GetDlgItem(IDC_EM4305_WORD0 + word);
    }
    RefreshLog();
    ShowTip(L"");
    for (const HWND field : m_editWord)
        SetByteLimit(field, kWordBytes);
    const std::vector<unsigned char> password = ReadHexSetting(kSettingsSection, kPasswordSetting, kFactoryPassword);
    for (CHexEdit* field : {&m_editNewPassword, &m_editLoginPassword}) {
        field->SetBytes(password.data(), static_cast<int>(password.size()));
        field->SetByteLimit(kWordBytes);
    }
    ::CheckRadioButton(m_hWnd, IDC_EM4305_NOPASSWORD, IDC_EM4305_NEEDPASSWORD, IDC_EM4305_NOPASSWORD);
    ::CheckRadioButton(m_hWnd, IDC_EM4305_BIPHASE, IDC_EM4305_MANCHESTER, IDC_EM4305_MANCHESTER);
    ::EnableWindow(GetDlgItem(IDC_EM4305_NEWPASSWORD_BUTTON), FALSE);
    return TRUE;
}

bool CEM4305Dlg::OnButtonClicked(UINT id)
{
    switch (id) {
    case IDC_EM4305_ALLSELECT: OnAllSelect(); return true;
    case IDC_EM4305_ALLCANCEL: OnAllCancel(); return true;
    case IDC_EM4305_READ: OnRead(); return true;
    case IDC_EM4305_WRITE: OnWrite(); return true;
    case IDC_EM4305_NEWPASSWORD_BUTTON: OnNewPassword(); return true;
    case IDC_EM4305_CLEAR: OnClear(); return true;
    case IDC_EM4305_NOPASSWORD: OnNoPassword(); return true;
    case IDC_EM4305_NEEDPASSWORD: OnLogin(); return true;
    case IDC_EM4305_MANCHESTER: OnEncoderRate(IDC_EM4305_MANCHESTER, kRateManchester); return true;
    case IDC_EM4305_BIPHASE: OnEncoderRate(IDC_EM4305_BIPHASE, kRateBiphase); return true;
    default: return false;
    }
}

std::optional<COLORREF> CEM4305Dlg::FieldTextBackground(HWND field) const
{
    if (field == m_editWord[kUidWord] || field == m_editWord[kPasswordWord])
        return kRed;
    if (field == m_editWord[kConfigWord])
        return kYellow;
    return std::nullopt;
}

bool CEM4305Dlg::Ticked(int word) const
{
    return ::SendMessageW(m_checkWord[word], BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CEM4305Dlg::OnAllSelect()
{
    // The password word gets no tick because OnRead and OnWrite skip it whatever its box says.
    for (int word = 0; word < kWordCount; ++word)
        if (word != kPasswordWord)
            ::SendMessageW(m_checkWord[word], BM_SETCHECK, BST_CHECKED, 0);
}

void CEM4305Dlg::OnAllCancel()
{
    for (const HWND check : m_checkWord)
        ::SendMessageW(check, BM_SETCHECK, BST_UNCHECKED, 0);
}

void CEM4305Dlg::OnClear()
{
    for (const HWND field : m_editWord)
        ::SetWindowTextW(field, L"");
}

void CEM4305Dlg::OnRead()
{
    if (RefusedWhileDisconnected())
        return;
    // The loop ends at the first word for which ShowCallOutcome returns false, and later fields
    // keep their old text. With words 1, 4 and 6 ticked and a failure at 4, words 0 and 3 are
    // blanked, 1 shows its data, 4 is blanked, and 5 to 15 stay untouched.
    for (int word = 0; word < kWordCount; ++word) {
        if (word == kPasswordWord)
            continue;
        if (!Ticked(word)) {
            ::SetWindowTextW(m_editWord[word], L"");
            continue;
        }
        // Fresh and zeroed for each word, so no bytes of the word before can show up in this one.
        unsigned char buffer[kReadBufferSize + kReaderBufferSlack] = {};
        const int status = Reader().EM4305Read(0, word, buffer);
        if (status == 0)
            SetBytes(m_editWord[word], buffer + kReadWordOffset, kWordBytes);
        else
            ::SetWindowTextW(m_editWord[word], L"");
        // Carries the word number, so the operator can see where the run stopped.
        const std::wstring failureTip = L"EM4305 Read " + std::to_wstring(word) + L" block Error";
        if (!ShowCallOutcome(status, {L"EM4305Read", L"EM4305Read Success!", kSuccess, failureTip}))
            break;
    }
    RefreshLog();
}

bool CEM4305Dlg::CheckWordText(HWND field, const wchar_t* text, const wchar_t* caption)
{
    // Both tests are needed: "1234567" is hexadecimal but a digit short, and "1234567G" has the
    // length but not the digits.
    const std::wstring digits = CWindow(field).GetWindowText();
    if (digits.size() == kWordDigits && IsHexText(digits))
        return true;
    // After the warning the whole text is selected, so that typing replaces it.
    AppMessageBox(m_hWnd, text, caption, MB_OK | MB_ICONWARNING);
    ::SetFocus(field);
    ::SendMessageW(field, EM_SETSEL, 0, -1);
    return false;
}

void CEM4305Dlg::OnWrite()
{
    if (RefusedWhileDisconnected())
        return;
    // Every ticked word is checked before the first goes out, so that bad input
    // never leaves a tag half written.
    for (int word = 0; word < kWordCount; ++word)
        if (word != kPasswordWord && Ticked(word) && !CheckWordText(m_editWord[word], kWordInput, kWordCaption))
            return;
    // Words go out one call at a time and nothing is rolled back: if the run stops at word 6, the
    // ticked words before it are already on the tag. Text in unticked fields is neither checked
    // nor sent.
    for (int word = 0; word < kWordCount; ++word) {
        if (word == kPasswordWord || !Ticked(word))
            continue;
        std::vector<unsigned char> data = GetBytes(m_editWord[word]);
        const int status = Reader().EM4305Write(0, word, data.data());
        const std::wstring failureTip = L"Write " + std::to_wstring(word) + L" block Error!";
        if (!ShowCallOutcome(status, {L"EM4305Write", L"EM4305Write Success!", kSuccess, failureTip}))
            break;
    }
    RefreshLog();
}

void CEM4305Dlg::OnNewPassword()
{
    if (RefusedWhileDisconnected())
        return;
    if (!CheckWordText(m_editNewPassword.m_hWnd, kPasswordInput, kPasswordCaption))
        return;
    // The check above guarantees eight digits, hence the four bytes the reader takes through the
    // pointer. The password goes out by the same call as any other word, aimed at word 2.
    std::vector<unsigned char> password = m_editNewPassword.GetBytes();
    const int status = Reader().EM4305Write(0, kPasswordWord, password.data());
    ReportCall(status, {L"EM4305Write", L"EM4305Write Success!", kSuccess, L"EM4305Write Fail!"});
}

void CEM4305Dlg::OnNoPassword()
{
    ::EnableWindow(GetDlgItem(IDC_EM4305_NEWPASSWORD_BUTTON), FALSE);
}

void CEM4305Dlg::OnLogin()
{
    if (RefusedWhileDisconnected())
        return;
    if (!CheckWordText(m_editLoginPassword.m_hWnd, kPasswordInput, kPasswordCaption))
        return;
    // The login password comes from its own field, so the new password can be edited without
    // changing what is used to log in.
    std::vector<unsigned char> password = m_editLoginPassword.GetBytes();
    const int status = Reader().EM4305Login(0, password.data());
    ::EnableWindow(GetDlgItem(IDC_EM4305_NEWPASSWORD_BUTTON), TRUE);
    ReportCall(status, {L"EM4305Login", L"EM4305Login Success", kSuccess, L"EM4305Login Fail!"});
}

// The id moves the mark on the page and the rate goes to the reader; nothing here compares them,
// so OnButtonClicked must pass a pair that names the same encoding.
void CEM4305Dlg::OnEncoderRate(int clickedId, int rate)
{
    ::CheckRadioButton(m_hWnd, IDC_EM4305_BIPHASE, IDC_EM4305_MANCHESTER, clickedId);
    if (RefusedWhileDisconnected())
        return;
    const int status = Reader().SysSetEncoderRate(0, rate);
    ReportCall(status, {L"SysSetEncoderRate", L"SysSetEncoderRate Success!", kSuccess, L"SysSetEncoderRate Fail!"});
}
