#pragma once
// The 128-bit ISO 11784/85 FDX-B telegram: a header of ten zeros and a one, then the
// 64-bit identification, its CRC and a 24-bit trailer (user data), sent byte by byte,
// least significant bit first, each byte followed by a control one.
// Identification bits, first sent first: national code (38), country code (10), data
// block flag (1), reserved (14, sent as zeros), animal application flag (1).
#include "simulator/Bits.h"
#include "simulator/SimulatorControl.h"

#include <cstddef>
#include <optional>

namespace sim {

constexpr int kFdxbFrameBits = 128;
constexpr std::uint64_t kMaxNationalCode = (std::uint64_t{1} << 38) - 1;
constexpr std::uint16_t kMaxCountryCode = 1023;
constexpr std::uint32_t kMaxUserData = 0xFFFFFF;

// CRC-CCITT as FDX-B uses it: polynomial 0x1021 worked least significant bit first
// (0x8408), initial value 0, over the bytes in the order sent.
std::uint16_t FdxbCrc(const std::uint8_t* bytes, std::size_t count);

Bits EncodeFdxb(const AnimalId& id);

// The identification of the first valid telegram (control bits and CRC checked) in a
// stream that the tag repeats endlessly, with the CRC it carried.
struct FdxbTelegram {
    AnimalId id;
    std::uint16_t crc = 0;
};
std::optional<FdxbTelegram> FindFdxb(const Bits& stream);

} // namespace sim
