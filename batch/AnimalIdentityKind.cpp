#include "batch/AnimalIdentityKind.h"

#include "batch/IdArithmetic.h"
#include "common/Conversions.h"
#include "reader/ReaderBufferSlack.h"
#include "reader/ReaderGate.h"

#include <algorithm>

namespace {

constexpr unsigned char kFlagSet = 1;
// Record bytes 0-8 (codes and flags) lie in buffer bytes 1-9.
constexpr std::size_t kCodesAndFlags = 9;

} // namespace

IdentityBytes CAnimalIdentityKind::Record(const std::vector<unsigned char>& national,
                                          const std::vector<unsigned char>& country,
                                          const std::vector<unsigned char>& user)
{
    IdentityBytes record;
    record.reserve(kRecordSize);
    record.insert(record.end(), national.begin(), national.end());
    record.insert(record.end(), country.begin(), country.end());
    record.push_back(kFlagSet);
    record.push_back(kFlagSet);
    record.insert(record.end(), user.begin(), user.end());
    record.resize(kRecordSize);
    return record;
}

int CAnimalIdentityKind::Read(CReaderGate& reader, unsigned char* buffer) const
{
    return ReadDocumentedBytes<kBufferSize>(buffer, [&](unsigned char* room) { return reader.ReadAnimalID(0, room); });
}

int CAnimalIdentityKind::Write(CReaderGate& reader, ChipType chip, unsigned char* identity) const
{
    switch (chip) {
    case ChipType::Em4305:
        return reader.WriteAnimalID(0, identity);
    case ChipType::HitagS:
        return reader.HITAG_AnimalTag(0, identity);
    case ChipType::T55x7:
        return reader.ATA5567_WriteAnimalID(0, identity);
    }
    return kReaderEntryMissing;
}

// Both flag bytes belong to the identity, so a tag verifies only when they read 1.
IdentityBytes CAnimalIdentityKind::IdentityInBuffer(const unsigned char* buffer) const
{
    IdentityBytes record(kRecordSize);
    std::copy_n(buffer + 1, kCodesAndFlags, record.begin());
    std::copy_n(buffer + kUserDataInBuffer, kUserBytes, record.begin() + kCodesAndFlags);
    return record;
}

// An ISO 11784/85 tag cannot carry more: a library answering otherwise has garbled the read.
bool CAnimalIdentityKind::CarriesValidIdentity(const unsigned char* buffer) const
{
    const std::uint64_t national = FortyBitNumber(std::span<const unsigned char, kNationalBytes>(buffer + 1, kNationalBytes));
    const unsigned country = buffer[kCountryInBuffer] << 8 | buffer[kCountryInBuffer + 1];
    return national <= kNationalCodeMax && country <= kCountryCodeMax && buffer[kDataBlockFlag] <= kFlagSet &&
           buffer[kDataBlockFlag + 1] <= kFlagSet;
}

// A tag without user data leaves bytes 12-14 undefined; they do not tell tags apart.
std::size_t CAnimalIdentityKind::ComparedReadBytes(const unsigned char* buffer) const
{
    return buffer[kDataBlockFlag] != 0 ? kBufferSize : kUserDataInBuffer;
}

IdentityBytes CAnimalIdentityKind::IdentityFromListEntry(std::string_view entry) const
{
    std::vector<unsigned char> bytes = HexToBytes(entry);
    bytes.resize(kNationalBytes + kCountryBytes + kUserBytes);
    const auto country = bytes.begin() + kNationalBytes;
    const auto user = country + kCountryBytes;
    return Record({bytes.begin(), country}, {country, user}, {user, bytes.end()});
}

void CAnimalIdentityKind::Increase(IdentityBytes& identity) const
{
    IncreaseFortyBitNumber(std::span<unsigned char, kNationalBytes>(identity.data(), kNationalBytes), kNationalCodeMax);
}

std::string CAnimalIdentityKind::CounterLine(BatchRun, long long counter, std::string_view suffix) const
{
    // A blank keeps the counter apart from the record after it, so the two never read as one number.
    return "Tag Counter: " + std::to_string(counter) + (suffix.empty() ? "" : " ") + std::string(suffix);
}

namespace {

std::uint64_t CountryCode(const IdentityBytes& identity)
{
    return std::uint64_t{identity[CAnimalIdentityKind::kNationalBytes]} << 8 | identity[CAnimalIdentityKind::kNationalBytes + 1];
}

std::uint64_t NationalCode(const IdentityBytes& identity)
{
    return FortyBitNumber(std::span<const unsigned char, CAnimalIdentityKind::kNationalBytes>(identity.data(),
                                                                                           CAnimalIdentityKind::kNationalBytes));
}

} // namespace

IdentityDoubts CAnimalIdentityKind::Doubts(const IdentityBytes& identity) const
{
    IdentityDoubts doubts;
    const std::uint64_t national = NationalCode(identity);
    const std::uint64_t country = CountryCode(identity);
    if (national > kNationalCodeMax)
        doubts.refusals.push_back("国内代码 " + std::to_string(national) + " 大于 274877906943，标签无法携带/National code " +
                                  std::to_string(national) + " is above 274877906943: no tag can carry it.");
    if (country > kCountryCodeMax)
        doubts.refusals.push_back("国家代码 " + std::to_string(country) + " 大于 1023，标签无法携带/Country code " +
                                  std::to_string(country) + " is above 1023: no tag can carry it.");
    if (country == 999)
        doubts.warnings.push_back("国家代码 999 是测试标签的代号/Country code 999 marks test tags.");
    if (country == 0)
        doubts.warnings.push_back("国家代码为 0/The country code is 0.");
    return doubts;
}

RecordedIdentity CAnimalIdentityKind::Recorded(const IdentityBytes& identity) const
{
    const auto country = identity.begin() + kNationalBytes;
    const auto user = identity.begin() + kCodesAndFlags;
    IdentityBytes codes(identity.begin(), country + kCountryBytes);
    codes.insert(codes.end(), user, user + kUserBytes);
    return {BytesToHexA(codes), std::to_string(CountryCode(identity)), std::to_string(NationalCode(identity))};
}
