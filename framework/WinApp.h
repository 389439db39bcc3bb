#pragma once
#include <windows.h>

class CWnd;

// The application object: start-up in InitInstance, then the message loop. The
// loop offers every message to the main window first (accelerators, dialog
// navigation of the current page) and lets it update its indicators when the queue
// has emptied, except after mouse moves, paints and timers.
// One object at a time; AfxGetApp finds it.
class CWinApp {
public:
    CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return m_nExitCode; }
    // Commands the main frame did not handle: true when handled. The base ends the
    // program on the standard exit command.
    virtual bool OnCommand(UINT id);
    int Run();

    CWnd* m_pMainWnd = nullptr;

    // The exit code when the message loop itself failed (GetMessage gave -1).
    static constexpr int kLoopFailedExitCode = -1;

private:
    int m_nExitCode = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// Runs the application object: InitInstance, then the loop, then ExitInstance.
int AfxWinMain();
