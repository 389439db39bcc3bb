#include "batch/ChipSignatureRead.h"

#include "reader/ReaderBufferSlack.h"
#include "reader/ReaderGate.h"

#include <array>

namespace {

// Result buffers of the word, block and page reads: byte 0 and the bytes after the data
// are not relied on.
constexpr std::size_t kWordBufferSize = 8;
constexpr std::size_t kWordOffset = 1;
constexpr std::size_t kWordSize = 4;
constexpr std::size_t kBlockBufferSize = 32;

using WordBuffer = std::array<unsigned char, kWordBufferSize + kReaderBufferSlack>;

ChipSignature WordOf(const unsigned char* buffer)
{
    return ChipSignature(buffer + kWordOffset, buffer + kWordOffset + kWordSize);
}

// EM4305: the UID word. The reader hears the chip only at the encoder rate of the coding it
// answers in: a blank factory chip in bi-phase RF/32, a written tag in the coding of its
// identity. The operator's encoder setting becomes known when the tag just written answers
// with the reader as the operator left it; only then may a blank chip be asked at its own
// rate, and the operator's setting is sent back right after.
class CEm4305UidRead final : public CChipSignatureRead {
public:
    explicit CEm4305UidRead(int writtenRate) : m_writtenRate(writtenRate) {}

    std::optional<ChipSignature> Read(CReaderGate& reader) override
    {
        constexpr int kUidWord = 1;
        WordBuffer buffer{};
        if (reader.EM4305Read(0, kUidWord, buffer.data()) != 0)
            return std::nullopt;
        return WordOf(buffer.data());
    }

    void WrittenTagAnswered() override { m_operatorRate = m_writtenRate; }

    bool SetForBlankChips(CReaderGate& reader) override
    {
        if (!m_operatorRate || *m_operatorRate == kBlankChipRate || m_restorePending)
            return false;
        // A refused setting may still have reached the reader: the operator's is sent back anyway.
        m_restorePending = true;
        for (int attempt = 0; attempt < kSettingAttempts; ++attempt) {
            if (reader.SysSetEncoderRate(0, kBlankChipRate) == 0)
                return true;
        }
        RestoreReader(reader);
        return false;
    }

    void RestoreReader(CReaderGate& reader) override
    {
        for (int attempt = 0; attempt < kSettingAttempts && m_restorePending; ++attempt)
            m_restorePending = reader.SysSetEncoderRate(0, *m_operatorRate) != 0;
    }

private:
    static constexpr int kBlankChipRate = 10; // bi-phase RF/32, the factory coding
    static constexpr int kSettingAttempts = 3;

    int m_writtenRate;
    std::optional<int> m_operatorRate;
    bool m_restorePending = false; // the operator's setting is still to be sent back
};

// HITAG S: a request answers with the UID page.
class CHitagSUidRead final : public CChipSignatureRead {
public:
    std::optional<ChipSignature> Read(CReaderGate& reader) override
    {
        WordBuffer buffer{};
        if (reader.HITAG_Request(0, buffer.data()) != 0)
            return std::nullopt;
        return WordOf(buffer.data());
    }
};

// T55x7: a direct access to page 1's block 2, the traceability block that holds the lot,
// wafer and die, then a read of the one block the chip sends. Shorter than a regular read
// of the blocks a tag sends, which besides are the same on every blank chip.
class CT55x7TraceabilityRead final : public CChipSignatureRead {
public:
    std::optional<ChipSignature> Read(CReaderGate& reader) override
    {
        constexpr int kPage1Opcode = 3;
        constexpr int kTraceabilityBlock = 2;
        if (reader.Direct_Access(0, kPage1Opcode, kTraceabilityBlock) != 0)
            return std::nullopt;
        unsigned char length = 0;
        std::array<unsigned char, kBlockBufferSize + kReaderBufferSlack> buffer{};
        // Bytes 1 to length - 1 are the data: exactly one block, or the chip sent something else.
        if (reader.T55x7_Read(0, &length, buffer.data()) != 0 || length != kWordOffset + kWordSize)
            return std::nullopt;
        return WordOf(buffer.data());
    }
};

} // namespace

std::unique_ptr<CChipSignatureRead> MakeChipSignatureRead(ChipType chip, const CIdentityKind& kind)
{
    switch (chip) {
    case ChipType::Em4305:
        return std::make_unique<CEm4305UidRead>(kind.Em4305EncoderRate());
    case ChipType::HitagS:
        return std::make_unique<CHitagSUidRead>();
    case ChipType::T55x7:
        return std::make_unique<CT55x7TraceabilityRead>();
    }
    return nullptr;
}
