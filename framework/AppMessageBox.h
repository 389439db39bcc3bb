#pragma once
#include <windows.h>

// String resource of the application title, the caption of message boxes that name none.
constexpr UINT kAppTitleStringId = 57344;

// The one way the program shows a message box. A null caption shows the application title.
int AppMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption = nullptr, UINT type = MB_OK);
