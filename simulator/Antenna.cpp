#include "simulator/Antenna.h"

#include "simulator/Em4305Tag.h"
#include "simulator/HitagSTag.h"
#include "simulator/RomTag.h"
#include "simulator/T55x7Tag.h"

#include <algorithm>
#include <random>

namespace sim {

namespace {

// Unique numbers for the chips a scenario does not describe, from the order of laying.
constexpr std::uint32_t kEm4305UidBase = 0x5A000000;
constexpr std::uint32_t kHitagUidBase = 0xA5000000;
constexpr std::uint32_t kTraceabilityBase = 0x15000000;

Em4001Id AddToId(Em4001Id id, int amount)
{
    std::uint64_t value = 0;
    for (std::uint8_t byte : id)
        value = value << 8 | byte;
    value = (value + static_cast<std::uint64_t>(amount)) & 0xFFFFFFFFFF;
    for (int i = 4; i >= 0; --i, value >>= 8)
        id[i] = static_cast<std::uint8_t>(value);
    return id;
}

// A T55x7 laid as a finished tag: the EM4100 frame in blocks 1-2 and block 0 written
// last, as the emulation write lays them, each block with its lock bit when locked.
void FinishT55x7(CT55x7Tag& tag, const std::optional<Em4001Id>& id, std::uint32_t config, bool locked)
{
    std::vector<Word> blocks = tag.Memory();
    if (id) {
        const std::vector<Word> frame = BitsToWords(EncodeEm4100(*id), BitOrder::MsbFirst);
        std::copy(frame.begin(), frame.end(), blocks.begin() + 1);
    }
    for (int block = 1; block < t55x7::kPage0Blocks; ++block)
        tag.Write(0, block, blocks[block], locked, nullptr);
    tag.Write(0, 0, BigEndianWord(config), locked, nullptr);
}

void FinishEm4305(CEm4305Tag& tag, const std::optional<Em4001Id>& id, std::uint32_t password, bool locked)
{
    tag.Login(LittleEndianWord(password));
    if (id) {
        const std::vector<Word> frame = BitsToWords(EncodeEm4100(*id), BitOrder::LsbFirst);
        for (std::size_t i = 0; i < frame.size(); ++i)
            tag.Write(em4305::kFirstDataWord + static_cast<int>(i), frame[i]);
        tag.Write(em4305::kConfigWord,
                  LittleEndianWord((tag.StoredConfig() & ~em4305::kFormatMask) | em4305::kEm4100Format));
    }
    if (locked)
        tag.Protect(LittleEndianWord(0xFFFF));
}

void FinishHitagS(CHitagSTag& tag, const std::optional<Em4001Id>& id, bool locked)
{
    Word config;
    tag.Request(config);
    tag.Select(config);
    if (id) {
        const std::vector<Word> frame = BitsToWords(EncodeEm4100(*id), BitOrder::MsbFirst);
        for (std::size_t i = 0; i < frame.size(); ++i)
            tag.WritePage(hitags::kFirstTtfPage + static_cast<int>(i), frame[i]);
        config[1] = static_cast<std::uint8_t>((config[1] & ~hitags::kTtfMask) | hitags::kEm4100Ttf);
    }
    if (locked) {
        config[1] |= hitags::kLockConfig | hitags::kLockKeyPages;
        config[2] = 0xFF;
    }
    tag.WritePage(hitags::kConfigPage, config);
}

std::unique_ptr<CTag> MakeTag(const TagDescription& description, std::uint32_t number, int indexInStage)
{
    const int step = description.increment ? indexInStage : 0;
    const std::string& kind = description.kind;
    if (kind == "EM4001")
        return CRomTag::Em4001(AddToId(description.id, step));
    if (kind == "ANIMAL") {
        AnimalId animal = description.animal;
        animal.national = (animal.national + static_cast<std::uint64_t>(step)) % (kMaxNationalCode + 1);
        return CRomTag::Animal(animal);
    }
    const auto id = description.em4001 ? std::optional(AddToId(*description.em4001, step)) : std::nullopt;
    const bool finished = id || description.locked;
    // Words as the entry points carry them: EM4x05 least significant byte first, the others big-endian.
    const bool em4x05 = kind == "EM4205" || kind == "EM4305";
    auto value = [&](const std::optional<Word>& word, std::uint32_t otherwise) {
        return !word ? otherwise : em4x05 ? LittleEndian(*word) : BigEndian(*word);
    };
    std::unique_ptr<CTag> tag;
    if (em4x05) {
        auto chip = std::make_unique<CEm4305Tag>(kind, value(description.uid, kEm4305UidBase + number),
                                                 value(description.password, 0),
                                                 value(description.config, em4305::kFactoryConfig));
        if (finished)
            FinishEm4305(*chip, id, value(description.password, 0), description.locked);
        tag = std::move(chip);
    } else if (kind.rfind("HITAG-S", 0) == 0) {
        const int sizeCode = kind == "HITAG-S32" ? 0 : kind == "HITAG-S256" ? 1 : 2;
        auto chip = std::make_unique<CHitagSTag>(sizeCode, value(description.uid, kHitagUidBase + number));
        if (finished)
            FinishHitagS(*chip, id, description.locked);
        tag = std::move(chip);
    } else {
        // A finished chip gets its configuration (password mode perhaps) last.
        const std::uint32_t config = value(description.config, id ? t55x7::kEm4100Config : t55x7::kFactoryConfig);
        auto chip = std::make_unique<CT55x7Tag>(kind, finished ? t55x7::kFactoryConfig : config,
                                                value(description.password, 0),
                                                value(description.uid, kTraceabilityBase + number));
        if (finished)
            FinishT55x7(*chip, id, config, description.locked);
        tag = std::move(chip);
    }
    tag->PowerUp();
    return tag;
}

} // namespace

void CAntenna::Load(std::vector<Stage> stages)
{
    m_stages = std::move(stages);
    m_firstChip = std::random_device()();
    m_laid.clear();
    m_current = nullptr;
    EnterStage(0);
}

void CAntenna::EnterStage(std::size_t stage)
{
    m_stage = stage;
    m_laidInStage = 0;
    m_readsHere = 0;
    m_current = nullptr;
    if (stage < m_stages.size() && m_stages[stage].kind != Stage::Kind::Empty)
        Lay(m_stages[stage].tag, 0);
}

void CAntenna::Lay(const TagDescription& description, int indexInStage)
{
    m_laid.push_back(MakeTag(description, m_firstChip + static_cast<std::uint32_t>(m_laid.size()), indexInStage));
    m_current = m_laid.back().get();
    m_laidInStage = indexInStage + 1;
    m_readsHere = 0;
}

void CAntenna::NextPlacement()
{
    if (m_stage >= m_stages.size())
        return;
    const Stage& stage = m_stages[m_stage];
    if (stage.kind == Stage::Kind::Feeder && (stage.count == 0 || m_laidInStage < stage.count))
        Lay(stage.tag, m_laidInStage);
    else
        EnterStage(m_stage + 1);
}

void CAntenna::CountRead()
{
    if (m_stage < m_stages.size() && m_stages[m_stage].reads > 0 && m_readsHere >= m_stages[m_stage].reads)
        NextPlacement();
    ++m_readsHere;
}

void CAntenna::RemoveCurrent()
{
    if (m_current != nullptr)
        NextPlacement();
}

} // namespace sim
