#pragma once
#include "common/KeyRules.h"
#include "framework/Edit.h"

// An edit field that lets only its kind's characters and key-downs reach the
// edit control; everything else it discards unseen.
class CKeyFilterEdit : public CEdit {
protected:
    explicit CKeyFilterEdit(EditFieldKind kind) : m_kind(kind) {}

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    EditFieldKind m_kind;
};
