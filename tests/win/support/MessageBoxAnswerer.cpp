#include "tests/win/support/MessageBoxAnswerer.h"

namespace {

thread_local CMessageBoxAnswerer* t_answerer = nullptr;

constexpr int kMessageTextId = 0xFFFF;
constexpr DWORD kWatchdogPollMs = 100;
constexpr int kWatchdogPollsBeforeClose = 50;

// A message box: a dialog with the message text control (other dialogs, such as the
// open-file dialog, are left to their own answerers).
bool IsMessageBox(HWND hWnd)
{
    wchar_t className[16] = {};
    ::GetClassNameW(hWnd, className, 16);
    return std::wstring(className) == L"#32770" && ::GetDlgItem(hWnd, kMessageTextId) != nullptr;
}

std::wstring TextOf(HWND hWnd)
{
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(hWnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(hWnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

struct FindBox {
    HWND box = nullptr;
};

BOOL CALLBACK FindBoxProc(HWND hWnd, LPARAM lParam)
{
    if (!IsMessageBox(hWnd) || !::IsWindowVisible(hWnd))
        return TRUE;
    reinterpret_cast<FindBox*>(lParam)->box = hWnd;
    return FALSE;
}

} // namespace

CMessageBoxAnswerer::CMessageBoxAnswerer() : m_threadId(::GetCurrentThreadId())
{
    t_answerer = this;
    m_hook = ::SetWindowsHookExW(WH_CBT, CbtProc, nullptr, m_threadId);
    m_stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_watchdog = ::CreateThread(nullptr, 0, WatchdogThread, this, 0, nullptr);
}

CMessageBoxAnswerer::~CMessageBoxAnswerer()
{
    ::SetEvent(m_stop);
    ::WaitForSingleObject(m_watchdog, INFINITE);
    ::CloseHandle(m_watchdog);
    ::CloseHandle(m_stop);
    ::UnhookWindowsHookEx(m_hook);
    t_answerer = nullptr;
}

void CMessageBoxAnswerer::Answer(int answer, int times)
{
    for (int i = 0; i < times; ++i)
        m_answers.push_back(answer);
}

std::vector<std::wstring> CMessageBoxAnswerer::Texts() const
{
    std::vector<std::wstring> texts;
    for (const Box& box : m_boxes)
        texts.push_back(box.text);
    return texts;
}

void CMessageBoxAnswerer::Clear()
{
    m_answers.clear();
    m_boxes.clear();
    m_unexpected = 0;
    m_missed = 0;
}

void CMessageBoxAnswerer::OnActivate(HWND box)
{
    int answer = IDCANCEL;
    if (m_answers.empty()) {
        ++m_unexpected;
    } else {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    m_boxes.push_back({TextOf(::GetDlgItem(box, kMessageTextId)), TextOf(box), answer});
    // Posted, so the box answers once its own message loop runs.
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
}

LRESULT CALLBACK CMessageBoxAnswerer::CbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    CMessageBoxAnswerer* self = t_answerer;
    if (code == HCBT_ACTIVATE && self != nullptr) {
        const HWND hWnd = reinterpret_cast<HWND>(wParam);
        if (IsMessageBox(hWnd))
            self->OnActivate(hWnd);
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

DWORD WINAPI CMessageBoxAnswerer::WatchdogThread(void* param)
{
    auto* self = static_cast<CMessageBoxAnswerer*>(param);
    int polls = 0;
    while (::WaitForSingleObject(self->m_stop, kWatchdogPollMs) == WAIT_TIMEOUT) {
        FindBox find;
        ::EnumThreadWindows(self->m_threadId, FindBoxProc, reinterpret_cast<LPARAM>(&find));
        polls = find.box != nullptr ? polls + 1 : 0;
        if (polls >= kWatchdogPollsBeforeClose) {
            ++self->m_missed;
            ::PostMessageW(find.box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            polls = 0;
        }
    }
    return 0;
}
