#pragma once
#include "framework/WinApp.h"

// The application: loads the reader library, creates the main frame and shows the
// port settings page. Also answers the commands that belong to no window: About
// and Disconnect.
class CKorvelEM4305App : public CWinApp {
public:
    BOOL InitInstance() override;
    bool OnCommand(UINT id) override;

    static constexpr int kStartPageType = 3;
};
