#pragma once
// EM4205/EM4305: sixteen 32-bit words, byte 0 of a word its least significant byte.
// Word 1 the UID (read-only), word 2 the password (never read), word 4 the
// configuration, words 14-15 the protection bits (bit n protects word n; bits are only
// ever set). The default read sends words 5 to the configuration's last read word.
// The password can be changed only after a login; a read login leaves words 0 and 1 readable.
// Like the chip, the tag takes its configuration from word 4 when it powers up, so a
// new configuration (a login requirement, another data rate) acts from the next power-up.
#include "simulator/Tag.h"

#include <array>

namespace sim {

namespace em4305 {
constexpr int kWords = 16;
constexpr int kUidWord = 1;
constexpr int kPasswordWord = 2;
constexpr int kConfigWord = 4;
constexpr int kFirstDataWord = 5;
constexpr int kProtectWord1 = 14;
constexpr int kProtectWord2 = 15;

// Configuration word fields.
constexpr std::uint32_t kRateMask = 0x3F;        // data rate RF/(2n+2)
constexpr std::uint32_t kManchester = 1u << 6;   // encoder
constexpr std::uint32_t kBiphase = 1u << 7;      // encoder
constexpr std::uint32_t kEncoderMask = 0xFu << 6;
constexpr int kLastWordShift = 14;               // last word of the default read, 4 bits
constexpr std::uint32_t kLastWordMask = 0xFu << kLastWordShift;
constexpr std::uint32_t kReadLogin = 1u << 18;   // reads need a login
constexpr std::uint32_t kWriteLogin = 1u << 20;  // writes need a login
constexpr std::uint32_t kFormatMask = kRateMask | kEncoderMask | kLastWordMask;

// Formats the emulation writes choose (EM4100: RF/64 Manchester, words 5-6;
// FDX-B: RF/32 bi-phase, words 5-8).
constexpr std::uint32_t kEm4100Format = 31 | kManchester | 6u << kLastWordShift;
constexpr std::uint32_t kFdxbFormat = 15 | kBiphase | 8u << kLastWordShift;
constexpr std::uint32_t kFactoryConfig = kFdxbFormat;
} // namespace em4305

class CEm4305Tag : public CTag {
public:
    CEm4305Tag(std::string kind, std::uint32_t uid, std::uint32_t password, std::uint32_t config);

    // Each returns a reader status: 0, kStatusRefused or kStatusNoTag (disabled).
    int Read(int word, Word& data) const;
    int Write(int word, const Word& data);
    int Login(const Word& password);
    int Protect(const Word& bits);
    int Disable();

    // The coding and rate the tag answers commands with.
    Coding AnswerCoding() const;
    int AnswerRate() const;
    std::uint32_t ActiveConfig() const { return m_activeConfig; }
    std::uint32_t StoredConfig() const { return m_words[em4305::kConfigWord]; }

    std::optional<Emission> Emit() const override;
    std::vector<Word> Memory() const override;
    std::vector<bool> LockedWords() const override;
    void PowerUp() override;

private:
    bool Protected(int word) const;

    std::array<std::uint32_t, em4305::kWords> m_words{};
    std::uint32_t m_activeConfig = 0;
    bool m_loggedIn = false;
    bool m_disabled = false;
};

} // namespace sim
