#pragma once
// The 64-bit EM4100 frame that EM4001 tags emit: 9 header ones, ten rows of four data
// bits each followed by its even parity bit, four even column parity bits, a stop zero.
// The 40 data bits are the 5 ID bytes in order, each byte's high nibble first.
#include "simulator/Bits.h"

#include <array>
#include <optional>

namespace sim {

using Em4001Id = std::array<std::uint8_t, 5>;

constexpr int kEm4100FrameBits = 64;

Bits EncodeEm4100(const Em4001Id& id);

// The ID of the first valid frame found in a stream that the tag repeats endlessly.
std::optional<Em4001Id> FindEm4100(const Bits& stream);

} // namespace sim
