#include "app/ERRORFormView.h"

#include "common/Colours.h"

namespace {

constexpr int kNameX = 20;
constexpr int kTextX = 800;
constexpr int kRowHeight = 20;

void PaintText(HDC dc, int x, int y, const std::wstring& text)
{
    ::TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

} // namespace

void ERRORFormView::PaintLog(HDC dc, const CKorvelEM4305Doc& doc)
{
    ::SetBkMode(dc, TRANSPARENT);
    for (int row = 0; row < doc.PaintedRows(); ++row) {
        const int y = kRowHeight * row;
        ::SetTextColor(dc, kResultSuccess);
        PaintText(dc, kNameX, y, doc.Name(row));
        ::SetTextColor(dc, doc.m_crResult);
        PaintText(dc, kTextX, y, doc.Text(row));
    }
}

void ERRORFormView::OnPaint()
{
    PAINTSTRUCT ps{};
    const HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (const CKorvelEM4305Doc* doc = GetDocument())
        PaintLog(dc, *doc);
    ::EndPaint(m_hWnd, &ps);
}
