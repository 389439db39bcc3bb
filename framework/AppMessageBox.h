#pragma once
#include <windows.h>

// The one way the program shows a message box. A null caption shows the application
// title (the string AFX_IDS_APP_TITLE).
int AppMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption = nullptr, UINT type = MB_OK);
