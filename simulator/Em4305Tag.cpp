#include "simulator/Em4305Tag.h"

#include "simulator/SimulatorControl.h"

namespace sim {

using namespace em4305;

CEm4305Tag::CEm4305Tag(std::string kind, std::uint32_t uid, std::uint32_t password, std::uint32_t config)
    : CTag(std::move(kind))
{
    m_words[kUidWord] = uid;
    m_words[kPasswordWord] = password;
    m_words[kConfigWord] = config;
    m_activeConfig = config;
}

void CEm4305Tag::PowerUp()
{
    m_loggedIn = false;
    m_activeConfig = m_words[kConfigWord];
}

bool CEm4305Tag::Protected(int word) const
{
    return ((m_words[kProtectWord1] | m_words[kProtectWord2]) >> word) & 1;
}

int CEm4305Tag::Read(int word, Word& data) const
{
    if (m_disabled)
        return kStatusNoTag;
    if (word == kPasswordWord || ((ActiveConfig() & kReadLogin) && !m_loggedIn && word > kUidWord))
        return kStatusRefused;
    data = LittleEndianWord(m_words[word]);
    return kStatusOk;
}

int CEm4305Tag::Write(int word, const Word& data)
{
    if (m_disabled)
        return kStatusNoTag;
    // The password is only ever changed after a login, whatever the configuration says.
    const bool loginNeeded = word == kPasswordWord || (ActiveConfig() & kWriteLogin);
    if (word == kUidWord || Protected(word) || (loginNeeded && !m_loggedIn))
        return kStatusRefused;
    if (word == kProtectWord1 || word == kProtectWord2)
        return Protect(data);
    m_words[word] = LittleEndian(data);
    return kStatusOk;
}

int CEm4305Tag::Login(const Word& password)
{
    if (m_disabled)
        return kStatusNoTag;
    m_loggedIn = LittleEndian(password) == m_words[kPasswordWord];
    return m_loggedIn ? kStatusOk : kStatusRefused;
}

int CEm4305Tag::Protect(const Word& bits)
{
    if (m_disabled)
        return kStatusNoTag;
    if ((ActiveConfig() & kWriteLogin) && !m_loggedIn)
        return kStatusRefused;
    m_words[kProtectWord1] |= LittleEndian(bits);
    m_words[kProtectWord2] = m_words[kProtectWord1];
    return kStatusOk;
}

int CEm4305Tag::Disable()
{
    if (m_disabled)
        return kStatusNoTag;
    if ((ActiveConfig() & kWriteLogin) && !m_loggedIn)
        return kStatusRefused;
    m_disabled = true;
    return kStatusOk;
}

namespace {

Coding CodingOf(std::uint32_t config)
{
    switch (config & kEncoderMask) {
    case kManchester:
        return Coding::Manchester;
    case kBiphase:
        return Coding::Biphase;
    default:
        return Coding::Other;
    }
}

int RateOf(std::uint32_t config)
{
    return 2 * static_cast<int>(config & kRateMask) + 2;
}

} // namespace

Coding CEm4305Tag::AnswerCoding() const
{
    return CodingOf(m_activeConfig);
}

int CEm4305Tag::AnswerRate() const
{
    return RateOf(m_activeConfig);
}

std::optional<Emission> CEm4305Tag::Emit() const
{
    const std::uint32_t config = StoredConfig();
    const int last = static_cast<int>((config & kLastWordMask) >> kLastWordShift);
    if (m_disabled || (config & kReadLogin) || last < kFirstDataWord)
        return std::nullopt;
    std::vector<Word> sent;
    for (int word = kFirstDataWord; word <= last; ++word)
        sent.push_back(LittleEndianWord(m_words[word]));
    return Emission{CodingOf(config), RateOf(config), WordsToBits(sent, BitOrder::LsbFirst)};
}

std::vector<Word> CEm4305Tag::Memory() const
{
    std::vector<Word> words;
    for (std::uint32_t value : m_words)
        words.push_back(LittleEndianWord(value));
    return words;
}

std::vector<bool> CEm4305Tag::LockedWords() const
{
    std::vector<bool> locked;
    for (int word = 0; word < kWords; ++word)
        locked.push_back(Protected(word));
    return locked;
}

} // namespace sim
