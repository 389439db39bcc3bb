#include "reader/Connection.h"

#include "common/Feedback.h"
#include "framework/AppMessageBox.h"
#include "reader/ReaderGate.h"

namespace {

bool connected = false;
std::wstring connectedPort;

} // namespace

bool IsConnected()
{
    return connected;
}

const std::wstring& ConnectedPort()
{
    return connectedPort;
}

void MarkConnected(const std::wstring& port)
{
    connected = true;
    connectedPort = port;
}

void MarkDisconnected()
{
    connected = false;
}

bool RefusedWhileDisconnected()
{
    if (connected)
        return false;
    ShowTip(L"Serial is not open !");
    return true;
}

void Disconnect(HWND owner)
{
    if (!connected) {
        AppMessageBox(owner, L"Serial is not open!", nullptr, MB_OK);
        return;
    }
    Reader().CloseComPort();
    MarkDisconnected();
}
