#pragma once
#include "batch/IdentityKind.h"

#include <cstdint>

// The 12-byte ISO 11784/85 animal ID record written into EM4305, HITAG S and T55x7
// chips: national code (bytes 0-4), country code (5-6), data block flag (7), second
// flag (8), user data (9-11), numbers most significant byte first; both flags are
// written as 1. ReadAnimalID fills 15 bytes: byte 0 and bytes 10-11 are only
// compared, bytes 1-9 carry record bytes 0-8 and bytes 12-14 the user data.
class CAnimalIdentityKind final : public CIdentityKind {
public:
    static constexpr std::size_t kRecordSize = 12;
    static constexpr std::size_t kBufferSize = 15;
    static constexpr std::size_t kNationalBytes = 5;
    static constexpr std::size_t kCountryBytes = 2;
    static constexpr std::size_t kUserBytes = 3;
    // Buffer positions of the country code, the data block flag and the user data.
    static constexpr std::size_t kCountryInBuffer = 6;
    static constexpr std::size_t kDataBlockFlag = 8;
    static constexpr std::size_t kUserDataInBuffer = 12;
    // The largest national code (38 bits), country code (10 bits) and user data (24 bits).
    static constexpr std::uint64_t kNationalCodeMax = 274877906943;
    static constexpr std::uint64_t kCountryCodeMax = 1023;
    static constexpr std::uint64_t kUserDataMax = 16777215;

    // The record of the three codes, each most significant byte first, with both flags set.
    static IdentityBytes Record(const std::vector<unsigned char>& national, const std::vector<unsigned char>& country,
                                const std::vector<unsigned char>& user);

    std::size_t ReadBufferSize() const override { return kBufferSize; }
    int Read(CReaderGate& reader, unsigned char* buffer) const override;
    int Write(CReaderGate& reader, ChipType chip, unsigned char* identity) const override;
    IdentityBytes IdentityInBuffer(const unsigned char* buffer) const override;
    // National code of at most 38 bits, country code of at most 10, flags of 0 or 1.
    bool CarriesValidIdentity(const unsigned char* buffer) const override;
    std::size_t ComparedReadBytes(const unsigned char* buffer) const override;
    std::array<unsigned char, 4> Em4305Configuration() const override { return {0x8F, 0x0C, 0x12, 0x00}; }
    int Em4305EncoderRate() const override { return 10; }
    int ReadBackAttempts(BatchRun) const override { return 1; }
    // National code, country code and user data as 10 + 4 + 6 hexadecimal digits.
    std::size_t ListLineLength() const override { return 20; }
    IdentityBytes IdentityFromListEntry(std::string_view entry) const override;
    // Increases the national code alone, from its largest value back to 0.
    void Increase(IdentityBytes& identity) const override;
    std::string CounterLine(BatchRun run, long long counter, std::string_view suffix) const override;
    std::string_view RecordPageName() const override { return "Write AnimalID Format"; }
    // National code, country code and user data as the 20 digits of a list line, and
    // the two codes in decimal.
    RecordedIdentity Recorded(const IdentityBytes& identity) const override;
    // Refused: a national code above 2^38-1 or a country code above 1023, which the record's
    // bits cannot hold. Warned: country code 999 (test tags) and 0.
    IdentityDoubts Doubts(const IdentityBytes& identity) const override;
};
