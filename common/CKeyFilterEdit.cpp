#include "common/CKeyFilterEdit.h"

#include <commctrl.h>

LRESULT CKeyFilterEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CHAR:
        // The control gets the filtered character (upper-cased in a hex field)
        // with the original repeat count and flags.
        if (const auto accepted = FilterTypedChar(m_kind, static_cast<unsigned>(wParam)))
            return ::DefSubclassProc(m_hWnd, msg, *accepted, lParam);
        return 0;
    case WM_KEYDOWN:
        return AcceptsKeyDown(m_kind, static_cast<unsigned>(wParam)) ? Default() : 0;
    default:
        return CEdit::WindowProc(msg, wParam, lParam);
    }
}
