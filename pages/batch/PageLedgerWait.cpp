#include "pages/batch/PageLedgerWait.h"

#include "common/Settings.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"

#include <cwchar>

namespace {

constexpr wchar_t kWaitingForServer[] = L"等待台账服务器/WAITING FOR THE LEDGER SERVER";
// A wait shorter than this would only make the status line flicker.
constexpr std::chrono::milliseconds kShownAfter{500};
constexpr long kLongestTimeoutSeconds = 600;

// The next message of the queue but a timer's, removed from it.
bool NextMessageButTimers(MSG& msg)
{
    return ::PeekMessageW(&msg, nullptr, 0, WM_TIMER - 1, PM_REMOVE) ||
           ::PeekMessageW(&msg, nullptr, WM_TIMER + 1, 0xFFFF, PM_REMOVE);
}

} // namespace

void CPageLedgerWait::Attach(HWND statusLine, std::function<void()> restore)
{
    m_statusLine = statusLine;
    m_restore = std::move(restore);
}

bool CPageLedgerWait::KeepWaiting(std::chrono::milliseconds waited)
{
    m_waiting = true;
    if (waited >= kShownAfter) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
        std::wstring shown = std::wstring(kWaitingForServer) + L"   " + std::to_wstring(seconds) + L" s";
        if (shown != m_shown)
            ::SetWindowTextW(m_statusLine, shown.c_str());
        m_shown = std::move(shown);
    }
    MSG msg{};
    while (!m_stopAsked && NextMessageButTimers(msg)) {
        if (msg.message == WM_QUIT) {
            // The program ends: the call is given up, and the loop that ends it sees the quit again.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            m_stopAsked = true;
            break;
        }
        CWnd* main = AfxGetMainWnd();
        if (main != nullptr && main->PreTranslateMessage(&msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return !m_stopAsked;
}

void CPageLedgerWait::WaitEnded()
{
    m_waiting = false;
    if (m_shown.empty())
        return;
    m_shown.clear();
    if (m_restore)
        m_restore();
}

ServerWait LedgerServerWait(CLedgerWait& wait)
{
    ServerWait server;
    server.wait = &wait;
    const std::wstring text = ReadTextSetting(L"Ledger", L"Timeout", L"");
    wchar_t* end = nullptr;
    const long seconds = std::wcstol(text.c_str(), &end, 10);
    if (!text.empty() && *end == L'\0' && seconds >= 1 && seconds <= kLongestTimeoutSeconds)
        server.timeout = std::chrono::seconds(seconds);
    return server;
}
