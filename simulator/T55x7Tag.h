#pragma once
// T5557 / ATA5567 / ATA5577: page 0 holds blocks 0-7 (block 0 the configuration, block 7
// the password in password mode), page 1 blocks 1-3 (1 and 2 factory-locked
// traceability data; block 0 of page 1 is the configuration again). Each block has a
// lock bit that makes it read-only for good. Blocks are sent byte 0 first, most
// significant bit first, and their value is read the same way (big-endian).
#include "simulator/Tag.h"

#include <array>

namespace sim {

namespace t55x7 {
constexpr int kPage0Blocks = 8;
constexpr int kPage1Blocks = 4;
constexpr int kPasswordBlock = 7;

// Configuration (block 0) fields, bit 31 sent first.
constexpr int kRateShift = 18;       // 3 bits: RF/8 16 32 40 50 64 100 128
constexpr int kModulationShift = 12; // 5 bits: 8 Manchester, 16 or 24 bi-phase
constexpr std::uint32_t kAnswerOnRequest = 1u << 9;
constexpr int kMaxBlockShift = 5; // 3 bits: last block of the regular read
constexpr std::uint32_t kPasswordMode = 1u << 4;

constexpr std::uint32_t kEm4100Config = 0x00148040; // RF/64, Manchester, blocks 1-2
constexpr std::uint32_t kFdxbConfig = 0x00098080;   // RF/32, bi-phase, blocks 1-4
constexpr std::uint32_t kFactoryConfig = 0x000880E8; // RF/32, Manchester, blocks 1-7
} // namespace t55x7

class CT55x7Tag : public CTag {
public:
    CT55x7Tag(std::string kind, std::uint32_t config, std::uint32_t password, std::uint32_t traceability);

    // page 0 or 1; password null for the commands without one. Each returns a reader
    // status: 0 or kStatusRefused.
    int Write(int page, int block, const Word& data, bool lock, const Word* password);
    int WakeUp(const Word& password);
    int DirectAccess(int page, int block, const Word* password);
    int RegularRead(int page);
    void Reset();

    // The blocks the tag sends now (regular read of a page, or one block after a direct
    // access); nothing while it waits for a wake-up.
    std::optional<std::vector<Word>> Transmitted() const;

    std::uint32_t Config() const { return BigEndian(m_page0[0]); }
    int DataRate() const; // RF/n
    bool Locked(int page, int block) const;

    std::optional<Emission> Emit() const override;
    std::vector<Word> Memory() const override;
    std::vector<bool> LockedWords() const override { return std::vector<bool>(m_locked0.begin(), m_locked0.end()); }
    void PowerUp() override { Reset(); }

private:
    enum class Mode { RegularPage0, RegularPage1, Direct };

    bool PasswordAccepted(const Word* password) const;
    std::vector<Word> RegularPage0() const; // blocks 1 to the last of the regular read (block 0 alone for 0)
    bool Exists(int page, int block) const { return page == 0 ? block < t55x7::kPage0Blocks : block < t55x7::kPage1Blocks; }
    Word& Block(int page, int block) { return page == 1 && block > 0 ? m_page1[block] : m_page0[block]; }
    const Word& Block(int page, int block) const { return page == 1 && block > 0 ? m_page1[block] : m_page0[block]; }

    std::array<Word, t55x7::kPage0Blocks> m_page0{};
    std::array<Word, t55x7::kPage1Blocks> m_page1{};
    std::array<bool, t55x7::kPage0Blocks> m_locked0{};
    std::array<bool, t55x7::kPage1Blocks> m_locked1{};
    Mode m_mode = Mode::RegularPage0;
    int m_directPage = 0;
    int m_directBlock = 0;
    bool m_woken = false;
};

} // namespace sim
