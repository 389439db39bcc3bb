#pragma once
#include <windows.h>

#include <string>

// True while the program considers a reader connected: set only by a successful
// Connect of the port settings page, cleared by a failed Connect and by Disconnect.
extern bool g_bConnected;

// The port of the last successful Connect ("COM3"), empty before the first; the
// production record names it, so that the records of several stations can be merged.
const std::wstring& ConnectedPort();
void RememberConnectedPort(const std::wstring& port);

// The pages' refusal of a reader operation while no reader is connected: the tip
// "Serial is not open !". True when the operation must not go on.
bool RefusedWhileDisconnected();

// Closes the port and clears the flag; while disconnected, says so in a message box.
void Disconnect(HWND owner);
