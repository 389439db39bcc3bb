#include "app/ResultLog.h"

#include "app/ERRORFormView.h"
#include "app/MainFrame.h"
#include "framework/WinApp.h"

namespace {

CMainFrame* MainFrame()
{
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

ERRORFormView* LogPane()
{
    CMainFrame* frame = MainFrame();
    return frame != nullptr ? dynamic_cast<ERRORFormView*>(CWnd::FromHandle(frame->m_wndSplitter.GetPane(1, 0))) : nullptr;
}

} // namespace

void ReportResult(int row, COLORREF colour, const std::wstring& name, const std::wstring& text)
{
    if (ERRORFormView* pane = LogPane(); pane != nullptr && pane->GetDocument() != nullptr)
        pane->GetDocument()->Report(row, colour, name, text);
}

void ShowTip(const std::wstring& text)
{
    if (CMainFrame* frame = MainFrame())
        frame->m_wndTipsValue.SetWindowText(text);
}

void RefreshLog()
{
    if (ERRORFormView* pane = LogPane())
        pane->Invalidate(true);
}

void ShowPort(const std::wstring& text)
{
    if (CMainFrame* frame = MainFrame())
        frame->m_wndPortValue.SetWindowText(text);
}

void ShowBaud(const std::wstring& text)
{
    if (CMainFrame* frame = MainFrame())
        frame->m_wndBaudValue.SetWindowText(text);
}
