#pragma once
#include <windows.h>

#include <string>

// A non-owning handle holder with the few wrappers the program uses.
// A window that an object creates or subclasses carries the object's address
// (a window property), so that messages reach the object; the object detaches
// itself before it goes, so no message ever reaches a dead object.
class CWnd {
public:
    CWnd() = default;
    explicit CWnd(HWND hWnd) : m_hWnd(hWnd) {}
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd();

    HWND GetSafeHwnd() const { return m_hWnd; }

    void SetWindowText(const std::wstring& text) { ::SetWindowTextW(m_hWnd, text.c_str()); }
    std::wstring GetWindowText() const;
    void SetDlgItemText(int id, const std::wstring& text) { ::SetDlgItemTextW(m_hWnd, id, text.c_str()); }
    std::wstring GetDlgItemText(int id) const;
    bool EnableWindow(bool enable = true) { return ::EnableWindow(m_hWnd, enable) != FALSE; }
    bool IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd) != FALSE; }
    bool ShowWindow(int show) { return ::ShowWindow(m_hWnd, show) != FALSE; }
    bool IsWindowVisible() const { return ::IsWindowVisible(m_hWnd) != FALSE; }
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const { return ::SendMessageW(m_hWnd, msg, wParam, lParam); }
    bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const { return ::PostMessageW(m_hWnd, msg, wParam, lParam) != FALSE; }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    void Invalidate(bool erase = true) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    void MoveWindow(const RECT& rc, bool repaint = true) { ::MoveWindow(m_hWnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, repaint); }
    RECT GetClientRect() const { RECT rc{}; ::GetClientRect(m_hWnd, &rc); return rc; }
    RECT GetWindowRect() const { RECT rc{}; ::GetWindowRect(m_hWnd, &rc); return rc; }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse) { return ::SetTimer(m_hWnd, id, elapse, nullptr); }
    bool KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id) != FALSE; }
    void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    void SetFont(HFONT font, bool redraw = true) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw); }
    bool DestroyWindow();
    // Centres the window on its parent's client area (a child) or on its owner.
    void CenterWindow();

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

    void Attach(HWND hWnd);
    void Detach();

public:
    HWND m_hWnd = nullptr;

private:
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
