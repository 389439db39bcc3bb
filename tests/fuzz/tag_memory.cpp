// Tag memory of any content, written block by block (T55x7), word by word (EM4305) or
// page by page (HITAG S) through the simulated reader's entry points, then read as the
// program reads it. Every read keeps to its documented bytes; an identity read from
// such memory is a well-formed one, and written into a fresh tag by the format write
// it reads back as the same identity: decoding and encoding agree.
#include "FuzzCheck.h"

#include "batch/AnimalIdentityKind.h"
#include "simulator/SimulatorControl.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr unsigned char kUntouched = 0xA5;
// Room behind every buffer, to see that nothing is written past the documented bytes.
constexpr std::size_t kSlack = 16;
constexpr std::size_t kMostUnits = 24;

template <std::size_t Documented>
struct Buffer {
    std::array<unsigned char, Documented + kSlack> bytes;
    Buffer() { bytes.fill(kUntouched); }
    unsigned char* data() { return bytes.data(); }
    unsigned char operator[](std::size_t i) const { return bytes[i]; }
    bool SlackUntouched() const
    {
        return std::all_of(bytes.begin() + Documented, bytes.end(), [](unsigned char b) { return b == kUntouched; });
    }
};

enum class Chip { T55x7, Em4305, HitagS256, HitagS2048 };

const char* ScenarioOf(Chip chip)
{
    switch (chip) {
    case Chip::T55x7:
        return "latency-scale = 0\ntrace-memory = 0\ntag t5577\n";
    case Chip::Em4305:
        return "latency-scale = 0\ntrace-memory = 0\ntag em4305\n";
    case Chip::HitagS256:
        return "latency-scale = 0\ntrace-memory = 0\ntag hitag-s256\n";
    case Chip::HitagS2048:
        break;
    }
    return "latency-scale = 0\ntrace-memory = 0\ntag hitag-s2048\n";
}

ReaderEntryTable& Reader()
{
    static ReaderEntryTable table = [] {
        ReaderEntryTable entries;
        sim::FillEntryTable(entries);
        return entries;
    }();
    return table;
}

void Start(Chip chip)
{
    std::string error;
    FUZZ_CHECK(sim::LoadScenario(ScenarioOf(chip), &error));
    FUZZ_CHECK(Reader().OpenComPort(3, 19200) == 0);
    FUZZ_CHECK(Reader().SysSetCom(0) == 0);
}

// One raw write of the chip's memory unit; refusals (locked, protected) are part of the game.
void WriteUnit(Chip chip, int address, unsigned char* data)
{
    ReaderEntryTable& reader = Reader();
    switch (chip) {
    case Chip::T55x7:
        reader.Standard_Write(0, 2, 0, data, address % 8);
        return;
    case Chip::Em4305:
        reader.EM4305Write(0, address % 16, data);
        return;
    case Chip::HitagS256:
    case Chip::HitagS2048:
        reader.HITAG_WritePage(0, address % (chip == Chip::HitagS256 ? 8 : 64), data);
        return;
    }
}

struct Unit {
    int address = 0;
    std::array<unsigned char, 4> data{};
};

// A fresh tag of the chip, its memory then written unit by unit.
void Lay(Chip chip, std::vector<Unit> units)
{
    Start(chip);
    if (chip == Chip::HitagS256 || chip == Chip::HitagS2048) {
        Buffer<5> answer;
        FUZZ_CHECK(Reader().HITAG_Request(0, answer.data()) == 0 && answer[0] == 4);
        FUZZ_CHECK(Reader().HITAG_Select(0, answer.data()) == 0 && answer[0] == 4);
        FUZZ_CHECK(answer.SlackUntouched());
    }
    for (Unit& unit : units)
        WriteUnit(chip, unit.address, unit.data.data());
}

// The chip's own reads keep to their documented bytes.
void CheckRawReads(Chip chip, int address)
{
    ReaderEntryTable& reader = Reader();
    if (chip == Chip::T55x7) {
        Buffer<33> data;
        unsigned char length = 0;
        if (reader.T55x7_Read(0, &length, data.data()) == 0) {
            FUZZ_CHECK(data[0] % 4 == 0 && data[0] <= 28 && length == 1 + data[0]);
            FUZZ_CHECK(std::all_of(data.bytes.begin() + length, data.bytes.end(), [](unsigned char b) { return b == kUntouched; }));
        }
        FUZZ_CHECK(data.SlackUntouched());
        return;
    }
    Buffer<5> result;
    const int status = chip == Chip::Em4305 ? reader.EM4305Read(0, address % 16, result.data())
                                            : reader.HITAG_ReadPage(0, address % 64, result.data());
    FUZZ_CHECK(status != 0 || result[0] == 4);
    FUZZ_CHECK(result.SlackUntouched());
}

int WriteEm4001Format(Chip chip, unsigned char* id)
{
    switch (chip) {
    case Chip::T55x7:
        return Reader().ATA5567_WriteEM4001(0, id);
    case Chip::Em4305:
        return Reader().WriteEM4001(0, id);
    default:
        return Reader().HITAG_EM4001(0, id);
    }
}

int WriteAnimalFormat(Chip chip, unsigned char* record)
{
    switch (chip) {
    case Chip::T55x7:
        return Reader().ATA5567_WriteAnimalID(0, record);
    case Chip::Em4305:
        return Reader().WriteAnimalID(0, record);
    default:
        return Reader().HITAG_AnimalTag(0, record);
    }
}

void CheckEm4001(Chip chip)
{
    Buffer<6> read;
    if (Reader().ReadEM4001(0, read.data()) != 0) {
        FUZZ_CHECK(read.SlackUntouched());
        return;
    }
    FUZZ_CHECK(read.SlackUntouched());
    FUZZ_CHECK(read[0] == 5);
    const auto tags = sim::LaidTags();
    FUZZ_CHECK(tags.size() == 1 && tags[0].decodedEM4001);
    FUZZ_CHECK(std::equal(tags[0].decodedEM4001->begin(), tags[0].decodedEM4001->end(), read.data() + 1));

    std::array<unsigned char, 5> id;
    std::copy_n(read.data() + 1, 5, id.begin());
    Start(chip);
    FUZZ_CHECK(WriteEm4001Format(chip, id.data()) == 0);
    Buffer<6> again;
    FUZZ_CHECK(Reader().ReadEM4001(0, again.data()) == 0);
    FUZZ_CHECK(std::equal(again.data(), again.data() + 6, read.data()));
}

void CheckAnimal(Chip chip)
{
    Buffer<15> read;
    if (Reader().ReadAnimalID(0, read.data()) != 0) {
        FUZZ_CHECK(read.SlackUntouched());
        return;
    }
    FUZZ_CHECK(read.SlackUntouched());
    FUZZ_CHECK(read[0] == 14 && read[8] <= 1 && read[9] <= 1);
    FUZZ_CHECK(read[1] <= 0x3F);                            // national code: 38 bits
    FUZZ_CHECK((read[6] << 8 | read[7]) <= 1023);           // country code: 10 bits

    const CAnimalIdentityKind kind;
    IdentityBytes record = kind.IdentityInBuffer(read.data());
    Start(chip);
    FUZZ_CHECK(WriteAnimalFormat(chip, record.data()) == 0);
    Buffer<15> again;
    FUZZ_CHECK(Reader().ReadAnimalID(0, again.data()) == 0);
    FUZZ_CHECK(kind.IdentityInBuffer(again.data()) == record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const Chip chip = static_cast<Chip>(input.ConsumeIntegralInRange<int>(0, 3));
    std::vector<Unit> units;
    // Two dozen writes reach every unit that shapes what a tag sends (its configuration and
    // the blocks, words or pages sent); more would only slow the search.
    while (input.remaining_bytes() >= 5 && units.size() < kMostUnits) {
        const auto bytes = input.ConsumeBytes<unsigned char>(5);
        Unit unit{bytes[0], {bytes[1], bytes[2], bytes[3], bytes[4]}};
        units.push_back(unit);
    }
    Lay(chip, units);
    CheckRawReads(chip, units.empty() ? 0 : units.back().address);
    CheckEm4001(chip);
    Lay(chip, units);
    CheckAnimal(chip);
    return 0;
}
