#pragma once
#include "common/Colours.h"

#include <windows.h>

#include <string>

// The feedback every page gives: the tip, port and baud fields and the result log
// of the main window. The window that shows them registers itself when it is
// created and withdraws when it is destroyed; the pages only call the functions
// below, which do nothing while no window is registered. All on the
// user-interface thread.
class IFeedback {
public:
    virtual void ShowTip(const std::wstring& text) = 0;
    virtual void ReportResult(int row, COLORREF colour, const std::wstring& name, const std::wstring& text) = 0;
    virtual void RefreshLog() = 0;
    virtual void ShowPort(const std::wstring& text) = 0;
    virtual void ShowBaud(const std::wstring& text) = 0;

protected:
    ~IFeedback() = default;
};

void RegisterFeedback(IFeedback& feedback);
// Withdraws feedback if it is the one registered.
void WithdrawFeedback(const IFeedback& feedback);

// Row (0 to 4) of the log takes the name and text; the log's colour becomes colour.
// Nothing is repainted until RefreshLog.
void ReportResult(int row, COLORREF colour, const std::wstring& name, const std::wstring& text);
void ShowTip(const std::wstring& text);
// Erases and repaints the log from what was reported.
void RefreshLog();
void ShowPort(const std::wstring& text);
void ShowBaud(const std::wstring& text);
