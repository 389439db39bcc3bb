#pragma once
#include <windows.h>

// True while the program considers a reader connected: set only by a successful
// Connect of the port settings page, cleared by a failed Connect and by Disconnect.
extern bool g_bConnected;

// Closes the port and clears the flag; while disconnected, says so in a message box.
void Disconnect(HWND owner);
