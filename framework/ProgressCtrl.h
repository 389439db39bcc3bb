#pragma once
#include "framework/Window.h"

#include <commctrl.h>

// A progress bar control, usually a dialog's, held by its handle.
class CProgressCtrl : public CWindow {
public:
    using CWindow::CWindow;

    void SetRange(WORD lower, WORD upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
};
