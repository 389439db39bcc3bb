#include "program/KorvelEM4305App.h"

#include "app/MainFrame.h"
#include "program/AboutDlg.h"
#include "program/PageTypes.h"
#include "reader/Connection.h"
#include "reader/ReaderLib.h"
#include "res/resource.h"

#include <commctrl.h>

BOOL CKorvelEM4305App::InitInstance()
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    // Held for start-up only; the port settings page keeps a load of its own.
    CReaderLib readerLib;

    auto* frame = new CMainFrame(ProgramPageTypes());
    // A frame that could not make its window has deleted itself.
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN))
        return FALSE;
    m_pMainWnd = frame;
    frame->ActivateFrame(SW_SHOW);
    frame->SetWindowText(L"Vantreo 300 Ferrolyn DEMO V1.01");
    frame->UpdateWindow();
    frame->ShowPage(kStartPageType);
    return TRUE;
}

bool CKorvelEM4305App::OnCommand(UINT id)
{
    switch (id) {
    case ID_APP_ABOUT: {
        CAboutDlg about;
        about.DoModal(m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr);
        return true;
    }
    case ID_SET_DISCONNECT:
        Disconnect(m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr);
        return true;
    default:
        return CWinApp::OnCommand(id);
    }
}
