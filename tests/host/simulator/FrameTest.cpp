#include "simulator/Em4100Frame.h"
#include "simulator/FdxbFrame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

sim::Bits BitsOf(const std::string& text)
{
    sim::Bits bits;
    for (char c : text)
        if (c == '0' || c == '1')
            bits.push_back(c == '1');
    return bits;
}

// ID 01 23 45 67 89 worked by hand: header, rows of nibble + even parity, columns, stop.
const char* const kEm4100Example = "111111111 00000 00011 00101 00110 01001 01010 01100 01111 10001 10010 0001 0";

} // namespace

TEST(Em4100Frame, LaysOutHeaderRowAndColumnParity)
{
    EXPECT_EQ(sim::EncodeEm4100({0x01, 0x23, 0x45, 0x67, 0x89}), BitsOf(kEm4100Example));
}

TEST(Em4100Frame, DecodesFromAnyPointOfTheRepeatedStream)
{
    sim::Bits stream = BitsOf(kEm4100Example);
    std::rotate(stream.begin(), stream.begin() + 23, stream.end());
    const auto id = sim::FindEm4100(stream);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, (sim::Em4001Id{0x01, 0x23, 0x45, 0x67, 0x89}));
}

TEST(Em4100Frame, RejectsEverySingleBitError)
{
    for (std::size_t i = 0; i < sim::kEm4100FrameBits; ++i) {
        sim::Bits frame = BitsOf(kEm4100Example);
        frame[i] = !frame[i];
        EXPECT_FALSE(sim::FindEm4100(frame)) << "bit " << i;
    }
}

TEST(FdxbFrame, CrcMatchesTheCatalogueCheckValue)
{
    // CRC-16/KERMIT (CCITT polynomial, least significant bit first, initial 0) of "123456789".
    const std::string check = "123456789";
    EXPECT_EQ(sim::FdxbCrc(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x2189);
}

TEST(FdxbFrame, RoundTripsWithHeaderControlBitsAndCrc)
{
    const sim::AnimalId id{sim::kMaxNationalCode - 5, 999, true, true, 0xABCDEF};
    const sim::Bits frame = sim::EncodeFdxb(id);
    ASSERT_EQ(frame.size(), 128u);
    EXPECT_EQ(sim::Bits(frame.begin(), frame.begin() + 11), BitsOf("00000000001"));
    for (int n = 0; n < 13; ++n)
        EXPECT_TRUE(frame[11 + 9 * n + 8]) << "control bit after byte " << n;
    // National code first, least significant bit first.
    EXPECT_EQ(sim::Bits(frame.begin() + 11, frame.begin() + 19), BitsOf("01011111"));

    const auto telegram = sim::FindFdxb(frame);
    ASSERT_TRUE(telegram);
    EXPECT_EQ(telegram->id, id);
}

TEST(FdxbFrame, RejectsACorruptedIdentificationOrControlBit)
{
    const sim::Bits good = sim::EncodeFdxb({123456789, 276, true, true, 0x000102});
    for (int position : {11, 40, 80, 19}) {
        sim::Bits bad = good;
        bad[position] = !bad[position];
        EXPECT_FALSE(sim::FindFdxb(bad)) << "bit " << position;
    }
}
