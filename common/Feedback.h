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

// How a page words one reader call in the tip and the log.
struct CallTexts {
    std::wstring name;        // the log row's name
    std::wstring successTip;
    std::wstring successText; // the log row's text on success; on failure it gives the error code
    std::wstring failureTip;
};
// A reader call's outcome: on success the success tip and a blue row, otherwise the
// failure tip and a red row with the error code. True on success; nothing is repainted.
bool ShowCallOutcome(int status, const CallTexts& texts, int row = 0);
