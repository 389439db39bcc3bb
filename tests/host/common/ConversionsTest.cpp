#include "common/Conversions.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

} // namespace

TEST(Conversions, ByteToHexCharsGivesUpperCaseHighHalfFirst)
{
    const struct {
        unsigned char value;
        const char* digits;
    } cases[] = {{0x00, "00"}, {0x9A, "9A"}, {0xFF, "FF"}, {0x0F, "0F"}, {0xA0, "A0"}};
    for (const auto& c : cases) {
        const auto digits = ByteToHexChars(c.value);
        EXPECT_EQ(std::string(digits.begin(), digits.end()), c.digits) << int(c.value);
    }
}

TEST(Conversions, HexDigitValueOfDigitsAndOtherCharacters)
{
    const struct {
        wchar_t c;
        unsigned char value;
    } cases[] = {
        {L'0', 0}, {L'9', 9}, {L'A', 10}, {L'F', 15}, {L'a', 10}, {L'f', 15},
        // Anything else keeps its own 8-bit code.
        {L'G', 0x47}, {L'g', 0x67}, {L' ', 0x20}, {L'@', 0x40}, {L'`', 0x60}, {L'\u4E2D', 0x2D},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexDigitValue(c.c), c.value) << int(c.c);
}

TEST(Conversions, IsHexTextAcceptsOnlyDigitsOfEitherCase)
{
    EXPECT_TRUE(IsHexText(L""));
    EXPECT_TRUE(IsHexText(L"0123456789ABCDEFabcdef"));
    for (const wchar_t* text : {L"12 4", L"1G", L"-1", L"\x05", L"\xFF11", L"\xFF21"}) // U+FF11, U+FF21: full-width 1 and A
        EXPECT_FALSE(IsHexText(text));
}

TEST(Conversions, HexPairToByteByCount)
{
    const struct {
        std::wstring_view digits;
        unsigned char value;
    } cases[] = {
        {L"7", 0x07}, {L"D", 0x0D}, {L"7F", 0x7F}, {L"a0", 0xA0}, {L"123", 0}, {L"", 0},
        // 8-bit arithmetic for characters that are not digits: 0x47 * 16 keeps 0x70.
        {L"G0", 0x70}, {L"1G", 0x57},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexPairToByte(c.digits), c.value) << std::string(c.digits.begin(), c.digits.end());
}

TEST(Conversions, BytesToHexJoinsPairsInBufferOrder)
{
    EXPECT_EQ(BytesToHex(Bytes{0x01, 0xAB, 0x00}), L"01AB00");
    EXPECT_EQ(BytesToHex(Bytes{}), L"");
    EXPECT_EQ(BytesToHex(Bytes{0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}), L"FEDCBA9876543210");
}

TEST(Conversions, HexToBytesPutsALoneLastDigitIntoTheHighHalf)
{
    const struct {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"01ab", {0x01, 0xAB}}, {"ABC", {0xAB, 0xC0}}, {"A", {0xA0}}, {"", {}},
        {"1G", {0x57}}, {"0123456789", {0x01, 0x23, 0x45, 0x67, 0x89}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexToBytes(std::string_view(c.text)), c.bytes) << c.text;
        const std::string narrow(c.text);
        EXPECT_EQ(HexToBytes(std::wstring(narrow.begin(), narrow.end())), c.bytes) << c.text;
    }
}

TEST(Conversions, HexToBytesReadsHighBytesOfNarrowTextByTheirCode)
{
    // A stray byte from a file: its own code, as for any other non-digit.
    EXPECT_EQ(HexToBytes(std::string_view("\xC0" "0")), (Bytes{0x00}));
    EXPECT_EQ(HexToBytes(std::string_view("0\xC0")), (Bytes{0xC0}));
}

TEST(Conversions, HexFieldToBytesMakesALoneLastDigitAByteOfItsOwn)
{
    const struct {
        std::wstring_view text;
        Bytes bytes;
    } cases[] = {
        {L"", {}}, {L"ABC", {0xAB, 0x0C}}, {L"1234567", {0x12, 0x34, 0x56, 0x07}},
        {L"12345678", {0x12, 0x34, 0x56, 0x78}}, {L"7", {0x07}}, {L"1G", {0x57}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexFieldToBytes(c.text), c.bytes) << std::string(c.text.begin(), c.text.end());
}

TEST(Conversions, BytesToDecimalReadsUpToEightBytesAsSigned64Bit)
{
    const struct {
        Bytes bytes;
        const wchar_t* text;
    } cases[] = {
        {{}, L"0"},
        {{0x00}, L"0"},
        {{0x01, 0x02}, L"258"},
        {{0x01, 0x23, 0x45, 0x67, 0x89}, L"4886718345"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, L"-1"},
        {{0x80, 0, 0, 0, 0, 0, 0, 0}, L"-9223372036854775808"},
        {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, L"9223372036854775807"},
        // Only the first 8 of 9 bytes count.
        {{0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03}, L"258"},
        // Fewer than 8 bytes are never negative.
        {{0xFF, 0xFF, 0xFF, 0xFF}, L"4294967295"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BytesToDecimal(c.bytes.data(), static_cast<int>(c.bytes.size())), c.text) << c.bytes.size();
    const unsigned char one = 1;
    EXPECT_EQ(BytesToDecimal(&one, -3), L"0");
}

TEST(Conversions, FormatErrorCodeShowsTheLowByte)
{
    const struct {
        int status;
        const char* text;
    } cases[] = {
        {0, "Error code:0x00"}, {1, "Error code:0x01"}, {0x1F, "Error code:0x1F"}, {0x1B7, "Error code:0xB7"},
        {-1, "Error code:0xFF"}, {INT_MIN, "Error code:0x00"}, {0xFE, "Error code:0xFE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatErrorCode(c.status), c.text) << c.status;
        const std::string narrow(c.text);
        EXPECT_EQ(FormatErrorCodeW(c.status), std::wstring(narrow.begin(), narrow.end())) << c.status;
    }
}

TEST(Conversions, BytesEqualComparesOnlyTheCount)
{
    const unsigned char a[] = {1, 2, 3, 4};
    const unsigned char b[] = {1, 2, 3, 5};
    EXPECT_FALSE(BytesEqual(a, b, 4));
    EXPECT_TRUE(BytesEqual(a, b, 3));
    EXPECT_TRUE(BytesEqual(a, b, 0));
    EXPECT_TRUE(BytesEqual(a, b, -1));
    EXPECT_FALSE(BytesEqual(a + 3, b + 3, 1));
}
