#include "framework/Static.h"

bool CStatic::Create(const wchar_t* text, DWORD style, const RECT& rc, HWND parent, UINT id, DWORD exStyle)
{
    const HWND hWnd = ::CreateWindowExW(exStyle, L"STATIC", text, style, rc.left, rc.top, rc.right - rc.left,
                                        rc.bottom - rc.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                        ::GetModuleHandleW(nullptr), nullptr);
    return hWnd != nullptr && SubclassWindow(hWnd);
}
