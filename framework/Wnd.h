#pragma once
#include "framework/Window.h"

// A window whose messages reach this object: a window the object creates, or one it
// takes over with SubclassWindow (a control that filters keys or paints itself).
// The window carries the object's address (a window property); the object detaches
// itself when the window goes and before it goes itself, so no message ever
// reaches a dead object. A control that only needs to be sent messages is a
// plain CWindow instead.
class CWnd : public CWindow {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd();

    bool DestroyWindow();
    // Takes over an existing window (typically a dialog control) with SetWindowSubclass;
    // its messages pass WindowProc first. Released when the window is destroyed.
    bool SubclassWindow(HWND hWnd);
    bool SubclassDlgItem(UINT id, HWND parent) { return SubclassWindow(::GetDlgItem(parent, id)); }

    // The object attached to a window, or null.
    static CWnd* FromHandle(HWND hWnd);

    // Control colour messages that a parent receives are offered to the control's
    // own object first, so that a control can paint its own colours. Returns the
    // brush when the control handled it, else null.
    static HBRUSH ReflectCtlColor(UINT msg, WPARAM wParam, LPARAM lParam);
    static bool IsCtlColorMessage(UINT msg);

    // Messages the application loop offers the window before dispatching them
    // (accelerators, dialog navigation); true when the message was consumed.
    virtual bool PreTranslateMessage(MSG*) { return false; }
    // Called by the application's loop when its queue has emptied after a message
    // that may have changed what the window shows.
    virtual void OnIdleUpdate() {}

protected:
    // Every message of a created or subclassed window (control colour messages are
    // first offered to the control's own object); Default() runs the window's own
    // processing of the message being handled.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Default();
    // A reflected control colour message (WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC, ...):
    // returns the background brush, or null to leave the parent's colours.
    virtual HBRUSH CtlColor(HDC dc, UINT ctlColorMsg);
    // After the window is gone and the object detached.
    virtual void PostNcDestroy() {}

    // Registers a window class whose procedure dispatches to the object given as
    // the creation parameter (CreateWindowExW's last argument).
    static ATOM RegisterClass(const wchar_t* className, UINT style, HBRUSH background, HCURSOR cursor);
    static LRESULT CALLBACK StaticWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // Binds this object to the window (property) or releases it and its subclass.
    void AttachObject(HWND hWnd);
    void DetachObject();

private:
    // A bare handle would bypass the property and the subclass: an object takes a window
    // only by creating it or through SubclassWindow.
    using CWindow::Attach;
    using CWindow::Detach;

    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR refData);
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);

    struct CurrentMessage {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    enum class Route { None, ClassProc, Subclass };
    Route m_route = Route::None;
    const CurrentMessage* m_pCurrent = nullptr;
};
