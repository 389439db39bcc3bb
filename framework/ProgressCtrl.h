#pragma once
#include "framework/Wnd.h"

#include <commctrl.h>

// A progress bar control, usually a dialog's (attach with SubclassDlgItem).
class CProgressCtrl : public CWnd {
public:
    void SetRange(WORD lower, WORD upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
};
