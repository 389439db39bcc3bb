#include "reader/Connection.h"

#include "common/Feedback.h"
#include "framework/AppMessageBox.h"
#include "reader/ReaderGate.h"

bool g_bConnected = false;

namespace {

// Set only by a successful Connect; kept after Disconnect, like the toolbar's port field.
std::wstring connectedPort;

} // namespace

const std::wstring& ConnectedPort()
{
    return connectedPort;
}

void RememberConnectedPort(const std::wstring& port)
{
    connectedPort = port;
}

bool RefusedWhileDisconnected()
{
    if (g_bConnected)
        return false;
    ShowTip(L"Serial is not open !");
    return true;
}

void Disconnect(HWND owner)
{
    if (!g_bConnected) {
        AppMessageBox(owner, L"Serial is not open!", nullptr, MB_OK);
        return;
    }
    Reader().CloseComPort();
    g_bConnected = false;
}
