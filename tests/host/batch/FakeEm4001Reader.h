#pragma once
#include "reader/ReaderEntries.h"

#include <array>
#include <string>
#include <vector>

// A scripted reader with at most one EM4001-answering tag on its antenna, for
// exercising the batch engine call by call. It records every call as a line:
// "ReadEM4001", "ATA5567_WriteEM4001 0123456789", "EM4305Write 4 5F801100", ...
struct FakeEm4001Reader {
    bool tagPresent = false;
    bool tagWritable = true;
    std::array<unsigned char, 5> tagId{};
    unsigned char tagByte0 = 0x00;
    int failingReads = 0;      // the next this many reads fail
    int writesTakeEffect = -1; // when >= 0, only this many more writes change the tag
    std::vector<std::string> calls;

    void LayTag(std::array<unsigned char, 5> id, bool writable = true)
    {
        tagPresent = true;
        tagId = id;
        tagWritable = writable;
    }
    int Count(const std::string& call) const;

    // A table whose entries act on the one current fake reader.
    static ReaderEntryTable Table(FakeEm4001Reader& reader);
};
