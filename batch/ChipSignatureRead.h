#pragma once
#include "batch/IdentityKind.h"

#include <memory>
#include <optional>
#include <vector>

class CReaderGate;

// What a chip answers to its own commands that tells it from another chip of its type:
// its serial number where it has one (the EM4305 UID word, the HITAG S UID page),
// otherwise the blocks it sends (T55x7), which hold the identity written into it.
using ChipSignature = std::vector<unsigned char>;

class CChipSignatureRead {
public:
    virtual ~CChipSignatureRead() = default;
    // One read of the chip on the antenna; nothing when it did not answer.
    virtual std::optional<ChipSignature> Read(CReaderGate& reader) const = 0;
};

// The read for the chip type of a batch.
std::unique_ptr<CChipSignatureRead> MakeChipSignatureRead(ChipType chip);
