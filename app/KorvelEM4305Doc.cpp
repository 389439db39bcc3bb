#include "app/KorvelEM4305Doc.h"

void CKorvelEM4305Doc::Report(int row, COLORREF colour, const std::wstring& name, const std::wstring& text)
{
    if (row < 0 || row >= kRows)
        return;
    m_strLog[static_cast<size_t>(2 * row)] = name;
    m_strLog[static_cast<size_t>(2 * row + 1)] = text;
    m_crResult = colour;
    m_nLastRow = row;
    m_bLogShown = TRUE;
}
