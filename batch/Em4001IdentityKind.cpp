#include "batch/Em4001IdentityKind.h"

#include "batch/IdArithmetic.h"
#include "common/Conversions.h"
#include "reader/ReaderBufferSlack.h"
#include "reader/ReaderGate.h"

int CEm4001IdentityKind::Read(CReaderGate& reader, unsigned char* buffer) const
{
    return ReadDocumentedBytes<kBufferSize>(buffer, [&](unsigned char* room) { return reader.ReadEM4001(0, room); });
}

int CEm4001IdentityKind::Write(CReaderGate& reader, ChipType chip, unsigned char* identity) const
{
    switch (chip) {
    case ChipType::Em4305:
        return reader.WriteEM4001(0, identity);
    case ChipType::HitagS:
        return reader.HITAG_EM4001(0, identity);
    case ChipType::T55x7:
        return reader.ATA5567_WriteEM4001(0, identity);
    }
    return kReaderEntryMissing;
}

IdentityBytes CEm4001IdentityKind::IdentityInBuffer(const unsigned char* buffer) const
{
    return IdentityBytes(buffer + 1, buffer + 1 + kIdSize);
}

IdentityBytes CEm4001IdentityKind::IdentityFromListEntry(std::string_view entry) const
{
    return HexToBytes(entry);
}

void CEm4001IdentityKind::Increase(IdentityBytes& identity) const
{
    IncreaseFortyBitNumber(std::span<unsigned char, kIdSize>(identity.data(), kIdSize), kEm4001IdMax);
}

std::string CEm4001IdentityKind::CounterLine(BatchRun run, long long counter, std::string_view suffix) const
{
    // The list batch's line has two blanks after the colon and one before the entry.
    if (run == BatchRun::FromFileBatch)
        return "Tag counter:  " + std::to_string(counter) + " " + std::string(suffix);
    // A blank keeps the counter apart from the ID after it: "1" and "0100000001" must
    // not read as the one number 10100000001.
    return "Tag counter: " + std::to_string(counter) + (suffix.empty() ? "" : " ") + std::string(suffix);
}

RecordedIdentity CEm4001IdentityKind::Recorded(const IdentityBytes& identity) const
{
    return {BytesToHexA(identity), {}, {}};
}
