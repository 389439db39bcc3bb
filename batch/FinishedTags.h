#pragma once
#include "batch/ChipSignatureRead.h"
#include "batch/IdentityKind.h"

#include <optional>
#include <string>

// What the ledger knows of the tags finished before, in any run and at any station: the batch
// engine asks before it writes a tag, so that a finished tag is never written again. It answers
// from memory, without a reader call.
class CFinishedTags {
public:
    virtual ~CFinishedTags() = default;
    // The identity as recorded, when a tag carrying identity is finished and must be left alone.
    // A tag carrying the identity due, whose read-back failed, may still verify: it is not.
    virtual std::optional<std::string> Carrying(const IdentityBytes& identity, const IdentityBytes& due) const = 0;
    // The identity counted on the chip with this serial, if one was.
    virtual std::optional<std::string> Chip(const ChipSignature& serial) const = 0;
    // Whether the tag counted last with this reader, which may still lie on the antenna, went on
    // record without its chip's serial: then only its identity tells it.
    virtual bool LastCountedWithoutChip() const = 0;
};
