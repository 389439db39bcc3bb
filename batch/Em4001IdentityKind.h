#pragma once
#include "batch/IdentityKind.h"

// The 5-byte EM4001 ID written into EM4305, HITAG S and T55x7 chips. ReadEM4001
// fills 6 bytes: byte 0 is only compared, bytes 1-5 carry the ID.
class CEm4001IdentityKind final : public CIdentityKind {
public:
    static constexpr std::size_t kIdSize = 5;
    static constexpr std::size_t kBufferSize = 6;

    std::size_t ReadBufferSize() const override { return kBufferSize; }
    int Read(CReaderGate& reader, unsigned char* buffer) const override;
    int Write(CReaderGate& reader, ChipType chip, unsigned char* identity) const override;
    IdentityBytes IdentityInBuffer(const unsigned char* buffer) const override;
    // Every 40-bit value is an EM4001 ID.
    bool CarriesValidIdentity(const unsigned char*) const override { return true; }
    std::size_t ComparedReadBytes(const unsigned char*) const override { return kBufferSize; }
    std::array<unsigned char, 4> Em4305Configuration() const override { return {0x5F, 0x80, 0x11, 0x00}; }
    int Em4305EncoderRate() const override { return 5; }
    int ReadBackAttempts(BatchRun run) const override { return run == BatchRun::ContinuousBatch ? 2 : 1; }
    std::size_t ListLineLength() const override { return 2 * kIdSize; }
    IdentityBytes IdentityFromListEntry(std::string_view entry) const override;
    void Increase(IdentityBytes& identity) const override;
    std::string CounterLine(BatchRun run, long long counter, std::string_view suffix) const override;
    std::string_view RecordPageName() const override { return "Write EM4001 Format"; }
    // The ten digits of the ID.
    RecordedIdentity Recorded(const IdentityBytes& identity) const override;
    // Every ten digits fit the chip.
    IdentityDoubts Doubts(const IdentityBytes&) const override { return {}; }
};
