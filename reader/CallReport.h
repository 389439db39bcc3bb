#pragma once
#include "common/Feedback.h"

// How a page reports a reader command: its outcome in the tip and row 0 of the log, a
// beep from the reader when it succeeded, then the log repainted.
void ReportCall(int status, const CallTexts& texts);
