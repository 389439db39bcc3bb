#pragma once
#include "framework/FrameworkIds.h"
#include "framework/Wnd.h"

#include <vector>

// A static splitter of panes stacked in rows (one column), separated by bars that
// the operator drags to share the height. Pane (row, 0) has the control id
// firstPaneId + 16 * row. The panes are created by their owners with CreateView.
class CSplitterWnd : public CWnd {
public:
    bool CreateStatic(HWND parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_PANE_FIRST);
    // Creates the pane window of view (a CView) at (row, col) with an initial height of size.cy.
    template <typename View, typename Document>
    bool CreateView(int row, int col, View& view, SIZE size, Document* document)
    {
        if (!IsPane(row, col) || !view.Create(m_hWnd, PaneId(row), RECT{0, 0, size.cx, size.cy}, document))
            return false;
        m_rows[static_cast<size_t>(row)] = {view.GetSafeHwnd(), size.cy};
        RecalcLayout();
        return true;
    }
    HWND GetPane(int row, int col) const;
    // The height the layout gives pane row (the last row takes what is left).
    int GetRowHeight(int row) const;
    void SetRowHeight(int row, int height);
    void RecalcLayout();

    static constexpr int kBarHeight = 6;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    struct Row {
        HWND pane = nullptr;
        int idealHeight = 0;
    };
    bool IsPane(int row, int col) const { return col == 0 && row >= 0 && row < static_cast<int>(m_rows.size()); }
    UINT PaneId(int row) const { return m_nFirstPaneId + 16 * static_cast<UINT>(row); }
    // The bar under row r lies between that row's pane and the next; -1 when y is on no bar.
    int BarAt(int y) const;
    RECT BarRect(int row) const;
    void PaintBars();

    std::vector<Row> m_rows;
    std::vector<int> m_heights;
    UINT m_nFirstPaneId = AFX_IDW_PANE_FIRST;
    int m_nDragRow = -1;
    int m_nDragOffset = 0;
};
