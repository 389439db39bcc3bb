#pragma once
#include <algorithm>
#include <array>
#include <cstddef>

// Room the program leaves behind every buffer the reader library fills. Buffer sizes are
// known only from the library's documentation; a library that writes some bytes more than
// it says must not reach the caller's other data.
constexpr std::size_t kReaderBufferSlack = 64;

// Lets read fill a buffer of the documented size plus the slack, then copies only the
// documented bytes into buffer.
template <std::size_t Documented, typename Read>
int ReadDocumentedBytes(unsigned char* buffer, Read read)
{
    std::array<unsigned char, Documented + kReaderBufferSlack> room{};
    const int status = read(room.data());
    std::copy_n(room.begin(), Documented, buffer);
    return status;
}
