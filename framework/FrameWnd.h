#pragma once
#include "framework/FrameworkIds.h"
#include "framework/Wnd.h"

// A top-level frame: menu, icon and accelerators from one resource id; the
// toolbar, status bar and client (first pane) children, found by their standard
// control ids, are laid out top, bottom and between. Commands the frame does not
// handle go to the application object. Frames are created with new and delete
// themselves when their window goes, or when LoadFrame fails.
class CFrameWnd : public CWnd {
public:
    bool LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
    virtual void ActivateFrame(int nCmdShow = -1);
    void RecalcLayout();
    bool PreTranslateMessage(MSG* msg) override;
    // The status bar's lock indicators.
    void OnIdleUpdate() override;

protected:
    virtual bool PreCreateWindow(CREATESTRUCTW&) { return true; }
    // WM_CREATE: the base creates the client area (OnCreateClient); 0 or -1.
    virtual int OnCreate(CREATESTRUCTW* cs);
    virtual bool OnCreateClient(CREATESTRUCTW*) { return true; }
    // WM_DESTROY: the window is going, its children still exist.
    virtual void OnDestroy() {}
    virtual void OnSize(UINT type, int cx, int cy);
    // WM_COMMAND: true when handled.
    virtual bool OnCommand(UINT, UINT) { return false; }
    // Asked when the window is to close (its close box, Alt+F4, Exit): false keeps it open.
    virtual bool CanClose() { return true; }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    void ShowPrompt(UINT id);

    HACCEL m_hAccelTable = nullptr;
};
