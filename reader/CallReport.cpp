#include "reader/CallReport.h"

#include "reader/ReaderGate.h"

void ReportCall(int status, const CallTexts& texts)
{
    if (ShowCallOutcome(status, texts))
        Reader().SysBeep(0);
    RefreshLog();
}
