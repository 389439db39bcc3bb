#pragma once
#include "app/ColorStatic.h"
#include "app/ERRORFormView.h"
#include "app/KorvelEM4305Doc.h"
#include "app/MainFormView.h"
#include "app/PageHost.h"
#include "common/CPage.h"
#include "common/Feedback.h"
#include "framework/FrameWnd.h"
#include "framework/GdiObject.h"
#include "framework/SplitterWnd.h"
#include "framework/StatusBar.h"
#include "framework/ToolBar.h"

#include <memory>
#include <span>
#include <vector>

// The main window: the toolbar with the port, baud, current-page and tip fields,
// the status bar, and the split into the page pane above and the log pane below.
// Pinned to the screen's work area. Hosts one page at a time, and shows the
// feedback the pages give while its window exists.
class CMainFrame : public CFrameWnd, private IFeedback {
public:
    explicit CMainFrame(std::span<const PageType> pageTypes) : m_pageTypes(pageTypes) {}

    void ActivateFrame(int nCmdShow = -1) override;
    bool PreTranslateMessage(MSG* msg) override;
    // Creates a page of the given type in the upper pane, centred and shown; the
    // caller destroys the window of the page shown before. A page that cannot be
    // created is reported in the debug output and gives FALSE.
    BOOL ShowPage(int type);

    CDialog* CurrentPage() const { return m_pPage; }
    const CKorvelEM4305Doc& Document() const { return m_document; }

protected:
    bool PreCreateWindow(CREATESTRUCTW& cs) override;
    int OnCreate(CREATESTRUCTW* cs) override;
    void OnDestroy() override;
    bool OnCreateClient(CREATESTRUCTW* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    bool OnCommand(UINT id, UINT code) override;
    bool CanClose() override;

private:
    struct Field {
        UINT id;
        int width;
        const wchar_t* text;
        CStatic* label;
        CColorStatic* value;
    };
    bool CreateField(const Field& field);
    void OnPageCommand(const PageType& page);
    bool PageCanLeave(CPage::Leaving why) const;
    void OnHelpTopic();

    void ShowTip(const std::wstring& text) override;
    void ReportResult(int row, COLORREF colour, const std::wstring& name, const std::wstring& text) override;
    void RefreshLog() override;
    void ShowPort(const std::wstring& text) override;
    void ShowBaud(const std::wstring& text) override;

    CKorvelEM4305Doc m_document;
    CFont m_font;
    CSplitterWnd m_wndSplitter;
    CStatic m_wndPortLabel;
    CColorStatic m_wndPortValue;
    CStatic m_wndBaudLabel;
    CColorStatic m_wndBaudValue;
    CStatic m_wndActionLabel;
    CColorStatic m_wndActionValue;
    CStatic m_wndTipsLabel;
    CColorStatic m_wndTipsValue;
    CDialog* m_pPage = nullptr;
    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    MainFormView m_viewMain;
    ERRORFormView m_viewLog;
    std::span<const PageType> m_pageTypes;
    // Page objects live as long as the frame; a replaced page only loses its window.
    std::vector<std::unique_ptr<CDialog>> m_pages;
};
