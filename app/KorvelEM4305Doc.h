#pragma once
#include "framework/Document.h"

#include <windows.h>

#include <array>
#include <string>

// The result log: five rows of operation name and result text. A report replaces
// its row's texts and makes rows 0 up to that row the ones painted, all results in
// the colour of that report; rows above it stay stored and reappear when a later
// report reaches them again. Nothing is painted before the first report.
class CKorvelEM4305Doc : public CDocument {
public:
    static constexpr int kRows = 5;

    // Rows outside 0 to 4 are refused.
    void Report(int row, COLORREF colour, const std::wstring& name, const std::wstring& text);
    // How many rows, from row 0, the log pane paints.
    int PaintedRows() const { return m_bLogShown && m_nLastRow >= 0 ? m_nLastRow + 1 : 0; }
    const std::wstring& Name(int row) const { return m_strLog[static_cast<size_t>(2 * row)]; }
    const std::wstring& Text(int row) const { return m_strLog[static_cast<size_t>(2 * row + 1)]; }

    std::array<std::wstring, 2 * kRows> m_strLog;
    BOOL m_bLogShown = FALSE;
    int m_nLastRow = 0;
    COLORREF m_crResult = 0;
};
