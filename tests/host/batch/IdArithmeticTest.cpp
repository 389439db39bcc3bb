#include "batch/IdArithmetic.h"

#include <gtest/gtest.h>

TEST(IdArithmetic, NumberAndBytesConvertBothWays)
{
    const Em4001Id id{0x01, 0x23, 0x45, 0x67, 0x89};
    EXPECT_EQ(FortyBitNumber(id), 4886718345u);
    EXPECT_EQ(Em4001IdFromNumber(4886718345u), id);
    EXPECT_EQ(Em4001IdFromNumber(kEm4001IdMax), (Em4001Id{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(IdArithmetic, DisplaysShowTheLastFourAndThreeBytes)
{
    const Em4001Id id{0x01, 0x23, 0x45, 0x67, 0x89};
    EXPECT_EQ(LastFourBytesValue(id), 591751049u);
    EXPECT_EQ(LastThreeBytesValue(id), 4548489u);
    const Em4001Id top{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(LastFourBytesValue(top), 4294967295u);
    EXPECT_EQ(LastThreeBytesValue(top), 16777215u);
}

TEST(IdArithmetic, IncreaseCarriesAcrossBytesAndWrapsAboveTheLargest)
{
    struct Case {
        Em4001Id before;
        std::uint64_t largest;
        Em4001Id after;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00, 0x00}, kEm4001IdMax, {0x00, 0x00, 0x00, 0x00, 0x01}},
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF}, kEm4001IdMax, {0x01, 0x00, 0x00, 0x00, 0x00}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kEm4001IdMax, {0x00, 0x00, 0x00, 0x00, 0x00}},
        // The 38-bit national code of an animal record wraps at 3FFFFFFFFF.
        {{0x3F, 0xFF, 0xFF, 0xFF, 0xFE}, 274877906943, {0x3F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {{0x3F, 0xFF, 0xFF, 0xFF, 0xFF}, 274877906943, {0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        Em4001Id id = c.before;
        IncreaseFortyBitNumber(id, c.largest);
        EXPECT_EQ(id, c.after) << FortyBitNumber(c.before);
    }
}

TEST(IdArithmetic, DecimalTextIsClampedToTheLargestId)
{
    struct Case {
        const char* text;
        std::uint64_t value;
        bool tooLarge;
    };
    const Case cases[] = {
        {"4886718345", 4886718345u, false},
        {"1099511627775", kEm4001IdMax, false},
        {"1099511627776", kEm4001IdMax, true},
        {"9999999999999", kEm4001IdMax, true},
        {"0", 0, false},
        {"", 0, false},
        // Pasted text: the leading digits count, and no digits read as 0.
        {"12ab", 12, false},
        {"-5", 0, false},
        // Far more digits than the field takes must not wrap around into a small value.
        {"99999999999999999999999999", kEm4001IdMax, true},
    };
    for (const auto& c : cases) {
        const DecimalIdValue result = DecimalTextToNumber(c.text, kEm4001IdMax);
        EXPECT_EQ(result.value, c.value) << c.text;
        EXPECT_EQ(result.tooLarge, c.tooLarge) << c.text;
    }
}
