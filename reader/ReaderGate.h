#pragma once
#include "reader/ReaderEntries.h"

// Status returned for a call whose entry point the library did not provide.
constexpr int kReaderEntryMissing = 0xFE;

// The one way into the reader library. Every call (1) is refused with a failure
// status when its entry point is null and (2) holds one process-wide lock for its
// whole duration, so that no two reader calls ever overlap, whatever thread makes them.
class CReaderGate {
public:
    explicit CReaderGate(const ReaderEntryTable& table) : m_table(table) {}

#define READER_GATE_METHOD(name, params, args) int name params;
    READER_ENTRY_POINTS(READER_GATE_METHOD)
#undef READER_GATE_METHOD

private:
    const ReaderEntryTable& m_table;
};

// The program's shared entry-point table, filled by the library loader.
extern ReaderEntryTable g_readerEntries;

// Replaces the shared table under the lock the gate's calls hold: no call sees it half
// written, and once this returns no call runs an entry of the table replaced.
void SetReaderEntries(const ReaderEntryTable& table);

// The gate over g_readerEntries, through which the program calls the reader.
CReaderGate& Reader();
