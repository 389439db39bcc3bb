#include "simulator/Bits.h"

namespace sim {

namespace {

int BitInByte(std::size_t index, BitOrder order)
{
    const int position = static_cast<int>(index % 8);
    return order == BitOrder::MsbFirst ? 7 - position : position;
}

} // namespace

Bits WordsToBits(const std::vector<Word>& words, BitOrder order)
{
    Bits bits;
    bits.reserve(words.size() * 32);
    for (const Word& word : words)
        for (std::size_t i = 0; i < 32; ++i)
            bits.push_back((word[i / 8] >> BitInByte(i, order)) & 1);
    return bits;
}

std::vector<Word> BitsToWords(const Bits& bits, BitOrder order)
{
    std::vector<Word> words(bits.size() / 32, Word{});
    for (std::size_t i = 0; i < words.size() * 32; ++i)
        if (bits[i])
            words[i / 32][(i % 32) / 8] |= static_cast<std::uint8_t>(1 << BitInByte(i, order));
    return words;
}

std::uint32_t BigEndian(const Word& word)
{
    return std::uint32_t{word[0]} << 24 | std::uint32_t{word[1]} << 16 | std::uint32_t{word[2]} << 8 | word[3];
}

std::uint32_t LittleEndian(const Word& word)
{
    return std::uint32_t{word[3]} << 24 | std::uint32_t{word[2]} << 16 | std::uint32_t{word[1]} << 8 | word[0];
}

Word BigEndianWord(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Word LittleEndianWord(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

Word WordAt(const unsigned char* bytes)
{
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

} // namespace sim
