#include "framework/ToolBar.h"

#include <commctrl.h>

#include <vector>

bool CToolBar::CreateEx(HWND parent, DWORD toolbarStyle, DWORD style, UINT id)
{
    const HWND hWnd = ::CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", style | toolbarStyle, 0, 0, 0, 0, parent,
                                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    if (hWnd == nullptr || !SubclassWindow(hWnd))
        return false;
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    return true;
}

bool CToolBar::LoadToolBar(UINT resourceId)
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    const HRSRC found = ::FindResourceW(instance, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(kToolBarResourceType));
    const HGLOBAL loaded = found != nullptr ? ::LoadResource(instance, found) : nullptr;
    const auto* data = loaded != nullptr ? static_cast<const WORD*>(::LockResource(loaded)) : nullptr;
    const DWORD words = found != nullptr ? ::SizeofResource(instance, found) / sizeof(WORD) : 0;
    if (data == nullptr || words < 4 || data[0] != 1 || words < 4u + data[3])
        return false;
    const int width = data[1];
    const int height = data[2];
    const int count = data[3];

    SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(width, height));
    SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(width + 7, height + 7));
    TBADDBITMAP bitmap{instance, resourceId};
    if (SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&bitmap)) < 0)
        return false;
    std::vector<TBBUTTON> buttons;
    int image = 0;
    for (int i = 0; i < count; ++i) {
        const WORD command = data[4 + i];
        TBBUTTON button{};
        button.idCommand = command;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = command == 0 ? BTNS_SEP : BTNS_BUTTON;
        button.iBitmap = command == 0 ? 0 : image++;
        buttons.push_back(button);
    }
    if (!SendMessage(TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data())))
        return false;
    SendMessage(TB_AUTOSIZE);
    return true;
}

bool CToolBar::SetButtonInfo(int index, UINT id, BYTE style, int width)
{
    TBBUTTON old{};
    if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&old)))
        return false;
    TBBUTTON button{};
    button.idCommand = static_cast<int>(id);
    button.fsStyle = style;
    button.fsState = old.fsState;
    button.iBitmap = (style & BTNS_SEP) != 0 ? width : old.iBitmap;
    SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(index));
    return SendMessage(TB_INSERTBUTTONW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button)) != FALSE;
}

RECT CToolBar::GetItemRect(int index) const
{
    RECT rc{};
    SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rc));
    return rc;
}

int CToolBar::GetHeight() const
{
    const RECT rc = GetWindowRect();
    return rc.bottom - rc.top;
}
