// The T5557/ATA55x7 entry points of the simulated reader, and the T55x7 emulation writes.
#include "simulator/AirTime.h"
#include "simulator/Simulator.h"
#include "simulator/T55x7Tag.h"

#include <algorithm>

namespace sim {

namespace {

// Opcodes "10" and "11" address page 0 and page 1.
std::optional<int> PageOfOpcode(int opcode)
{
    if (opcode == 2 || opcode == 3)
        return opcode - 2;
    return std::nullopt;
}

bool IsBlock(int block)
{
    return block >= 0 && block < t55x7::kPage0Blocks;
}

bool IsLock(int lock)
{
    return lock == 0 || lock == 1;
}

} // namespace

int CSimulator::FormatT55x7(CT55x7Tag& tag, const Bits& frame, std::uint32_t config)
{
    const std::vector<Word> blocks = BitsToWords(frame, BitOrder::MsbFirst);
    std::vector<std::function<int()>> steps;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        steps.push_back([&tag, &blocks, i] { return tag.Write(0, 1 + static_cast<int>(i), blocks[i], false, nullptr); });
    steps.push_back([&tag, config] { return tag.Write(0, 0, BigEndianWord(config), false, nullptr); });
    return RunWrites(steps, kT55x7BlockWriteMicros, tag);
}

int CSimulator::ATA5567_WriteEM4001(int reader, unsigned char* id)
{
    return WriteEmulation(reader, Em4100FrameArg(reader, id), &CSimulator::FormatT55x7, t55x7::kEm4100Config);
}

int CSimulator::ATA5567_WriteAnimalID(int reader, unsigned char* record)
{
    return WriteEmulation(reader, FdxbFrameArg(reader, record), &CSimulator::FormatT55x7, t55x7::kFdxbConfig);
}

// The reader listens to the chip's default read; a chip that sends nothing costs one
// listening period, as if no tag were there.
int CSimulator::T55x7_Read(int reader, unsigned char* length, unsigned char* data)
{
    Arg("reader", reader);
    const bool valid = length != nullptr && data != nullptr;
    if (const auto status = EndsBeforeReader(reader, valid, {{"length", length}, {"data", data}}))
        return *status;
    const CT55x7Tag* tag = ChipInField<CT55x7Tag>();
    const auto blocks = tag ? tag->Transmitted() : std::nullopt;
    if (!blocks) {
        m_airMicros += kListenMicros;
        return kStatusNoTag;
    }
    m_airMicros += static_cast<long long>(blocks->size()) * 32 * tag->DataRate() * kFieldClockMicros;
    data[0] = static_cast<unsigned char>(4 * blocks->size());
    for (std::size_t i = 0; i < blocks->size(); ++i)
        std::copy((*blocks)[i].begin(), (*blocks)[i].end(), data + 1 + 4 * i);
    *length = static_cast<unsigned char>(1 + 4 * blocks->size());
    Out("length", length, 1);
    Out("data", data, *length);
    return kStatusOk;
}

int CSimulator::Standard_Write(int reader, int opcode, int lock, unsigned char* data, int block)
{
    Arg("reader", reader);
    Arg("opcode", opcode);
    Arg("lock", lock);
    In("data", data, 4);
    Arg("block", block);
    const auto page = PageOfOpcode(opcode);
    const bool valid = page && IsLock(lock) && data != nullptr && IsBlock(block);
    return OnChip<CT55x7Tag>(reader, valid, {}, [&](CT55x7Tag& tag) {
        return RunWrites({[&] { return tag.Write(*page, block, WordAt(data), lock == 1, nullptr); }},
                         kT55x7BlockWriteMicros, tag);
    });
}

int CSimulator::Protected_Write(int reader, int opcode, unsigned char* password, int lock, unsigned char* data,
                                int block)
{
    Arg("reader", reader);
    Arg("opcode", opcode);
    In("password", password, 4);
    Arg("lock", lock);
    In("data", data, 4);
    Arg("block", block);
    const auto page = PageOfOpcode(opcode);
    const bool valid = page && password != nullptr && IsLock(lock) && data != nullptr && IsBlock(block);
    return OnChip<CT55x7Tag>(reader, valid, {}, [&](CT55x7Tag& tag) {
        const Word key = WordAt(password);
        return RunWrites({[&] { return tag.Write(*page, block, WordAt(data), lock == 1, &key); }},
                         kT55x7BlockWriteMicros, tag);
    });
}

int CSimulator::Reset_Command(int reader)
{
    Arg("reader", reader);
    return OnChip<CT55x7Tag>(reader, true, {}, [&](CT55x7Tag& tag) {
        m_airMicros += kTagCommandMicros;
        tag.Reset();
        return kStatusOk;
    });
}

int CSimulator::Wake_Up(int reader, unsigned char* password)
{
    Arg("reader", reader);
    In("password", password, 4);
    return OnChip<CT55x7Tag>(reader, password != nullptr, {}, [&](CT55x7Tag& tag) {
        m_airMicros += kTagCommandMicros;
        return tag.WakeUp(WordAt(password));
    });
}

int CSimulator::Direct_Access(int reader, int opcode, int block)
{
    Arg("reader", reader);
    Arg("opcode", opcode);
    Arg("block", block);
    const auto page = PageOfOpcode(opcode);
    return OnChip<CT55x7Tag>(reader, page && IsBlock(block), {}, [&](CT55x7Tag& tag) {
        m_airMicros += kTagCommandMicros;
        return tag.DirectAccess(*page, block, nullptr);
    });
}

int CSimulator::Direct_Access_PWD(int reader, int opcode, unsigned char* password, int block)
{
    Arg("reader", reader);
    Arg("opcode", opcode);
    In("password", password, 4);
    Arg("block", block);
    const auto page = PageOfOpcode(opcode);
    return OnChip<CT55x7Tag>(reader, page && password != nullptr && IsBlock(block), {}, [&](CT55x7Tag& tag) {
        m_airMicros += kTagCommandMicros;
        const Word key = WordAt(password);
        return tag.DirectAccess(*page, block, &key);
    });
}

int CSimulator::Page_Regular_Read(int reader, int opcode)
{
    Arg("reader", reader);
    Arg("opcode", opcode);
    const auto page = PageOfOpcode(opcode);
    return OnChip<CT55x7Tag>(reader, page.has_value(), {}, [&](CT55x7Tag& tag) {
        m_airMicros += kTagCommandMicros;
        return tag.RegularRead(*page);
    });
}

} // namespace sim
