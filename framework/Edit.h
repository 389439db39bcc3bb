#pragma once
#include "framework/Wnd.h"

// An edit control, usually a dialog's, taken over with SubclassDlgItem.
// Derived fields filter keys by overriding WindowProc and calling Default()
// for the messages the control itself should see.
class CEdit : public CWnd {
public:
    CEdit() = default;

    void SetLimitText(UINT chars) { SendMessage(EM_LIMITTEXT, chars); }
    UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
    void SetSel(int start, int end) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
    void SetReadOnly(bool readOnly = true) { SendMessage(EM_SETREADONLY, readOnly); }
};
