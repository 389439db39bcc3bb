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
    if (word == kPasswordWord || ((ActiveConfig() & kReadLogin) && !m_loggedIn))
        return kStatusRefused;
    data = LittleEndianWord(m_words[word]);
    return kStatusOk;
}

int CEm4305Tag::Write(int word, const Word& data)
{
    if (m_disabled)
        return kStatusNoTag;
    if (word == kUidWord || Protected(word) || ((ActiveConfig() & kWriteLogin) && !m_loggedIn))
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

Coding CEm4305Tag::AnswerCoding() const
{
    switch (ActiveConfig() & kEncoderMask) {
    case kManchester:
        return Coding::Manchester;
    case kBiphase:
        return Coding::Biphase;
    default:
        return Coding::Other;
    }
}

int CEm4305Tag::AnswerRate() const
{
    return 2 * static_cast<int>(ActiveConfig() & kRateMask) + 2;
}

std::optional<Emission> CEm4305Tag::Emit() const
{
    const int last = static_cast<int>((ActiveConfig() & kLastWordMask) >> kLastWordShift);
    if (m_disabled || (ActiveConfig() & kReadLogin) || last < kFirstDataWord)
        return std::nullopt;
    std::vector<Word> sent;
    for (int word = kFirstDataWord; word <= last; ++word)
        sent.push_back(LittleEndianWord(m_words[word]));
    return Emission{AnswerCoding(), AnswerRate(), WordsToBits(sent, BitOrder::LsbFirst)};
}

std::vector<Word> CEm4305Tag::Memory() const
{
    std::vector<Word> words;
    for (std::uint32_t value : m_words)
        words.push_back(LittleEndianWord(value));
    return words;
}

} // namespace sim
