#include "simulator/Em4100Frame.h"

namespace sim {

namespace {

constexpr int kHeaderOnes = 9;
constexpr int kRows = 10;

std::optional<Em4001Id> DecodeAt(const Bits& stream, std::size_t start)
{
    auto bit = [&](int i) -> int { return stream[(start + i) % stream.size()]; };
    for (int i = 0; i < kHeaderOnes; ++i)
        if (!bit(i))
            return std::nullopt;
    Em4001Id id{};
    std::array<int, 4> column{};
    for (int row = 0; row < kRows; ++row) {
        int nibble = 0;
        int parity = 0;
        for (int b = 0; b < 4; ++b) {
            const int value = bit(kHeaderOnes + row * 5 + b);
            nibble = nibble << 1 | value;
            parity ^= value;
            column[b] ^= value;
        }
        if (parity != bit(kHeaderOnes + row * 5 + 4))
            return std::nullopt;
        id[row / 2] |= static_cast<std::uint8_t>(row % 2 == 0 ? nibble << 4 : nibble);
    }
    for (int b = 0; b < 4; ++b)
        if (column[b] != bit(kHeaderOnes + kRows * 5 + b))
            return std::nullopt;
    if (bit(kEm4100FrameBits - 1))
        return std::nullopt;
    return id;
}

} // namespace

Bits EncodeEm4100(const Em4001Id& id)
{
    Bits bits(kHeaderOnes, true);
    std::array<bool, 4> column{};
    for (int row = 0; row < kRows; ++row) {
        const int nibble = row % 2 == 0 ? id[row / 2] >> 4 : id[row / 2] & 0xF;
        bool parity = false;
        for (int b = 0; b < 4; ++b) {
            const bool value = (nibble >> (3 - b)) & 1;
            bits.push_back(value);
            parity ^= value;
            column[b] ^= value;
        }
        bits.push_back(parity);
    }
    bits.insert(bits.end(), column.begin(), column.end());
    bits.push_back(false);
    return bits;
}

std::optional<Em4001Id> FindEm4100(const Bits& stream)
{
    if (stream.size() < kEm4100FrameBits)
        return std::nullopt;
    for (std::size_t start = 0; start < stream.size(); ++start)
        if (auto id = DecodeAt(stream, start))
            return id;
    return std::nullopt;
}

} // namespace sim
