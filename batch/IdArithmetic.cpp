#include "batch/IdArithmetic.h"

#include <limits>

std::uint64_t FortyBitNumber(std::span<const unsigned char, 5> bytes)
{
    std::uint64_t number = 0;
    for (const unsigned char byte : bytes)
        number = number << 8 | byte;
    return number;
}

void StoreFortyBitNumber(std::uint64_t number, std::span<unsigned char, 5> bytes)
{
    for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte, number >>= 8)
        *byte = static_cast<unsigned char>(number);
}

Em4001Id Em4001IdFromNumber(std::uint64_t number)
{
    Em4001Id id;
    StoreFortyBitNumber(number, id);
    return id;
}

void IncreaseFortyBitNumber(std::span<unsigned char, 5> bytes, std::uint64_t largest)
{
    const std::uint64_t next = FortyBitNumber(bytes) + 1;
    StoreFortyBitNumber(next > largest ? 0 : next, bytes);
}

DecimalIdValue DecimalTextToNumber(std::string_view text, std::uint64_t largest)
{
    // Saturates instead of overflowing: any value past largest is only "too large".
    constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max() / 10 - 9;
    std::uint64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        number = number >= kSaturated ? kSaturated : number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number > largest)
        return {largest, true};
    return {number, false};
}

std::uint32_t LastFourBytesValue(std::span<const unsigned char, 5> id)
{
    return static_cast<std::uint32_t>(FortyBitNumber(id) & 0xFFFFFFFF);
}

std::uint32_t LastThreeBytesValue(std::span<const unsigned char, 5> id)
{
    return static_cast<std::uint32_t>(FortyBitNumber(id) & 0xFFFFFF);
}
