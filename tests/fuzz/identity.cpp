// Identities as read buffers carry them and as the batch counts them on: EM4001 IDs and
// animal records taken from arbitrary read buffers (of exactly the documented size, so
// a read past it is caught), national-code and ID arithmetic, and typed decimal numbers.
#include "FuzzCheck.h"

#include "batch/AnimalIdentityKind.h"
#include "batch/Em4001IdentityKind.h"
#include "batch/IdArithmetic.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

// Feeds one fuzz input to the two identity kinds, to the arithmetic on 40-bit numbers and to the
// parser of typed decimals. The entry point takes sixteen raw bytes, a 64-bit number, a limit and
// the remaining text, then runs independent checks that share no state. The raw bytes serve first
// as an EM4001 read, then as an animal read, then as the parts of a record. Each check works out
// the expected answer separately, so a wrong offset, carry or limit shows as a mismatch.
constexpr std::uint64_t kFortyBits = (std::uint64_t{1} << 40) - 1;

// A heap copy of exactly the documented size.
std::unique_ptr<unsigned char[]> ExactBuffer(const std::vector<unsigned char>& bytes, std::size_t size)
{
    // The caller must hold at least size bytes; the sixteen-byte test in the entry point
    // guarantees that. The copy has no spare room behind it, unlike the vector it comes from.
    auto buffer = std::make_unique<unsigned char[]>(size);
    std::copy_n(bytes.begin(), size, buffer.get());
    return buffer;
}

void CheckEm4001Buffer(const std::vector<unsigned char>& bytes)
{
    const CEm4001IdentityKind kind;
    const auto buffer = ExactBuffer(bytes, kind.ReadBufferSize());
    const IdentityBytes id = kind.IdentityInBuffer(buffer.get());
    FUZZ_CHECK(id.size() == CEm4001IdentityKind::kIdSize);
    // Byte 0 of the buffer is not part of the ID, so the ID starts at index 1.
    FUZZ_CHECK(std::equal(id.begin(), id.end(), buffer.get() + 1));
    FUZZ_CHECK(kind.ComparedReadBytes(buffer.get()) == kind.ReadBufferSize());

    IdentityBytes next = id;
    kind.Increase(next);
    const std::span<const unsigned char, 5> before(id.data(), 5);
    // The mask expresses the wrap: FF FF FF FF FF plus one is 2^40, which becomes 0. The view
    // named before looks at id, which Increase leaves alone because it works on the copy.
    FUZZ_CHECK(FortyBitNumber(std::span<const unsigned char, 5>(next.data(), 5)) == ((FortyBitNumber(before) + 1) & kFortyBits));
    // The first byte is the most significant: for 01 23 45 67 89 the last four bytes give
    // 0x23456789 and the last three 0x456789.
    FUZZ_CHECK(LastFourBytesValue(before) == (FortyBitNumber(before) & 0xFFFFFFFF));
    FUZZ_CHECK(LastThreeBytesValue(before) == (FortyBitNumber(before) & 0xFFFFFF));
}

void CheckAnimalBuffer(const std::vector<unsigned char>& bytes)
{
    const CAnimalIdentityKind kind;
    const auto buffer = ExactBuffer(bytes, kind.ReadBufferSize());
    const IdentityBytes record = kind.IdentityInBuffer(buffer.get());
    FUZZ_CHECK(record.size() == CAnimalIdentityKind::kRecordSize);
    FUZZ_CHECK(std::equal(record.begin(), record.begin() + 9, buffer.get() + 1));
    // The user data does not follow the flags directly in the buffer, though it does in the
    // record, hence the second comparison with its own offset.
    FUZZ_CHECK(std::equal(record.begin() + 9, record.end(), buffer.get() + CAnimalIdentityKind::kUserDataInBuffer));
    const std::size_t compared = kind.ComparedReadBytes(buffer.get());
    // Any nonzero flag counts as a data block, so arbitrary bytes such as 7 must give 15 as well.
    FUZZ_CHECK(compared == (buffer[CAnimalIdentityKind::kDataBlockFlag] != 0 ? 15u : 12u));

    // Only the national code moves, and it never leaves its 38 bits.
    IdentityBytes next = record;
    kind.Increase(next);
    const std::uint64_t national = FortyBitNumber(std::span<const unsigned char, 5>(record.data(), 5));
    const std::uint64_t increased = FortyBitNumber(std::span<const unsigned char, 5>(next.data(), 5));
    FUZZ_CHECK(increased <= CAnimalIdentityKind::kNationalCodeMax);
    // The five bytes can hold up to 40 bits, so a read may already be above the maximum; such a
    // code goes to 0, just as the maximum itself does.
    FUZZ_CHECK(increased == (national < CAnimalIdentityKind::kNationalCodeMax ? national + 1 : 0));
    FUZZ_CHECK(std::equal(record.begin() + 5, record.end(), next.begin() + 5));
}

void CheckRecord(const std::vector<unsigned char>& bytes)
{
    const std::vector<unsigned char> national(bytes.begin(), bytes.begin() + 5);
    const std::vector<unsigned char> country(bytes.begin() + 5, bytes.begin() + 7);
    const std::vector<unsigned char> user(bytes.begin() + 7, bytes.begin() + 10);
    const IdentityBytes record = CAnimalIdentityKind::Record(national, country, user);
    FUZZ_CHECK(record.size() == CAnimalIdentityKind::kRecordSize);
    FUZZ_CHECK(std::equal(national.begin(), national.end(), record.begin()));
    FUZZ_CHECK(std::equal(country.begin(), country.end(), record.begin() + 5));
    // The two flags come from Record itself, not from the input, which is why the user data lands
    // at 9 rather than 7.
    FUZZ_CHECK(record[7] == 1 && record[8] == 1);
    FUZZ_CHECK(std::equal(user.begin(), user.end(), record.begin() + 9));
}

// The leading digits of a typed number, compared as numbers of any length.
void CheckDecimal(const std::string& text, std::uint64_t largest)
{
    const DecimalIdValue value = DecimalTextToNumber(text, largest);
    FUZZ_CHECK(value.value <= largest);
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    std::string number = text.substr(0, digits);
    // Leading zeros would spoil the comparison by length. For "000" or no digits nothing is found,
    // and min turns npos into the whole length, leaving an empty string that stands for zero.
    number.erase(0, std::min(number.find_first_not_of('0'), number.size()));
    const std::string limit = std::to_string(largest);
    // A longer number is larger, and at equal length text order is numeric order. This avoids
    // converting a number that may not fit 64 bits.
    const bool above = number.size() != limit.size() ? number.size() > limit.size() : number > limit;
    FUZZ_CHECK(value.tooLarge == above);
    // stoull runs only when the number is within the limit, so it cannot overflow.
    FUZZ_CHECK(above ? value.value == largest : value.value == (number.empty() ? 0 : std::stoull(number)));
}

void CheckFortyBits(std::uint64_t number)
{
    // The number comes in with all 64 bits; those above the fortieth must be dropped.
    const Em4001Id id = Em4001IdFromNumber(number);
    FUZZ_CHECK(FortyBitNumber(id) == (number & kFortyBits));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::vector<unsigned char> buffer = input.ConsumeBytes<unsigned char>(16);
    const std::uint64_t number = input.ConsumeIntegral<std::uint64_t>();
    // The last limit varies with the input from 0 to 10^18 - 1, so limits of many lengths are
    // tried besides the fixed ones.
    const std::uint64_t limits[] = {kEm4001IdMax, CAnimalIdentityKind::kNationalCodeMax, CAnimalIdentityKind::kCountryCodeMax,
                                    CAnimalIdentityKind::kUserDataMax, number % 1000000000000000000};
    const std::uint64_t largest = limits[input.ConsumeIntegralInRange<std::size_t>(0, 4)];
    const std::string text = input.ConsumeRemainingBytesAsString();
    // ConsumeBytes returns fewer bytes when the input runs short, and the checks below index and
    // copy without testing the length.
    if (buffer.size() < 16)
        return 0;

    CheckEm4001Buffer(buffer);
    CheckAnimalBuffer(buffer);
    CheckRecord(buffer);
    CheckDecimal(text, largest);
    CheckFortyBits(number);
    return 0;
}
