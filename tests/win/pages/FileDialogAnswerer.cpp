#include "tests/win/pages/FileDialogAnswerer.h"

#include <dlgs.h>

namespace {

thread_local CFileDialogAnswerer* t_answerer = nullptr;

bool IsFileDialog(HWND hWnd)
{
    wchar_t className[16] = {};
    ::GetClassNameW(hWnd, className, 16);
    return std::wstring(className) == L"#32770" && (::GetDlgItem(hWnd, cmb13) != nullptr || ::GetDlgItem(hWnd, edt1) != nullptr);
}

} // namespace

CFileDialogAnswerer::CFileDialogAnswerer()
{
    t_answerer = this;
    m_hook = ::SetWindowsHookExW(WH_CBT, CbtProc, nullptr, ::GetCurrentThreadId());
    m_messageHook = ::SetWindowsHookExW(WH_GETMESSAGE, GetMessageProc, nullptr, ::GetCurrentThreadId());
}

CFileDialogAnswerer::~CFileDialogAnswerer()
{
    ::UnhookWindowsHookEx(m_messageHook);
    ::UnhookWindowsHookEx(m_hook);
    t_answerer = nullptr;
}

// A dialog activated again (after a box of its own, or a change of the active window) is
// still the same dialog: it takes one answer.
void CFileDialogAnswerer::OnActivate(HWND dialog)
{
    if (dialog == m_dialog)
        return;
    m_dialog = dialog;
    ++m_shown;
    m_name.reset();
    if (!m_answers.empty()) {
        m_name = m_answers.front();
        m_answers.pop_front();
    }
    // Posted, so the dialog answers once its own message loop runs.
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(m_name ? IDOK : IDCANCEL, BN_CLICKED), 0);
}

// The name goes in as the answer is taken, not on activation: the dialog may fill in
// its own initial name after it was activated.
void CFileDialogAnswerer::OnAnswerTaken(const MSG& msg)
{
    if (msg.hwnd != m_dialog || msg.message != WM_COMMAND || LOWORD(msg.wParam) != IDOK || !m_name)
        return;
    const int nameControl = ::GetDlgItem(m_dialog, cmb13) != nullptr ? cmb13 : edt1;
    ::SetDlgItemTextW(m_dialog, nameControl, m_name->c_str());
    m_name.reset();
}

LRESULT CALLBACK CFileDialogAnswerer::CbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && t_answerer != nullptr && IsFileDialog(reinterpret_cast<HWND>(wParam)))
        t_answerer->OnActivate(reinterpret_cast<HWND>(wParam));
    if (code == HCBT_DESTROYWND && t_answerer != nullptr && reinterpret_cast<HWND>(wParam) == t_answerer->m_dialog)
        t_answerer->m_dialog = nullptr;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK CFileDialogAnswerer::GetMessageProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && wParam == PM_REMOVE && t_answerer != nullptr)
        t_answerer->OnAnswerTaken(*reinterpret_cast<const MSG*>(lParam));
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
