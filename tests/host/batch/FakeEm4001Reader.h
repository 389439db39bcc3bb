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
    // The chip's own reads (EM4305Read, HITAG_Request, Direct_Access then T55x7_Read), for a
    // table made with them: each answers the chip's serial number while a tag lies there.
    std::array<unsigned char, 4> tagSerial{};
    int failingChipReads = 0;  // the next this many chip reads fail
    int tagEncoderRate = 0;    // EM4305Read answers only at this encoder rate; 0: at any
    int encoderRate = 5;       // the reader's, as SysSetEncoderRate left it
    int refusedRate = 0;       // SysSetEncoderRate to this rate is refused,
    int refusedSettings = 0;   // the next this many times
    std::vector<std::string> calls;

    void LayTag(std::array<unsigned char, 5> id, bool writable = true, std::array<unsigned char, 4> serial = {})
    {
        tagPresent = true;
        tagId = id;
        tagWritable = writable;
        tagSerial = serial;
    }
    int Count(const std::string& call) const;

    // A table whose entries act on the one current fake reader; without chipReads the
    // chip's own reads are missing entries.
    static ReaderEntryTable Table(FakeEm4001Reader& reader, bool chipReads = false);
};
