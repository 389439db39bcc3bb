#pragma once
#include "batch/IdentityKind.h"

#include <memory>
#include <optional>
#include <vector>

class CReaderGate;

// What a chip answers to its own commands that tells it from every other chip: its serial
// number (the EM4305 UID word, the HITAG S UID page, the T55x7 traceability block that
// holds lot, wafer and die), which no write changes.
using ChipSignature = std::vector<unsigned char>;

class CChipSignatureRead {
public:
    virtual ~CChipSignatureRead() = default;
    // One read of the chip on the antenna with the reader as it is set; nothing when it
    // did not answer.
    virtual std::optional<ChipSignature> Read(CReaderGate& reader) = 0;
    // The tag just written and verified answered Read: the reader is set the way tags
    // written in this batch answer.
    virtual void WrittenTagAnswered() {}
    // Sets the reader to hear a blank factory chip where tags written in this batch answer
    // otherwise; true when it did, and then RestoreReader must follow the reads. Makes no
    // reader call where Read already hears blank chips.
    virtual bool SetForBlankChips(CReaderGate&) { return false; }
    // Puts back the reader's setting that SetForBlankChips changed; when the reader refuses,
    // it is sent again on the next call.
    virtual void RestoreReader(CReaderGate&) {}
};

// The read for the chip type of a batch writing identities of kind.
std::unique_ptr<CChipSignatureRead> MakeChipSignatureRead(ChipType chip, const CIdentityKind& kind);
