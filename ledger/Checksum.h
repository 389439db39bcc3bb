#pragma once
#include <cstdint>
#include <string_view>

// A 64-bit FNV-1a checksum of bytes, continued from an earlier one: computed as a file is
// read, in pieces of any size, and changed by any byte changed.
constexpr std::uint64_t kChecksumStart = 0xCBF29CE484222325ULL;

inline std::uint64_t Checksum(std::uint64_t from, std::string_view bytes)
{
    for (const char c : bytes)
        from = (from ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    return from;
}
