#include "common/CPage.h"

bool CPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result)
{
    const HDC dc = reinterpret_cast<HDC>(wParam);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        ::BeginPaint(m_hWnd, &ps);
        ::EndPaint(m_hWnd, &ps);
        return true;
    }
    case WM_ERASEBKGND:
        result = TRUE;
        return true;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        ::SetBkMode(dc, TRANSPARENT);
        result = reinterpret_cast<INT_PTR>(::GetStockObject(HOLLOW_BRUSH));
        return true;
    case WM_CTLCOLOREDIT: {
        const std::optional<COLORREF> colour = FieldTextBackground(reinterpret_cast<HWND>(lParam));
        if (!colour)
            return false;
        // The default colours first, or they would paint over this one.
        result = static_cast<INT_PTR>(::DefWindowProcW(m_hWnd, msg, wParam, lParam));
        ::SetBkColor(dc, *colour);
        return true;
    }
    default:
        return false;
    }
}
