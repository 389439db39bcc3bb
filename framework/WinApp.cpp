#include "framework/WinApp.h"

#include "framework/FrameworkIds.h"
#include "framework/Wnd.h"

namespace {

CWinApp* g_pApp = nullptr;

// The timer message Windows uses for caret blinking and scrolling.
constexpr UINT kSystemTimerMessage = 0x0118;

// Messages after which the window's indicators cannot have changed: updating them
// after each would only cost time (a timer-driven batch ticks every 50 ms).
bool IsIdleMessage(UINT msg)
{
    switch (msg) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_PAINT:
    case WM_TIMER:
    case kSystemTimerMessage:
        return false;
    default:
        return true;
    }
}

} // namespace

CWinApp::CWinApp()
{
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    if (g_pApp == this)
        g_pApp = nullptr;
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

CWnd* AfxGetMainWnd()
{
    return g_pApp != nullptr ? g_pApp->m_pMainWnd : nullptr;
}

bool CWinApp::OnCommand(UINT id)
{
    if (id != ID_APP_EXIT || m_pMainWnd == nullptr)
        return false;
    m_pMainWnd->SendMessage(WM_CLOSE);
    return true;
}

int CWinApp::Run()
{
    MSG msg{};
    bool idle = true;
    for (;;) {
        if (idle && m_pMainWnd != nullptr && !::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
            m_pMainWnd->OnIdleUpdate();
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) {
            m_nExitCode = kLoopFailedExitCode;
            break;
        }
        if (got == 0) {
            m_nExitCode = static_cast<int>(msg.wParam);
            break;
        }
        idle = IsIdleMessage(msg.message);
        if (m_pMainWnd != nullptr && m_pMainWnd->PreTranslateMessage(&msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return ExitInstance();
}

int AfxWinMain()
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return -1;
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}
