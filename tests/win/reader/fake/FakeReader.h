#pragma once
// A scripted stand-in for the reader library, for tests: every entry point answers
// with the status its test set, fills its output buffer with the test's bytes, and
// records the call with its integer arguments and the bytes it was handed.
// Tests reach the script through the extra export FakeReaderScript.
#include "reader/ReaderEntries.h"

#include <cstddef>

// Entry numbers in resolution order.
enum FakeReaderEntry {
#define FAKE_READER_ENUM(name, params, args) kFake_##name,
    READER_ENTRY_POINTS(FAKE_READER_ENUM)
#undef FAKE_READER_ENUM
};

struct FakeReaderCall {
    int entry;
    int ints[4];            // integer arguments in order (the reader number first)
    int intCount;
    unsigned char data[16]; // bytes of the first buffer argument handed in, for the writing entries
    int dataLength;
};

struct FakeReaderState {
    // Status each entry returns (GetCOMDLLVersion: the version).
    int status[kReaderEntryCount];
    // Bytes each entry copies into its first output buffer, and the byte it stores
    // through a length pointer (SysGetModel, T55x7_Read).
    unsigned char output[kReaderEntryCount][64];
    int outputLength[kReaderEntryCount];
    unsigned char lengthByte[kReaderEntryCount];

    static constexpr int kMaxCalls = 512;
    FakeReaderCall calls[kMaxCalls];
    int callCount;
};

// Exported by the fake as "FakeReaderScript".
using FakeReaderScriptFn = FakeReaderState*(READER_CALL*)();
