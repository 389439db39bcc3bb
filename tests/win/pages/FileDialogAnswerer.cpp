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
}

CFileDialogAnswerer::~CFileDialogAnswerer()
{
    ::UnhookWindowsHookEx(m_hook);
    t_answerer = nullptr;
}

void CFileDialogAnswerer::OnActivate(HWND dialog)
{
    ++m_shown;
    std::optional<std::wstring> answer;
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    if (answer) {
        const int nameControl = ::GetDlgItem(dialog, cmb13) != nullptr ? cmb13 : edt1;
        ::SetDlgItemTextW(dialog, nameControl, answer->c_str());
    }
    // Posted, so the dialog answers once its own message loop runs.
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(answer ? IDOK : IDCANCEL, BN_CLICKED), 0);
}

LRESULT CALLBACK CFileDialogAnswerer::CbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && t_answerer != nullptr && IsFileDialog(reinterpret_cast<HWND>(wParam)))
        t_answerer->OnActivate(reinterpret_cast<HWND>(wParam));
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
