#pragma once
#include "framework/Dialog.h"

#include <optional>

// A page of the upper pane: a child dialog that lets the pane's colour show through.
// Nothing is erased or painted on the page itself; the dialog surface, static texts
// and buttons draw with a transparent text background and a hollow brush; every
// other control keeps its defaults unless the page gives an edit field's text
// a background colour of its own.
class CPage : public CDialog {
public:
    // Why the page's window is to go.
    enum class Leaving { ForOtherPage, WindowClosing };
    // Asked before the page's window goes: false keeps the page, and whatever it is doing,
    // where it is.
    virtual bool CanLeave(Leaving) { return true; }

protected:
    CPage(UINT templateId, HWND parent) : CDialog(templateId, parent) {}

    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
    // The colour behind the text of this edit field, or nothing for the default. Only
    // the text's background changes: the field keeps the standard brush.
    virtual std::optional<COLORREF> FieldTextBackground(HWND) const { return std::nullopt; }
};
