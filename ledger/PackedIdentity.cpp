/*
 * Halves the space of hexadecimal identities by packing two digits into a byte, behind a marker
 * byte that tells the way back. Packing ignores case, so "ab" and "AB" give equal keys; identities
 * kept raw still differ by case.
 */
#include "ledger/PackedIdentity.h"

#include <algorithm>

namespace {

constexpr char kPacked = 1;
constexpr char kRaw = 0;
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string PackedIdentity(std::string_view identity)
{
    // An empty identity passes as packable and becomes the marker alone, which unpacks to empty
    // again.
    const bool packable = identity.size() % 2 == 0 &&
                          std::all_of(identity.begin(), identity.end(), [](char c) { return HexValue(c) >= 0; });
    if (!packable)
        return kRaw + std::string(identity);
    std::string packed(1, kPacked);
    for (std::size_t i = 0; i < identity.size(); i += 2)
        packed += static_cast<char>(HexValue(identity[i]) << 4 | HexValue(identity[i + 1]));
    return packed;
}

std::string UnpackedIdentity(std::string_view packed)
{
    if (packed.empty() || packed[0] == kRaw)
        return std::string(packed.substr(packed.empty() ? 0 : 1));
    std::string identity;
    for (std::size_t i = 1; i < packed.size(); ++i) {
        // Unsigned, because a negative char would give a negative index.
        const auto byte = static_cast<unsigned char>(packed[i]);
        identity += kHexDigits[byte >> 4];
        identity += kHexDigits[byte & 0xF];
    }
    return identity;
}
