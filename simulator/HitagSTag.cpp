#include "simulator/HitagSTag.h"

#include "simulator/SimulatorControl.h"

namespace sim {

using namespace hitags;

namespace {

constexpr int kLastPages[] = {2, 7, 63};
// The first page of each group that a CON2 lock bit covers, and the end of the last.
constexpr int kLockGroupStarts[] = {4, 6, 8, 12, 16, 24, 32, 48, 64};
const char* const kKinds[] = {"HITAG-S32", "HITAG-S256", "HITAG-S2048"};

} // namespace

CHitagSTag::CHitagSTag(int sizeCode, std::uint32_t uid)
    : CTag(kKinds[sizeCode]), m_pages(kLastPages[sizeCode] + 1, Word{})
{
    m_pages[kUidPage] = BigEndianWord(uid);
    m_pages[kConfigPage][0] = static_cast<std::uint8_t>(sizeCode);
}

int CHitagSTag::LastPage() const
{
    return static_cast<int>(m_pages.size()) - 1;
}

int CHitagSTag::Request(Word& uid)
{
    m_requested = true;
    m_selected = false;
    uid = m_pages[kUidPage];
    return kStatusOk;
}

int CHitagSTag::Select(Word& config)
{
    if (!m_requested)
        return kStatusRefused;
    m_selected = true;
    config = m_pages[kConfigPage];
    return kStatusOk;
}

int CHitagSTag::ReadPage(int page, Word& data) const
{
    if (!m_selected || page > LastPage())
        return kStatusRefused;
    data = m_pages[page];
    return kStatusOk;
}

bool CHitagSTag::Locked(int page) const
{
    const Word& config = m_pages[kConfigPage];
    if (page == kUidPage)
        return true;
    if (page == kConfigPage)
        return config[1] & kLockConfig;
    if (page < kFirstTtfPage)
        return config[1] & kLockKeyPages;
    for (int bit = 0; bit < 8; ++bit)
        if (page < kLockGroupStarts[bit + 1])
            return config[2] >> bit & 1;
    return false;
}

std::vector<bool> CHitagSTag::LockedWords() const
{
    std::vector<bool> locked;
    for (int page = 0; page <= LastPage(); ++page)
        locked.push_back(page != kUidPage && Locked(page));
    return locked;
}

int CHitagSTag::WritePage(int page, const Word& data)
{
    if (!m_selected || page > LastPage() || Locked(page))
        return kStatusRefused;
    Word stored = data;
    if (page == kConfigPage) {
        const Word& old = m_pages[kConfigPage];
        stored[0] = static_cast<std::uint8_t>((data[0] & ~3) | (old[0] & 3));
        stored[1] = static_cast<std::uint8_t>(data[1] | (old[1] & (kLockConfig | kLockKeyPages)));
        stored[2] = static_cast<std::uint8_t>(data[2] | old[2]);
    }
    m_pages[page] = stored;
    return kStatusOk;
}

std::optional<Emission> CHitagSTag::Emit() const
{
    const std::uint8_t con1 = m_pages[kConfigPage][1];
    const int pagesField = con1 >> 2 & 3;
    const int last = pagesField == 0 ? 0 : pagesField == 1 ? kFirstTtfPage + 1 : kFirstTtfPage + 3;
    if (last == 0 || last > LastPage())
        return std::nullopt;
    static constexpr int kRates[] = {32, 16, 64, 64};
    const std::vector<Word> sent(m_pages.begin() + kFirstTtfPage, m_pages.begin() + last + 1);
    return Emission{(con1 & 0x40) ? Coding::Biphase : Coding::Manchester, kRates[con1 >> 4 & 3],
                    WordsToBits(sent, BitOrder::MsbFirst)};
}

} // namespace sim
