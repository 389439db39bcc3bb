#include "app/MainFrame.h"

#include "common/CPage.h"
#include "common/Colours.h"
#include "framework/ModulePath.h"
#include "res/resource.h"

#include <shellapi.h>

namespace {

constexpr COLORREF kFieldTextColour = 0x0000FF;
constexpr wchar_t kHelpFileName[] = L"\\Vantreo-300Communication Protocol.chm";

constexpr UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

// The screen less the taskbar and docked bars: the frame fills it, status bar included.
RECT WorkArea()
{
    RECT area{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

} // namespace

bool CMainFrame::PreCreateWindow(CREATESTRUCTW& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return false;
    cs.style &= ~static_cast<LONG>(WS_MAXIMIZEBOX);
    return true;
}

int CMainFrame::OnCreate(CREATESTRUCTW* cs)
{
    m_font.CreatePointFont(110, L"宋体");
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_wndToolBar.CreateEx(m_hWnd, TBSTYLE_FLAT | TBSTYLE_TOOLTIPS, WS_CHILD | WS_VISIBLE | CCS_TOP | CCS_NODIVIDER, AFX_IDW_TOOLBAR) ||
        !m_wndToolBar.LoadToolBar(IDR_TOOLBAR))
        return -1;
    // The windows that take the places of the toolbar's first eight buttons: a label
    // or a value field each, with the separator width and initial text.
    const Field fields[] = {
        {ID_TB_PORT_LABEL, 40, L"Port:", &m_wndPortLabel, nullptr},
        {ID_TB_PORT_VALUE, 100, L"COM3", nullptr, &m_wndPortValue},
        {ID_TB_BAUD_LABEL, 60, L"Baud:", &m_wndBaudLabel, nullptr},
        {ID_TB_BAUD_VALUE, 100, L"19200", nullptr, &m_wndBaudValue},
        {ID_TB_ACTION_LABEL, 80, L"ActionType:", &m_wndActionLabel, nullptr},
        {ID_TB_ACTION_VALUE, 100, L"Port Setting", nullptr, &m_wndActionValue},
        {ID_TB_TIPS_LABEL, 50, L"Tips:", &m_wndTipsLabel, nullptr},
        {ID_TB_TIPS_VALUE, 400, L"", nullptr, &m_wndTipsValue},
    };
    for (const Field& field : fields) {
        if (!CreateField(field))
            return -1;
    }
    if (!m_wndStatusBar.Create(m_hWnd, WS_CHILD | WS_VISIBLE | CCS_BOTTOM | SBARS_SIZEGRIP, AFX_IDW_STATUS_BAR) ||
        !m_wndStatusBar.SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators))))
        return -1;
    m_wndStatusBar.SetPaneText(0, L"就绪");
    RecalcLayout();
    RegisterFeedback(*this);
    return 0;
}

void CMainFrame::OnDestroy()
{
    WithdrawFeedback(*this);
}

bool CMainFrame::CreateField(const Field& field)
{
    const int index = m_wndToolBar.CommandToIndex(field.id);
    if (index < 0 || !m_wndToolBar.SetButtonInfo(index, field.id, BTNS_SEP, field.width))
        return false;
    const RECT rc = m_wndToolBar.GetItemRect(index);
    if (field.label != nullptr) {
        if (!field.label->Create(L"", WS_CHILD | WS_VISIBLE, rc, m_wndToolBar.m_hWnd, field.id))
            return false;
        field.label->SetFont(m_font, true);
        field.label->SetWindowText(field.text);
        return true;
    }
    CColorStatic& value = *field.value;
    if (!value.Create(L"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rc, m_wndToolBar.m_hWnd, field.id, WS_EX_CLIENTEDGE))
        return false;
    if (*field.text != L'\0')
        value.SetWindowText(field.text);
    value.SetBkColor(kBackgroundColour);
    value.SetTextColor(kFieldTextColour);
    return true;
}

bool CMainFrame::OnCreateClient(CREATESTRUCTW*)
{
    const int height = ::GetSystemMetrics(SM_CYFULLSCREEN);
    if (!m_wndSplitter.CreateStatic(m_hWnd, 2, 1, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return false;
    return m_wndSplitter.CreateView(0, 0, m_viewMain, SIZE{0, height - height / 4}, &m_document) &&
           m_wndSplitter.CreateView(1, 0, m_viewLog, SIZE{0, 0}, &m_document);
}

void CMainFrame::OnSize(UINT type, int cx, int cy)
{
    CFrameWnd::OnSize(type, cx, cy);
    MoveWindow(WorkArea());
}

void CMainFrame::ActivateFrame(int)
{
    CFrameWnd::ActivateFrame(SW_SHOWMAXIMIZED);
}

bool CMainFrame::PreTranslateMessage(MSG* msg)
{
    if (CFrameWnd::PreTranslateMessage(msg))
        return true;
    return m_pPage != nullptr && m_pPage->GetSafeHwnd() != nullptr && ::IsDialogMessageW(m_pPage->m_hWnd, msg);
}

BOOL CMainFrame::ShowPage(int type)
{
    const HWND pane = m_wndSplitter.GetPane(0, 0);
    for (const PageType& page : m_pageTypes) {
        if (page.type != type || page.create == nullptr)
            continue;
        m_pages.push_back(page.create(pane));
        m_pPage = m_pages.back().get();
        if (!m_pPage->Create(pane)) {
            ::OutputDebugStringW((L"KorvelEM4305: the page \"" + std::wstring(page.label) + L"\" could not be created\n").c_str());
            return FALSE;
        }
        m_pPage->CenterWindow();
        m_pPage->ShowWindow(SW_SHOWNORMAL);
        return TRUE;
    }
    return FALSE;
}

bool CMainFrame::PageCanLeave(CPage::Leaving why) const
{
    auto* page = dynamic_cast<CPage*>(m_pPage);
    return page == nullptr || page->GetSafeHwnd() == nullptr || page->CanLeave(why);
}

bool CMainFrame::CanClose()
{
    return PageCanLeave(CPage::Leaving::WindowClosing);
}

void CMainFrame::OnPageCommand(const PageType& page)
{
    if (page.create == nullptr || !PageCanLeave(CPage::Leaving::ForOtherPage))
        return;
    if (m_pPage != nullptr)
        m_pPage->DestroyWindow();
    if (ShowPage(page.type))
        m_wndActionValue.SetWindowText(page.label);
}

void CMainFrame::OnHelpTopic()
{
    const std::wstring path = PathBesideExecutable(kHelpFileName);
    if (!path.empty())
        ::ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool CMainFrame::OnCommand(UINT id, UINT)
{
    if (id == ID_HELP_TOPIC) {
        OnHelpTopic();
        return true;
    }
    for (const PageType& page : m_pageTypes) {
        if (page.command == id) {
            OnPageCommand(page);
            return true;
        }
    }
    return false;
}

void CMainFrame::ShowTip(const std::wstring& text)
{
    m_wndTipsValue.SetWindowText(text);
}

void CMainFrame::ReportResult(int row, COLORREF colour, const std::wstring& name, const std::wstring& text)
{
    m_document.Report(row, colour, name, text);
}

void CMainFrame::RefreshLog()
{
    m_viewLog.Invalidate(true);
}

void CMainFrame::ShowPort(const std::wstring& text)
{
    m_wndPortValue.SetWindowText(text);
}

void CMainFrame::ShowBaud(const std::wstring& text)
{
    m_wndBaudValue.SetWindowText(text);
}
