#pragma once
#include <windows.h>

#include <string>

// The feedback every page gives: the toolbar's tip, port and baud fields, and the
// result log of the lower pane. All on the user-interface thread; they do nothing
// while the main frame does not exist.

// Result colours (0x00BBGGRR).
constexpr COLORREF kResultSuccess = 0xFF0000;
constexpr COLORREF kResultFailure = 0x0000FF;
// The program's background, painted by the upper pane and shown through the pages.
constexpr COLORREF kBackgroundColour = 0xD8E9EC;

// Row (0 to 4) of the log takes the name and text; the log's colour becomes colour.
// Nothing is repainted until RefreshLog.
void ReportResult(int row, COLORREF colour, const std::wstring& name, const std::wstring& text);
void ShowTip(const std::wstring& text);
// Erases and repaints the log pane from the document.
void RefreshLog();
void ShowPort(const std::wstring& text);
void ShowBaud(const std::wstring& text);
