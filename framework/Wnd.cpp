/*
 * Ties a window to a C++ object and routes the window's messages to that object's virtual methods.
 * The link is a window property holding the object's address, set when SubclassWindow takes a
 * window over or when WM_NCCREATE arrives for a created one. Both window procedures feed Dispatch,
 * which remembers the message so that Default can pass it on along the route kept in m_route.
 * WM_NCDESTROY ends the link, and PostNcDestroy runs after that.
 */
#include "framework/Wnd.h"

#include <commctrl.h>

namespace {

constexpr wchar_t kObjectProperty[] = L"Korvel.CWnd";
constexpr UINT_PTR kSubclassId = 1;

} // namespace

CWnd::~CWnd()
{
    DetachObject();
}

bool CWnd::IsCtlColorMessage(UINT msg)
{
    return msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORLISTBOX || msg == WM_CTLCOLORBTN;
}

bool CWnd::DestroyWindow()
{
    return m_hWnd != nullptr && ::DestroyWindow(m_hWnd) != FALSE;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    return hWnd == nullptr ? nullptr : static_cast<CWnd*>(::GetPropW(hWnd, kObjectProperty));
}

void CWnd::AttachObject(HWND hWnd)
{
    Attach(hWnd);
    ::SetPropW(hWnd, kObjectProperty, this);
}

void CWnd::DetachObject()
{
    if (m_hWnd == nullptr)
        return;
    if (m_route == Route::Subclass)
        ::RemoveWindowSubclass(m_hWnd, SubclassProc, kSubclassId);
    // The property may by now name another object attached to the same window, and that object
    // must keep it.
    if (FromHandle(m_hWnd) == this)
        ::RemovePropW(m_hWnd, kObjectProperty);
    m_route = Route::None;
    // Comes last, because the subclass and the property are removed by way of m_hWnd.
    Detach();
}

bool CWnd::SubclassWindow(HWND hWnd)
{
    // An object holds one window at a time. A null handle, as GetDlgItem gives for an unknown id,
    // is refused here too.
    if (hWnd == nullptr || m_hWnd != nullptr)
        return false;
    if (!::SetWindowSubclass(hWnd, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
        return false;
    AttachObject(hWnd);
    m_route = Route::Subclass;
    return true;
}

HBRUSH CWnd::ReflectCtlColor(UINT msg, WPARAM wParam, LPARAM lParam)
{
    CWnd* control = FromHandle(reinterpret_cast<HWND>(lParam));
    if (control == nullptr)
        return nullptr;
    try {
        return control->CtlColor(reinterpret_cast<HDC>(wParam), msg);
    } catch (...) {
        return nullptr;
    }
}

HBRUSH CWnd::CtlColor(HDC, UINT)
{
    return nullptr;
}

LRESULT CWnd::WindowProc(UINT, WPARAM, LPARAM)
{
    return Default();
}

LRESULT CWnd::Default()
{
    if (m_pCurrent == nullptr)
        return 0;
    const CurrentMessage& m = *m_pCurrent;
    if (m_route == Route::Subclass)
        return ::DefSubclassProc(m_hWnd, m.msg, m.wParam, m.lParam);
    return ::DefWindowProcW(m_hWnd, m.msg, m.wParam, m.lParam);
}

LRESULT CWnd::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const CurrentMessage current{msg, wParam, lParam};
    // Handlers can cause further messages, so calls nest. The message lives in this stack frame,
    // and the outer one is put back before returning so that m_pCurrent never outlives what it
    // points to.
    const CurrentMessage* const outer = m_pCurrent;
    m_pCurrent = &current;
    LRESULT result = 0;
    try {
        const HBRUSH reflected = IsCtlColorMessage(msg) ? ReflectCtlColor(msg, wParam, lParam) : nullptr;
        // A null brush means the control declined, and the parent's own WindowProc then decides.
        result = reflected != nullptr ? reinterpret_cast<LRESULT>(reflected) : WindowProc(msg, wParam, lParam);
    } catch (...) {
        // A C++ exception must not unwind through the system's callback, so the message gets its
        // default processing instead.
        result = Default();
    }
    m_pCurrent = outer;
    return result;
}

ATOM CWnd::RegisterClass(const wchar_t* className, UINT style, HBRUSH background, HCURSOR cursor)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = StaticWndProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = className;
    WNDCLASSEXW existing{};
    // The 1 only says that the class is already there; it is not the class's atom.
    if (::GetClassInfoExW(wc.hInstance, className, &existing))
        return 1;
    return ::RegisterClassExW(&wc);
}

LRESULT CALLBACK CWnd::StaticWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CWnd* self = FromHandle(hWnd);
    // Messages that come before WM_NCCREATE find no object yet and go to DefWindowProcW.
    if (self == nullptr && msg == WM_NCCREATE) {
        self = static_cast<CWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (self != nullptr) {
            self->AttachObject(hWnd);
            self->m_route = Route::ClassProc;
        }
    }
    if (self == nullptr)
        return ::DefWindowProcW(hWnd, msg, wParam, lParam);
    const LRESULT result = self->Dispatch(msg, wParam, lParam);
    // The last message a window gets. Nothing touches self after PostNcDestroy, so an override may
    // delete the object there.
    if (msg == WM_NCDESTROY) {
        self->DetachObject();
        self->PostNcDestroy();
    }
    return result;
}

LRESULT CALLBACK CWnd::SubclassProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR refData)
{
    auto* self = reinterpret_cast<CWnd*>(refData);
    const LRESULT result = self->Dispatch(msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        self->DetachObject();
        self->PostNcDestroy();
    }
    return result;
}
