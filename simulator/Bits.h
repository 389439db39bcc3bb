#pragma once
// Bit streams as tags emit them, and their storage in 32-bit memory words.
#include <array>
#include <cstdint>
#include <vector>

namespace sim {

using Bits = std::vector<bool>;
using Word = std::array<std::uint8_t, 4>;

// The order in which a chip sends the bits of a stored word: T55x7 and HITAG S send
// byte 0 first, most significant bit first; EM4x05 sends the 32-bit value from bit 0,
// and keeps byte 0 as its least significant byte.
enum class BitOrder { MsbFirst, LsbFirst };

Bits WordsToBits(const std::vector<Word>& words, BitOrder order);
std::vector<Word> BitsToWords(const Bits& bits, BitOrder order); // bits.size() a multiple of 32

std::uint32_t BigEndian(const Word& word);
std::uint32_t LittleEndian(const Word& word);
Word BigEndianWord(std::uint32_t value);
Word LittleEndianWord(std::uint32_t value);
// The word in the first four bytes of a caller's buffer, byte for byte.
Word WordAt(const unsigned char* bytes);

} // namespace sim
