#pragma once
#include <windows.h>

#include <string>

// Whether the program considers a reader connected, and through which port. Each
// change of that state is written here, by one function: MarkConnected for a
// successful Connect of the port settings page, MarkDisconnected for a failed
// Connect and for Disconnect.
bool IsConnected();

// The port of the last successful Connect ("COM3"), empty before the first and kept
// after Disconnect, like the toolbar's port field; the production record names it,
// so that the records of several stations can be merged.
const std::wstring& ConnectedPort();

void MarkConnected(const std::wstring& port);
void MarkDisconnected();

// The pages' refusal of a reader operation while no reader is connected: the tip
// "Serial is not open !". True when the operation must not go on.
bool RefusedWhileDisconnected();

// Closes the port and ends the connection; while disconnected, says so in a message box.
void Disconnect(HWND owner);
