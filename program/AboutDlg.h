#pragma once
#include "framework/Dialog.h"
#include "res/resource.h"

// The About box: the program's name and version; OK closes it.
class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};
