// The HITAG S entry points of the simulated reader, and the HITAG S emulation writes.
#include "simulator/AirTime.h"
#include "simulator/HitagSTag.h"
#include "simulator/Simulator.h"

namespace sim {

int CSimulator::FormatHitagS(CHitagSTag& tag, const Bits& frame, std::uint8_t ttf)
{
    Word answer;
    m_airMicros += 2 * kTagCommandMicros;
    tag.Request(answer);
    tag.Select(answer);
    const std::vector<Word> pages = BitsToWords(frame, BitOrder::MsbFirst);
    std::vector<std::function<int()>> steps;
    for (std::size_t i = 0; i < pages.size(); ++i)
        steps.push_back([&tag, &pages, i] { return tag.WritePage(hitags::kFirstTtfPage + static_cast<int>(i), pages[i]); });
    steps.push_back([&tag, ttf] {
        Word config;
        tag.ReadPage(hitags::kConfigPage, config);
        config[1] = static_cast<std::uint8_t>((config[1] & ~hitags::kTtfMask) | ttf);
        return tag.WritePage(hitags::kConfigPage, config);
    });
    return RunWrites(steps, kHitagPageWriteMicros, tag);
}

int CSimulator::HITAG_EM4001(int reader, unsigned char* id)
{
    return WriteEmulation(reader, Em4100FrameArg(reader, id), &CSimulator::FormatHitagS, hitags::kEm4100Ttf);
}

int CSimulator::HITAG_AnimalTag(int reader, unsigned char* record)
{
    return WriteEmulation(reader, FdxbFrameArg(reader, record), &CSimulator::FormatHitagS, hitags::kFdxbTtf);
}

int CSimulator::HITAG_Request(int reader, unsigned char* result)
{
    Arg("reader", reader);
    return OnChip<CHitagSTag>(reader, result != nullptr, {{"result", result}}, [&](CHitagSTag& tag) {
        m_airMicros += kTagCommandMicros;
        Word uid;
        tag.Request(uid);
        return Answer(result, uid);
    });
}

int CSimulator::HITAG_Select(int reader, unsigned char* result)
{
    Arg("reader", reader);
    return OnChip<CHitagSTag>(reader, result != nullptr, {{"result", result}}, [&](CHitagSTag& tag) {
        m_airMicros += kTagCommandMicros;
        Word config;
        const int status = tag.Select(config);
        return status == kStatusOk ? Answer(result, config) : status;
    });
}

int CSimulator::HITAG_ReadPage(int reader, int page, unsigned char* result)
{
    Arg("reader", reader);
    Arg("page", page);
    return OnChip<CHitagSTag>(reader, result != nullptr && page >= 0 && page <= hitags::kMaxPage, {{"result", result}},
                              [&](CHitagSTag& tag) {
                                  m_airMicros += kTagCommandMicros;
                                  Word data;
                                  const int status = tag.ReadPage(page, data);
                                  return status == kStatusOk ? Answer(result, data) : status;
                              });
}

int CSimulator::HITAG_WritePage(int reader, int page, unsigned char* data)
{
    Arg("reader", reader);
    Arg("page", page);
    In("data", data, 4);
    const bool valid = data != nullptr && page >= 0 && page <= hitags::kMaxPage;
    return OnChip<CHitagSTag>(reader, valid, {}, [&](CHitagSTag& tag) {
        return RunWrites({[&] { return tag.WritePage(page, WordAt(data)); }}, kHitagPageWriteMicros, tag);
    });
}

} // namespace sim
