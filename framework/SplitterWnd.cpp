#include "framework/SplitterWnd.h"

#include <algorithm>

namespace {

constexpr wchar_t kSplitterClass[] = L"KorvelSplitter";

} // namespace

bool CSplitterWnd::CreateStatic(HWND parent, int rows, int cols, DWORD style, UINT id)
{
    if (rows < 1 || cols != 1 || m_hWnd != nullptr)
        return false;
    m_rows.assign(static_cast<size_t>(rows), Row{});
    m_heights.assign(static_cast<size_t>(rows), 0);
    m_nFirstPaneId = id;
    RegisterClass(kSplitterClass, 0, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), nullptr);
    return ::CreateWindowExW(0, kSplitterClass, L"", style | WS_CLIPCHILDREN, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ::GetModuleHandleW(nullptr), this) != nullptr;
}

HWND CSplitterWnd::GetPane(int row, int col) const
{
    return IsPane(row, col) ? m_rows[static_cast<size_t>(row)].pane : nullptr;
}

int CSplitterWnd::GetRowHeight(int row) const
{
    return IsPane(row, 0) ? m_heights[static_cast<size_t>(row)] : 0;
}

void CSplitterWnd::SetRowHeight(int row, int height)
{
    if (!IsPane(row, 0))
        return;
    m_rows[static_cast<size_t>(row)].idealHeight = std::max(height, 0);
    RecalcLayout();
}

void CSplitterWnd::RecalcLayout()
{
    if (m_hWnd == nullptr)
        return;
    const RECT client = GetClientRect();
    int y = 0;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const bool last = r + 1 == m_rows.size();
        const int room = std::max(static_cast<int>(client.bottom) - y, 0);
        const int height = last ? room : std::min(m_rows[r].idealHeight, room);
        m_heights[r] = height;
        if (m_rows[r].pane != nullptr)
            ::MoveWindow(m_rows[r].pane, 0, y, client.right, height, TRUE);
        y = std::min(y + height + kBarHeight, static_cast<int>(client.bottom));
    }
    Invalidate(true);
}

RECT CSplitterWnd::BarRect(int row) const
{
    int top = 0;
    for (int r = 0; r <= row; ++r)
        top += m_heights[static_cast<size_t>(r)] + (r < row ? kBarHeight : 0);
    return RECT{0, top, GetClientRect().right, top + kBarHeight};
}

int CSplitterWnd::BarAt(int y) const
{
    for (int r = 0; r + 1 < static_cast<int>(m_rows.size()); ++r) {
        const RECT bar = BarRect(r);
        if (y >= bar.top && y < bar.bottom)
            return r;
    }
    return -1;
}

void CSplitterWnd::PaintBars()
{
    PAINTSTRUCT ps{};
    const HDC dc = ::BeginPaint(m_hWnd, &ps);
    for (int r = 0; r + 1 < static_cast<int>(m_rows.size()); ++r) {
        RECT bar = BarRect(r);
        ::FillRect(dc, &bar, ::GetSysColorBrush(COLOR_BTNFACE));
        ::DrawEdge(dc, &bar, EDGE_RAISED, BF_RECT);
    }
    ::EndPaint(m_hWnd, &ps);
}

LRESULT CSplitterWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SIZE:
        RecalcLayout();
        return 0;
    case WM_PAINT:
        PaintBars();
        return 0;
    case WM_SETCURSOR: {
        POINT pt{};
        ::GetCursorPos(&pt);
        ::ScreenToClient(m_hWnd, &pt);
        if (reinterpret_cast<HWND>(wParam) == m_hWnd && BarAt(pt.y) >= 0) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_SIZENS));
            return TRUE;
        }
        break;
    }
    case WM_LBUTTONDOWN: {
        const int y = static_cast<short>(HIWORD(lParam));
        m_nDragRow = BarAt(y);
        if (m_nDragRow >= 0) {
            m_nDragOffset = y - static_cast<int>(BarRect(m_nDragRow).top);
            ::SetCapture(m_hWnd);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_nDragRow >= 0 && ::GetCapture() == m_hWnd) {
            const int y = static_cast<short>(HIWORD(lParam));
            const RECT bar = BarRect(m_nDragRow);
            const int paneTop = static_cast<int>(bar.top) - m_heights[static_cast<size_t>(m_nDragRow)];
            SetRowHeight(m_nDragRow, y - m_nDragOffset - paneTop);
            UpdateWindow();
        }
        return 0;
    case WM_LBUTTONUP:
        m_nDragRow = -1;
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        m_nDragRow = -1;
        return 0;
    default:
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}
