// The frame decoders on streams of any bits, as a tag repeats them endlessly: an
// identity found must be one the stream really carries (its frame, encoded again, lies
// in the stream), and an identity encoded must decode as itself.
#include "FuzzCheck.h"

#include "simulator/Em4100Frame.h"
#include "simulator/FdxbFrame.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

namespace {

// Readers ignore the reserved identification bits 49-62, so a telegram is known by its
// other bits. The CRC covers the reserved bits too and is checked by the decoder itself;
// so the comparison leaves out both: identification byte n, bit b is telegram bit
// 11 + 9n + b, and the CRC fills bytes 8 and 9.
bool IgnoredTelegramBit(std::size_t position)
{
    if (position < 11)
        return false;
    const std::size_t n = (position - 11) / 9;
    const std::size_t b = (position - 11) % 9;
    if (b == 8)
        return false;
    const std::size_t identificationBit = 8 * n + b;
    return (identificationBit >= 49 && identificationBit <= 62) || n == 8 || n == 9;
}

// The frame lies in the endless stream at some start (ignoring the bits the mask names).
template <class Ignored>
bool StreamCarries(const sim::Bits& stream, const sim::Bits& frame, Ignored ignored)
{
    for (std::size_t start = 0; start < stream.size(); ++start) {
        bool all = true;
        for (std::size_t i = 0; i < frame.size() && all; ++i)
            all = ignored(i) || stream[(start + i) % stream.size()] == frame[i];
        if (all)
            return true;
    }
    return false;
}

void CheckStream(const sim::Bits& stream)
{
    if (const auto id = sim::FindEm4100(stream))
        FUZZ_CHECK(StreamCarries(stream, sim::EncodeEm4100(*id), [](std::size_t) { return false; }));
    if (const auto telegram = sim::FindFdxb(stream)) {
        FUZZ_CHECK(telegram->id.national <= sim::kMaxNationalCode);
        FUZZ_CHECK(telegram->id.country <= sim::kMaxCountryCode);
        FUZZ_CHECK(telegram->id.userData <= sim::kMaxUserData);
        FUZZ_CHECK(StreamCarries(stream, sim::EncodeFdxb(telegram->id), IgnoredTelegramBit));
    }
}

void CheckEncoded(const sim::Em4001Id& id, sim::AnimalId animal, std::size_t rotation)
{
    sim::Bits frame = sim::EncodeEm4100(id);
    FUZZ_CHECK(frame.size() == sim::kEm4100FrameBits);
    std::rotate(frame.begin(), frame.begin() + rotation % frame.size(), frame.end());
    FUZZ_CHECK(sim::FindEm4100(frame) == id);

    animal.national &= sim::kMaxNationalCode;
    animal.country &= sim::kMaxCountryCode;
    animal.userData &= sim::kMaxUserData;
    sim::Bits telegram = sim::EncodeFdxb(animal);
    FUZZ_CHECK(telegram.size() == sim::kFdxbFrameBits);
    std::rotate(telegram.begin(), telegram.begin() + rotation % telegram.size(), telegram.end());
    const auto found = sim::FindFdxb(telegram);
    FUZZ_CHECK(found && found->id == animal);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    sim::Em4001Id id{};
    for (auto& byte : id)
        byte = input.ConsumeIntegral<std::uint8_t>();
    sim::AnimalId animal;
    animal.national = input.ConsumeIntegral<std::uint64_t>();
    animal.country = input.ConsumeIntegral<std::uint16_t>();
    animal.dataBlock = input.ConsumeBool();
    animal.animal = input.ConsumeBool();
    animal.userData = input.ConsumeIntegral<std::uint32_t>();
    const std::size_t rotation = input.ConsumeIntegral<std::uint8_t>();
    CheckEncoded(id, animal, rotation);

    // Up to 512 bits: longer than any tag's repeated emission (a T55x7's seven blocks,
    // an EM4305's eleven words).
    sim::Bits stream;
    for (const std::uint8_t byte : input.ConsumeBytes<std::uint8_t>(64))
        for (int b = 7; b >= 0; --b)
            stream.push_back((byte >> b) & 1);
    CheckStream(stream);
    return 0;
}
