#pragma once
// A batch page's wait for its ledger server: the window keeps answering (every message but the
// timers', so that no tick starts inside the one that waits), the status line shows the wait
// and how long it has lasted, and a press of Write gives the call up.
#include "ledger/LedgerWait.h"

#include <windows.h>

#include <functional>
#include <string>
#include <utility>

class CPageLedgerWait final : public CLedgerWait {
public:
    // statusLine shows the wait; restore shows the series there again once it is over.
    void Attach(HWND statusLine, std::function<void()> restore);
    // True while a ledger call is waited on and the page's messages are handled inside it.
    bool Waiting() const { return m_waiting; }
    // The operator stopped: the call waited on is given up.
    void Stop() { m_stopAsked = true; }
    // Whether the operator stopped during a wait since the last time this was asked.
    bool TakeStop() { return std::exchange(m_stopAsked, false); }

    bool KeepWaiting(std::chrono::milliseconds waited) override;
    void WaitEnded() override;

private:
    HWND m_statusLine = nullptr;
    std::function<void()> m_restore;
    bool m_waiting = false;
    bool m_stopAsked = false;
    std::wstring m_shown; // the wait as the status line shows it; empty while it shows the series
};

// The settings file's [Ledger] Timeout (whole seconds, 1 to 600; 5 otherwise) and wait.
ServerWait LedgerServerWait(CLedgerWait& wait);
