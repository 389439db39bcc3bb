#pragma once
#include "framework/Wnd.h"

// A static text control.
class CStatic : public CWnd {
public:
    // Creates the control as a child of parent and attaches this object to it.
    bool Create(const wchar_t* text, DWORD style, const RECT& rc, HWND parent, UINT id, DWORD exStyle = 0);
};
