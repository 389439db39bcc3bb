#pragma once
#include <windows.h>

// One load of the reader library KorvelRD.Dll from the program's folder. Its
// construction resolves the 33 entry points into the shared table and reports a
// missing library or entry point with "load KorvelRD.dll fial!"; its destruction
// releases the load.
class CReaderLib {
public:
    CReaderLib();
    CReaderLib(const CReaderLib&) = delete;
    CReaderLib& operator=(const CReaderLib&) = delete;
    virtual ~CReaderLib();

    HMODULE m_hModule = nullptr;
};
