#pragma once
// HITAG S 32/256/2048: 4-byte pages, page 0 the UID (read-only), page 1 the
// configuration. Configuration byte 0 (CON0): bits 0-1 the memory size, fixed at
// manufacture (0: 32, pages 0-2; 1: 256, pages 0-7; 2: 2048, pages 0-63). Byte 1 (CON1):
// the "tag talks first" emission of pages from 4 on, bit 6 coding (0 Manchester,
// 1 bi-phase), bits 4-5 rate (0 RF/32, 1 RF/16, 2 and 3 RF/64), bits 2-3 pages sent
// (0 none, 1 pages 4-5, 2 and 3 pages 4-7); bit 1 (LCON) freezes the configuration page,
// bit 0 (LKP) pages 2-3. Byte 2 (CON2): bit n locks a group of data pages (0: 4-5,
// 1: 6-7, 2: 8-11, 3: 12-15, 4: 16-23, 5: 24-31, 6: 32-47, 7: 48-63). Lock bits are
// one-way: a write never clears them. Pages are sent byte 0 first, most significant bit
// first. Page commands need a request and a select first.
#include "simulator/Tag.h"

namespace sim {

namespace hitags {
constexpr int kMaxPage = 63;
constexpr int kUidPage = 0;
constexpr int kConfigPage = 1;
constexpr int kFirstTtfPage = 4;
constexpr std::uint8_t kTtfMask = 0x7C;        // coding, rate and pages sent in CON1
constexpr std::uint8_t kLockConfig = 0x02;     // LCON in CON1
constexpr std::uint8_t kLockKeyPages = 0x01;   // LKP in CON1
constexpr std::uint8_t kEm4100Ttf = 0x24;      // Manchester, RF/64, pages 4-5
constexpr std::uint8_t kFdxbTtf = 0x48;        // bi-phase, RF/32, pages 4-7
} // namespace hitags

class CHitagSTag : public CTag {
public:
    CHitagSTag(int sizeCode, std::uint32_t uid);

    int LastPage() const;

    // Each returns a reader status: 0 or kStatusRefused.
    int Request(Word& uid);
    int Select(Word& config);
    int ReadPage(int page, Word& data) const;
    int WritePage(int page, const Word& data);

    std::optional<Emission> Emit() const override;
    std::vector<Word> Memory() const override { return m_pages; }
    std::vector<bool> LockedWords() const override;
    void PowerUp() override { m_requested = m_selected = false; }

private:
    bool Locked(int page) const;

    std::vector<Word> m_pages;
    bool m_requested = false;
    bool m_selected = false;
};

} // namespace sim
