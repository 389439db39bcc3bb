#include "common/CDisplayEdit.h"

#include "common/EditFieldBytes.h"

namespace {

// The program's grey-beige background, which the pages show through.
constexpr COLORREF kBackground = 0xD8E9EC;

} // namespace

void CDisplayEdit::SetBytes(const unsigned char* bytes, int count)
{
    SetDecimalBytes(m_hWnd, bytes, count);
}

LRESULT CDisplayEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DESTROY)
        m_brush.reset();
    return CKeyFilterEdit::WindowProc(msg, wParam, lParam);
}

HBRUSH CDisplayEdit::CtlColor(HDC dc, UINT)
{
    if (!m_brush)
        m_brush.reset(::CreateSolidBrush(kBackground));
    // Without a brush the control keeps its parent's colours.
    if (!m_brush)
        return nullptr;
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetBkColor(dc, kBackground);
    return m_brush.get();
}
