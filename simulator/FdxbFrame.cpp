#include "simulator/FdxbFrame.h"

#include <array>

namespace sim {

namespace {

constexpr int kHeaderZeros = 10;
constexpr int kHeaderBits = kHeaderZeros + 1;
constexpr int kPayloadBytes = 13; // identification 8, CRC 2, trailer 3

std::array<std::uint8_t, 8> IdentificationBytes(const AnimalId& id)
{
    const std::uint64_t bits = (id.national & kMaxNationalCode) | std::uint64_t{id.country & 0x3FFu} << 38 |
                               std::uint64_t{id.dataBlock} << 48 | std::uint64_t{id.animal} << 63;
    std::array<std::uint8_t, 8> bytes{};
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return bytes;
}

std::optional<FdxbTelegram> DecodeAt(const Bits& stream, std::size_t start)
{
    auto bit = [&](int i) -> bool { return stream[(start + i) % stream.size()]; };
    for (int i = 0; i < kHeaderZeros; ++i)
        if (bit(i))
            return std::nullopt;
    if (!bit(kHeaderZeros))
        return std::nullopt;
    std::array<std::uint8_t, kPayloadBytes> bytes{};
    for (int n = 0; n < kPayloadBytes; ++n) {
        const int first = kHeaderBits + n * 9;
        for (int b = 0; b < 8; ++b)
            bytes[n] |= static_cast<std::uint8_t>(bit(first + b) << b);
        if (!bit(first + 8))
            return std::nullopt;
    }
    const std::uint16_t crc = static_cast<std::uint16_t>(bytes[8] | bytes[9] << 8);
    if (FdxbCrc(bytes.data(), 8) != crc)
        return std::nullopt;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= std::uint64_t{bytes[i]} << (8 * i);
    FdxbTelegram telegram;
    telegram.id.national = bits & kMaxNationalCode;
    telegram.id.country = static_cast<std::uint16_t>(bits >> 38 & 0x3FF);
    telegram.id.dataBlock = bits >> 48 & 1;
    telegram.id.animal = bits >> 63 & 1;
    telegram.id.userData = bytes[10] | bytes[11] << 8 | bytes[12] << 16;
    telegram.crc = crc;
    return telegram;
}

} // namespace

std::uint16_t FdxbCrc(const std::uint8_t* bytes, std::size_t count)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<std::uint16_t>(crc >> 1 ^ 0x8408) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

Bits EncodeFdxb(const AnimalId& id)
{
    const auto identification = IdentificationBytes(id);
    const std::uint16_t crc = FdxbCrc(identification.data(), identification.size());
    std::array<std::uint8_t, kPayloadBytes> bytes{};
    std::copy(identification.begin(), identification.end(), bytes.begin());
    bytes[8] = static_cast<std::uint8_t>(crc);
    bytes[9] = static_cast<std::uint8_t>(crc >> 8);
    for (int i = 0; i < 3; ++i)
        bytes[10 + i] = static_cast<std::uint8_t>(id.userData >> (8 * i));

    Bits bits(kHeaderZeros, false);
    bits.push_back(true);
    for (std::uint8_t byte : bytes) {
        for (int b = 0; b < 8; ++b)
            bits.push_back((byte >> b) & 1);
        bits.push_back(true);
    }
    return bits;
}

std::optional<FdxbTelegram> FindFdxb(const Bits& stream)
{
    if (stream.size() < kFdxbFrameBits)
        return std::nullopt;
    for (std::size_t start = 0; start < stream.size(); ++start)
        if (auto telegram = DecodeAt(stream, start))
            return telegram;
    return std::nullopt;
}

} // namespace sim
