#pragma once
#include <windows.h>

// The program's colours (0x00BBGGRR).

// The background of the upper pane, shown through the pages, and of the fields
// that show values rather than take them.
constexpr COLORREF kBackgroundColour = 0xD8E9EC;
// Results in the log: the last step succeeded, or failed.
constexpr COLORREF kResultSuccess = 0xFF0000;
constexpr COLORREF kResultFailure = 0x0000FF;
