#include "framework/FrameWnd.h"

#include "framework/StatusBar.h"
#include "framework/WinApp.h"

#include <commctrl.h>

#include <algorithm>

namespace {

constexpr wchar_t kFrameClass[] = L"KorvelFrame";

std::wstring PromptOf(UINT id)
{
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    const std::wstring prompt = length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
    return prompt.substr(0, prompt.find(L'\n'));
}

} // namespace

bool CFrameWnd::LoadFrame(UINT resourceId, DWORD style)
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    const HMENU menu = ::LoadMenuW(instance, MAKEINTRESOURCEW(resourceId));
    CREATESTRUCTW cs{};
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.style = style;
    cs.x = cs.y = cs.cx = cs.cy = CW_USEDEFAULT;
    cs.lpszClass = kFrameClass;
    if (RegisterClass(kFrameClass, CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), ::LoadCursorW(nullptr, IDC_ARROW)) == 0 ||
        !PreCreateWindow(cs)) {
        // No window will take the menu or end the frame: both go here, as they would with the window.
        if (menu != nullptr)
            ::DestroyMenu(menu);
        PostNcDestroy();
        return false;
    }
    m_hAccelTable = ::LoadAcceleratorsW(instance, MAKEINTRESOURCEW(resourceId));
    if (::CreateWindowExW(cs.dwExStyle, cs.lpszClass, L"", cs.style, cs.x, cs.y, cs.cx, cs.cy, nullptr, cs.hMenu, instance, this) == nullptr)
        return false;
    const HICON icon = ::LoadIconW(instance, MAKEINTRESOURCEW(resourceId));
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    return true;
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    ShowWindow(nCmdShow == -1 ? SW_SHOW : nCmdShow);
    ::BringWindowToTop(m_hWnd);
}

int CFrameWnd::OnCreate(CREATESTRUCTW* cs)
{
    return OnCreateClient(cs) ? 0 : -1;
}

void CFrameWnd::OnSize(UINT, int, int)
{
    RecalcLayout();
}

void CFrameWnd::RecalcLayout()
{
    RECT client = GetClientRect();
    if (const HWND toolBar = GetDlgItem(AFX_IDW_TOOLBAR)) {
        ::SendMessageW(toolBar, TB_AUTOSIZE, 0, 0);
        RECT rc{};
        ::GetWindowRect(toolBar, &rc);
        client.top += rc.bottom - rc.top;
    }
    if (const HWND statusBar = GetDlgItem(AFX_IDW_STATUS_BAR)) {
        ::SendMessageW(statusBar, WM_SIZE, 0, 0);
        RECT rc{};
        ::GetWindowRect(statusBar, &rc);
        client.bottom -= rc.bottom - rc.top;
        if (auto* bar = dynamic_cast<CStatusBar*>(FromHandle(statusBar)))
            bar->RecalcPanes();
    }
    if (const HWND pane = GetDlgItem(AFX_IDW_PANE_FIRST))
        ::MoveWindow(pane, client.left, client.top, client.right - client.left, std::max(client.bottom - client.top, 0L), TRUE);
}

bool CFrameWnd::PreTranslateMessage(MSG* msg)
{
    return m_hAccelTable != nullptr && ::TranslateAcceleratorW(m_hWnd, m_hAccelTable, msg) != 0;
}

void CFrameWnd::OnIdleUpdate()
{
    if (auto* bar = dynamic_cast<CStatusBar*>(FromHandle(GetDlgItem(AFX_IDW_STATUS_BAR))))
        bar->UpdateIndicators();
}

void CFrameWnd::ShowPrompt(UINT id)
{
    if (auto* bar = dynamic_cast<CStatusBar*>(FromHandle(GetDlgItem(AFX_IDW_STATUS_BAR))))
        bar->SetPaneText(0, PromptOf(id));
}

LRESULT CFrameWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        return OnCreate(reinterpret_cast<CREATESTRUCTW*>(lParam));
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        if (OnCommand(id, HIWORD(wParam)))
            return 0;
        if (CWinApp* app = AfxGetApp(); app != nullptr && app->OnCommand(id))
            return 0;
        break;
    }
    case WM_MENUSELECT:
        ShowPrompt((HIWORD(wParam) & MF_POPUP) != 0 || HIWORD(wParam) == 0xFFFF ? AFX_IDS_IDLEMESSAGE : LOWORD(wParam));
        return 0;
    case WM_EXITMENULOOP:
        ShowPrompt(AFX_IDS_IDLEMESSAGE);
        return 0;
    case WM_CLOSE:
        if (CanClose())
            DestroyWindow();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == this)
            ::PostQuitMessage(0);
        break;
    default:
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

void CFrameWnd::PostNcDestroy()
{
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    delete this;
}
