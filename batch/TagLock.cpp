#include "batch/TagLock.h"

#include "reader/ReaderBufferSlack.h"
#include "reader/ReaderGate.h"

#include <cstdio>
#include <vector>

namespace {

using Word = std::array<unsigned char, 4>;

// A status for a step whose answer made no sense (a read of another length than asked).
constexpr int kUnexpectedAnswer = 0x03;

// ---- T55x7 ----

constexpr int kPage0Opcode = 2;
constexpr int kConfigBlock = 0;
constexpr int kPasswordBlock = 7;
constexpr std::uint32_t kPasswordMode = 1u << 4;
constexpr int kMaxBlockShift = 5;

std::uint32_t BigEndian(const Word& word)
{
    return std::uint32_t{word[0]} << 24 | std::uint32_t{word[1]} << 16 | std::uint32_t{word[2]} << 8 | word[3];
}

Word BigEndianWord(std::uint32_t value)
{
    return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

// What the chip sends now, as blocks; nothing when the read failed or was not whole blocks.
std::optional<std::vector<Word>> SentBlocks(CReaderGate& reader)
{
    unsigned char length = 0;
    std::array<unsigned char, 32 + 1 + kReaderBufferSlack> data{};
    if (reader.T55x7_Read(0, &length, data.data()) != 0 || length < 5 || length > 29 || (length - 1) % 4 != 0)
        return std::nullopt;
    std::vector<Word> blocks((length - 1) / 4);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        std::copy_n(data.begin() + 1 + 4 * static_cast<std::ptrdiff_t>(i), 4, blocks[i].begin());
    return blocks;
}

// The data blocks as the regular read sends them, then block 0 by a direct access; the
// configuration must name as many blocks as were sent, or one of the reads was garbled.
struct T55x7Layout {
    std::vector<Word> data; // blocks 1 to n
    std::uint32_t config = 0;
};

int ReadT55x7(CReaderGate& reader, const std::optional<Word>& password, T55x7Layout& layout)
{
    const auto data = SentBlocks(reader);
    if (!data)
        return kUnexpectedAnswer;
    Word key = password.value_or(Word{});
    const int access = password ? reader.Direct_Access_PWD(0, kPage0Opcode, key.data(), kConfigBlock)
                                : reader.Direct_Access(0, kPage0Opcode, kConfigBlock);
    if (access != 0)
        return access;
    const auto config = SentBlocks(reader);
    if (!config || config->size() != 1 || (BigEndian(config->front()) >> kMaxBlockShift & 7) != data->size())
        return kUnexpectedAnswer;
    layout = {*data, BigEndian(config->front())};
    return 0;
}

int LockT55x7(CReaderGate& reader, const LockSettings& settings)
{
    T55x7Layout layout;
    if (const int status = ReadT55x7(reader, std::nullopt, layout); status != 0)
        return status;
    const int lock = settings.lock ? 1 : 0;
    std::uint32_t config = layout.config;
    if (settings.password) {
        // The password block must not be one the tag sends.
        if (layout.data.size() >= kPasswordBlock)
            return kUnexpectedAnswer;
        Word key = *settings.password;
        if (const int status = reader.Standard_Write(0, kPage0Opcode, lock, key.data(), kPasswordBlock); status != 0)
            return status;
        config |= kPasswordMode;
    }
    if (settings.lock) {
        for (std::size_t i = 0; i < layout.data.size(); ++i) {
            const int block = static_cast<int>(i) + 1;
            if (const int status = reader.Standard_Write(0, kPage0Opcode, 1, layout.data[i].data(), block); status != 0)
                return status;
        }
    }
    Word block0 = BigEndianWord(config);
    return reader.Standard_Write(0, kPage0Opcode, lock, block0.data(), kConfigBlock);
}

// Block 0 goes last, so a refused write of block 0 as it is shows the whole step done; the tag
// must still answer afterwards, or the write found no tag to refuse it.
bool T55x7LockShows(CReaderGate& reader, const LockSettings& settings)
{
    T55x7Layout layout;
    if (ReadT55x7(reader, settings.password, layout) != 0)
        return false;
    Word block0 = BigEndianWord(layout.config);
    return reader.Standard_Write(0, kPage0Opcode, 0, block0.data(), kConfigBlock) != 0 && SentBlocks(reader).has_value();
}

// The identity stays as it is when a write of the first block sent, as it reads, is refused
// by a tag that still answers: that block is locked, or the tag wants a password.
bool T55x7IdentityLocked(CReaderGate& reader)
{
    const auto data = SentBlocks(reader);
    if (!data)
        return false;
    Word first = data->front();
    return reader.Standard_Write(0, kPage0Opcode, 0, first.data(), 1) != 0 && SentBlocks(reader).has_value();
}

// ---- HITAG S ----

constexpr int kConfigPage = 1;
constexpr unsigned char kLockConfig = 0x02; // in the second byte of the configuration page

// The configuration page, from a request and a select.
std::optional<Word> SelectHitagS(CReaderGate& reader)
{
    std::array<unsigned char, 8 + kReaderBufferSlack> buffer{};
    if (reader.HITAG_Request(0, buffer.data()) != 0 || reader.HITAG_Select(0, buffer.data()) != 0)
        return std::nullopt;
    return Word{buffer[1], buffer[2], buffer[3], buffer[4]};
}

// The lock bits (third byte) of the pages the tag sends: pages 4-5, or 4-7.
unsigned char SentPageLocks(const Word& config)
{
    switch (config[1] >> 2 & 3) {
    case 0:
        return 0;
    case 1:
        return 0x01;
    default:
        return 0x03;
    }
}

int LockHitagS(CReaderGate& reader)
{
    auto config = SelectHitagS(reader);
    if (!config || SentPageLocks(*config) == 0)
        return kUnexpectedAnswer;
    (*config)[2] |= SentPageLocks(*config);
    if (const int status = reader.HITAG_WritePage(0, kConfigPage, config->data()); status != 0)
        return status;
    (*config)[1] |= kLockConfig;
    return reader.HITAG_WritePage(0, kConfigPage, config->data());
}

bool HitagSIdentityLocked(CReaderGate& reader)
{
    const auto config = SelectHitagS(reader);
    return config && SentPageLocks(*config) != 0 && ((*config)[2] & SentPageLocks(*config)) == SentPageLocks(*config);
}

bool HitagSLockShows(CReaderGate& reader)
{
    const auto config = SelectHitagS(reader);
    if (!config)
        return false;
    const unsigned char locks = SentPageLocks(*config);
    return locks != 0 && ((*config)[2] & locks) == locks && ((*config)[1] & kLockConfig);
}

} // namespace

bool LockOffered(ChipType chip)
{
    return chip == ChipType::T55x7 || chip == ChipType::HitagS;
}

bool PasswordProtectionOffered(ChipType chip)
{
    return chip == ChipType::T55x7;
}

int LockTag(CReaderGate& reader, ChipType chip, const LockSettings& settings)
{
    switch (chip) {
    case ChipType::T55x7:
        return LockT55x7(reader, settings);
    case ChipType::HitagS:
        return LockHitagS(reader);
    case ChipType::Em4305:
        break;
    }
    return kUnexpectedAnswer;
}

bool LockShows(CReaderGate& reader, ChipType chip, const LockSettings& settings)
{
    switch (chip) {
    case ChipType::T55x7:
        return T55x7LockShows(reader, settings);
    case ChipType::HitagS:
        return HitagSLockShows(reader);
    case ChipType::Em4305:
        break;
    }
    return false;
}

bool IdentityLocked(CReaderGate& reader, ChipType chip)
{
    switch (chip) {
    case ChipType::T55x7:
        return T55x7IdentityLocked(reader);
    case ChipType::HitagS:
        return HitagSIdentityLocked(reader);
    case ChipType::Em4305:
        break;
    }
    return false;
}

std::string KeyLabel(const std::array<unsigned char, 4>& password)
{
    // Any hash would do: four digits leave 65536 keys behind every label, so the label cannot
    // give the key away. 32-bit FNV-1a is short and gives the same label on every station.
    std::uint32_t hash = 2166136261u;
    for (const unsigned char byte : password)
        hash = (hash ^ byte) * 16777619u;
    char label[5] = {};
    std::snprintf(label, sizeof label, "%04X", static_cast<unsigned>(hash >> 16));
    return label;
}
