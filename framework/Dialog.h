#pragma once
#include "framework/Wnd.h"

// A dialog from an .rc template: modeless as a child page of a parent window
// (Create), or modal (DoModal). Messages dispatch to the virtuals below.
class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, HWND parent = nullptr) : m_hParentWnd(parent), m_nTemplateId(templateId) {}
    ~CDialog() override;

    // Modeless: creates the dialog as a child or owned window of parent (by default
    // the parent given at construction).
    bool Create(HWND parent = nullptr);
    // Modal: runs the dialog until EndDialog; returns its result, or -1 when it could not be created.
    INT_PTR DoModal(HWND parent);
    void EndDialog(int result);

    UINT GetTemplateId() const { return m_nTemplateId; }

protected:
    // Called once the controls exist; return TRUE to let the dialog set the focus.
    virtual BOOL OnInitDialog() { return TRUE; }
    // WM_COMMAND: return true when handled. What it leaves, a click (BN_CLICKED) goes
    // to OnButtonClicked, then Enter and Escape to OnOK and OnCancel.
    virtual bool OnCommand(UINT id, UINT code);
    // A click on the button (or check box, radio button) of this id: true when handled.
    virtual bool OnButtonClicked(UINT id);
    // WM_DESTROY: the window is going, its controls still exist.
    virtual void OnDestroy() {}
    virtual void OnTimer(UINT_PTR) {}
    // Enter and Escape (IDOK, IDCANCEL) not handled before. A modal dialog ends;
    // a modeless page stays, since ending it would only hide it.
    virtual void OnOK();
    virtual void OnCancel();
    // Any other message before the default handling: return true and set result when handled
    // (the message's own result; the dialog procedure reports it the way the message needs).
    virtual bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result);

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // Messages whose dialog-procedure result is their result, not a handled flag.
    static bool ReturnsResultDirectly(UINT msg);

    HWND m_hParentWnd;
    UINT m_nTemplateId;
    bool m_bModal = false;
};
