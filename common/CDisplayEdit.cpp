#include "common/CDisplayEdit.h"

#include "common/Colours.h"
#include "common/EditFieldBytes.h"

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
        m_brush.reset(::CreateSolidBrush(kBackgroundColour));
    // Without a brush the control keeps its parent's colours.
    if (!m_brush)
        return nullptr;
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetBkColor(dc, kBackgroundColour);
    return m_brush.get();
}
