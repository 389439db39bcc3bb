#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// Arithmetic on identities stored as 5 bytes, most significant byte first: the
// 40-bit EM4001 ID (byte 0 the customer code, bytes 1-4 the data) and, with a
// smaller largest value, the 38-bit national code of an animal record.

using Em4001Id = std::array<unsigned char, 5>;

// The largest EM4001 ID, FFFFFFFFFF.
constexpr std::uint64_t kEm4001IdMax = 1099511627775;

std::uint64_t FortyBitNumber(std::span<const unsigned char, 5> bytes);
void StoreFortyBitNumber(std::uint64_t number, std::span<unsigned char, 5> bytes);
Em4001Id Em4001IdFromNumber(std::uint64_t number);

// Adds 1; a result above largest starts again at 0.
void IncreaseFortyBitNumber(std::span<unsigned char, 5> bytes, std::uint64_t largest);

// The number typed into a decimal ID field. Its leading decimal digits are read
// (no digits read as 0); a value above largest becomes largest and is flagged, so
// the page can warn while still showing the largest value.
struct DecimalIdValue {
    std::uint64_t value = 0;
    bool tooLarge = false;
};
DecimalIdValue DecimalTextToNumber(std::string_view text, std::uint64_t largest);

// The two decimal displays of an EM4001 ID: bytes 1-4 and bytes 2-4 as unsigned numbers.
std::uint32_t LastFourBytesValue(std::span<const unsigned char, 5> id);
std::uint32_t LastThreeBytesValue(std::span<const unsigned char, 5> id);
