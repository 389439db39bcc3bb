#include "app/MainFormView.h"

#include "common/Colours.h"

void MainFormView::OnPaint()
{
    PAINTSTRUCT ps{};
    ::BeginPaint(m_hWnd, &ps);
    ::EndPaint(m_hWnd, &ps);
}

bool MainFormView::OnEraseBkgnd(HDC dc)
{
    const HBRUSH brush = ::CreateSolidBrush(kBackgroundColour);
    const HGDIOBJ previous = ::SelectObject(dc, brush);
    const RECT rc = GetClientRect();
    ::PatBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, PATCOPY);
    ::SelectObject(dc, previous);
    ::DeleteObject(brush);
    return true;
}
