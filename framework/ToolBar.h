#pragma once
#include "framework/Wnd.h"

#include <commctrl.h>

// The frame's toolbar (common controls). Buttons come from a toolbar layout
// resource (type 241: version, button width, button height, count, command ids)
// and the bitmap of the same id. A button can be turned into a separator of a
// given width that carries a child window.
class CToolBar : public CWnd {
public:
    bool CreateEx(HWND parent, DWORD toolbarStyle, DWORD style, UINT id);
    bool LoadToolBar(UINT resourceId);
    int CommandToIndex(UINT id) const { return static_cast<int>(SendMessage(TB_COMMANDTOINDEX, id)); }
    int GetCount() const { return static_cast<int>(SendMessage(TB_BUTTONCOUNT)); }
    // Replaces the button at index by one of the given id and style; for a separator, width is its width.
    bool SetButtonInfo(int index, UINT id, BYTE style, int width);
    RECT GetItemRect(int index) const;
    int GetHeight() const;

    static constexpr WORD kToolBarResourceType = 241;
};
