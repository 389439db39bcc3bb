#include "framework/StatusBar.h"

#include "framework/FrameworkIds.h"

#include <commctrl.h>

namespace {

std::wstring LoadText(UINT id)
{
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

int LockKeyOf(UINT id)
{
    switch (id) {
    case ID_INDICATOR_CAPS:
        return VK_CAPITAL;
    case ID_INDICATOR_NUM:
        return VK_NUMLOCK;
    case ID_INDICATOR_SCRL:
        return VK_SCROLL;
    default:
        return 0;
    }
}

} // namespace

bool CStatusBar::Create(HWND parent, DWORD style, UINT id)
{
    const HWND hWnd = ::CreateWindowExW(0, STATUSCLASSNAMEW, L"", style, 0, 0, 0, 0, parent,
                                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    return hWnd != nullptr && SubclassWindow(hWnd);
}

bool CStatusBar::SetIndicators(const UINT* ids, int count)
{
    if (m_hWnd == nullptr || count < 1)
        return false;
    m_panes.clear();
    for (int i = 0; i < count; ++i) {
        const std::wstring text = ids[i] == 0 ? std::wstring() : LoadText(ids[i]);
        m_panes.push_back({ids[i], text, TextWidth(text) + 12});
    }
    RecalcPanes();
    UpdateIndicators();
    return true;
}

void CStatusBar::RecalcPanes()
{
    if (m_panes.empty())
        return;
    std::vector<int> rights(m_panes.size());
    int right = GetClientRect().right - ::GetSystemMetrics(SM_CXVSCROLL);
    for (size_t i = m_panes.size(); i-- > 0;) {
        rights[i] = i + 1 == m_panes.size() ? -1 : right;
        if (i > 0)
            right -= m_panes[i].width;
    }
    rights[0] = right;
    SendMessage(SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
}

void CStatusBar::SetPaneText(int index, const std::wstring& text)
{
    SendMessage(SB_SETTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
}

std::wstring CStatusBar::GetPaneText(int index) const
{
    const LRESULT length = LOWORD(SendMessage(SB_GETTEXTLENGTHW, static_cast<WPARAM>(index)));
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessage(SB_GETTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

void CStatusBar::UpdateIndicators()
{
    for (size_t i = 0; i < m_panes.size(); ++i) {
        const int key = LockKeyOf(m_panes[i].id);
        if (key == 0)
            continue;
        const std::wstring text = (::GetKeyState(key) & 1) != 0 ? m_panes[i].text : std::wstring();
        if (GetPaneText(static_cast<int>(i)) != text)
            SetPaneText(static_cast<int>(i), text);
    }
}

int CStatusBar::GetHeight() const
{
    const RECT rc = GetWindowRect();
    return rc.bottom - rc.top;
}
