#pragma once
#include "framework/Dialog.h"

#include <windows.h>

#include <memory>
#include <span>

// One kind of page the upper pane can show: its type number, the menu command that
// shows it, the label of the current-page field, and how its object is made (null
// while the page is not part of the program: its command then does nothing).
struct PageType {
    int type;
    UINT command;
    const wchar_t* label;
    std::unique_ptr<CDialog> (*create)(HWND parent);
};

template <typename Page>
std::unique_ptr<CDialog> MakePage(HWND parent)
{
    return std::make_unique<Page>(parent);
}
