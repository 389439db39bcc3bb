#include "simulator/T55x7Tag.h"

#include "simulator/SimulatorControl.h"

namespace sim {

using namespace t55x7;

CT55x7Tag::CT55x7Tag(std::string kind, std::uint32_t config, std::uint32_t password, std::uint32_t traceability)
    : CTag(std::move(kind))
{
    m_page0[0] = BigEndianWord(config);
    m_page0[kPasswordBlock] = BigEndianWord(password);
    m_page1[1] = BigEndianWord(traceability);
    m_page1[2] = BigEndianWord(~traceability);
    m_locked1[1] = m_locked1[2] = true;
}

bool CT55x7Tag::Locked(int page, int block) const
{
    return page == 1 && block > 0 ? m_locked1[block] : m_locked0[block];
}

bool CT55x7Tag::PasswordAccepted(const Word* password) const
{
    if (!(Config() & kPasswordMode))
        return true;
    return password != nullptr && *password == m_page0[kPasswordBlock];
}

int CT55x7Tag::Write(int page, int block, const Word& data, bool lock, const Word* password)
{
    if (!Exists(page, block) || !PasswordAccepted(password) || Locked(page, block))
        return kStatusRefused;
    Block(page, block) = data;
    if (lock)
        (page == 1 && block > 0 ? m_locked1[block] : m_locked0[block]) = true;
    m_mode = Mode::RegularPage0;
    return kStatusOk;
}

int CT55x7Tag::WakeUp(const Word& password)
{
    if (!PasswordAccepted(&password))
        return kStatusRefused;
    m_woken = true;
    return kStatusOk;
}

int CT55x7Tag::DirectAccess(int page, int block, const Word* password)
{
    if (!Exists(page, block) || !PasswordAccepted(password))
        return kStatusRefused;
    m_mode = Mode::Direct;
    m_directPage = page;
    m_directBlock = block;
    return kStatusOk;
}

int CT55x7Tag::RegularRead(int page)
{
    m_mode = page == 0 ? Mode::RegularPage0 : Mode::RegularPage1;
    return kStatusOk;
}

void CT55x7Tag::Reset()
{
    m_mode = Mode::RegularPage0;
    m_woken = false;
}

std::optional<std::vector<Word>> CT55x7Tag::Transmitted() const
{
    if ((Config() & kAnswerOnRequest) && !m_woken)
        return std::nullopt;
    switch (m_mode) {
    case Mode::Direct:
        return std::vector<Word>{Block(m_directPage, m_directBlock)};
    case Mode::RegularPage1:
        return std::vector<Word>(m_page1.begin() + 1, m_page1.end());
    case Mode::RegularPage0:
        break;
    }
    return RegularPage0();
}

std::vector<Word> CT55x7Tag::RegularPage0() const
{
    const int last = static_cast<int>(Config() >> kMaxBlockShift & 7);
    if (last == 0)
        return {m_page0[0]};
    return {m_page0.begin() + 1, m_page0.begin() + 1 + last};
}

int CT55x7Tag::DataRate() const
{
    static constexpr int kRates[] = {8, 16, 32, 40, 50, 64, 100, 128};
    return kRates[Config() >> kRateShift & 7];
}

std::optional<Emission> CT55x7Tag::Emit() const
{
    // From power-up: the regular read of page 0, unless the tag waits for a wake-up.
    if (Config() & kAnswerOnRequest)
        return std::nullopt;
    const std::uint32_t modulation = Config() >> kModulationShift & 0x1F;
    const Coding coding = modulation == 8 ? Coding::Manchester
                          : (modulation == 16 || modulation == 24) ? Coding::Biphase
                                                                   : Coding::Other;
    return Emission{coding, DataRate(), WordsToBits(RegularPage0(), BitOrder::MsbFirst)};
}

std::vector<Word> CT55x7Tag::Memory() const
{
    return {m_page0.begin(), m_page0.end()};
}

} // namespace sim
