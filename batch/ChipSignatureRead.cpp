#include "batch/ChipSignatureRead.h"

#include "reader/ReaderBufferSlack.h"
#include "reader/ReaderGate.h"

#include <algorithm>
#include <array>

namespace {

// Result buffers of the word, block and page reads: byte 0 and the bytes after the data
// are not relied on.
constexpr std::size_t kWordBufferSize = 8;
constexpr std::size_t kWordOffset = 1;
constexpr std::size_t kWordSize = 4;
constexpr std::size_t kBlockBufferSize = 32;

// EM4305: the UID word, which no write changes.
class CEm4305UidRead final : public CChipSignatureRead {
public:
    std::optional<ChipSignature> Read(CReaderGate& reader) const override
    {
        constexpr int kUidWord = 1;
        std::array<unsigned char, kWordBufferSize + kReaderBufferSlack> buffer{};
        if (reader.EM4305Read(0, kUidWord, buffer.data()) != 0)
            return std::nullopt;
        return ChipSignature(buffer.begin() + kWordOffset, buffer.begin() + kWordOffset + kWordSize);
    }
};

// HITAG S: a request answers with the UID page.
class CHitagSUidRead final : public CChipSignatureRead {
public:
    std::optional<ChipSignature> Read(CReaderGate& reader) const override
    {
        std::array<unsigned char, kWordBufferSize + kReaderBufferSlack> buffer{};
        if (reader.HITAG_Request(0, buffer.data()) != 0)
            return std::nullopt;
        return ChipSignature(buffer.begin() + kWordOffset, buffer.begin() + kWordOffset + kWordSize);
    }
};

// T55x7: no serial number among the blocks a read delivers, so the blocks themselves,
// which hold the identity written.
class CT55x7BlockRead final : public CChipSignatureRead {
public:
    std::optional<ChipSignature> Read(CReaderGate& reader) const override
    {
        unsigned char length = 0;
        std::array<unsigned char, kBlockBufferSize + kReaderBufferSlack> buffer{};
        if (reader.T55x7_Read(0, &length, buffer.data()) != 0)
            return std::nullopt;
        // Bytes 1 to length - 1 are the data, at most the rest of the buffer; none is no answer.
        const std::size_t end = std::min<std::size_t>(length, kBlockBufferSize);
        if (end <= 1)
            return std::nullopt;
        return ChipSignature(buffer.begin() + 1, buffer.begin() + end);
    }
};

} // namespace

std::unique_ptr<CChipSignatureRead> MakeChipSignatureRead(ChipType chip)
{
    switch (chip) {
    case ChipType::Em4305:
        return std::make_unique<CEm4305UidRead>();
    case ChipType::HitagS:
        return std::make_unique<CHitagSUidRead>();
    case ChipType::T55x7:
        return std::make_unique<CT55x7BlockRead>();
    }
    return nullptr;
}
