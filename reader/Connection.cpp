#include "reader/Connection.h"

#include "framework/AppMessageBox.h"
#include "reader/ReaderGate.h"

bool g_bConnected = false;

void Disconnect(HWND owner)
{
    if (!g_bConnected) {
        AppMessageBox(owner, L"Serial is not open!", nullptr, MB_OK);
        return;
    }
    Reader().CloseComPort();
    g_bConnected = false;
}
