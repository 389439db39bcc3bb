#include "app/ColorStatic.h"

void CColorStatic::SetBkColor(COLORREF colour)
{
    m_crBack = colour;
    m_brushBack.CreateSolidBrush(colour);
}

HBRUSH CColorStatic::CtlColor(HDC dc, UINT)
{
    if (m_brushBack.GetSafeHandle() == nullptr)
        return nullptr;
    ::SetTextColor(dc, m_crText);
    ::SetBkColor(dc, m_crBack);
    return m_brushBack;
}
