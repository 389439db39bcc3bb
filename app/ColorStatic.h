#pragma once
#include "framework/GdiObject.h"
#include "framework/Static.h"

// A static text with its own text and background colours, painted through the
// control colour message that its parent reflects to it.
class CColorStatic : public CStatic {
public:
    void SetBkColor(COLORREF colour);
    void SetTextColor(COLORREF colour) { m_crText = colour; }

protected:
    HBRUSH CtlColor(HDC dc, UINT ctlColorMsg) override;

private:
    COLORREF m_crText = 0;
    COLORREF m_crBack = 0;
    CBrush m_brushBack;
};
