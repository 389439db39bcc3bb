#include "common/Feedback.h"

#include "common/Conversions.h"

namespace {

IFeedback* g_pFeedback = nullptr;

} // namespace

void RegisterFeedback(IFeedback& feedback)
{
    g_pFeedback = &feedback;
}

void WithdrawFeedback(const IFeedback& feedback)
{
    if (g_pFeedback == &feedback)
        g_pFeedback = nullptr;
}

void ReportResult(int row, COLORREF colour, const std::wstring& name, const std::wstring& text)
{
    if (g_pFeedback != nullptr)
        g_pFeedback->ReportResult(row, colour, name, text);
}

void ShowTip(const std::wstring& text)
{
    if (g_pFeedback != nullptr)
        g_pFeedback->ShowTip(text);
}

void RefreshLog()
{
    if (g_pFeedback != nullptr)
        g_pFeedback->RefreshLog();
}

void ShowPort(const std::wstring& text)
{
    if (g_pFeedback != nullptr)
        g_pFeedback->ShowPort(text);
}

void ShowBaud(const std::wstring& text)
{
    if (g_pFeedback != nullptr)
        g_pFeedback->ShowBaud(text);
}

bool ShowCallOutcome(int status, const CallTexts& texts, int row)
{
    if (status == 0) {
        ShowTip(texts.successTip);
        ReportResult(row, kResultSuccess, texts.name, texts.successText);
        return true;
    }
    ShowTip(texts.failureTip);
    ReportResult(row, kResultFailure, texts.name, FormatErrorCodeW(status));
    return false;
}
