#include "common/HexSetting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct SettingCase {
    std::wstring text;
    std::size_t count;
    std::optional<Bytes> bytes;
};

TEST(HexSettingTest, TakesExactlyTwoDigitsPerByteAndNothingElse)
{
    const SettingCase cases[] = {
        {L"A5", 1, Bytes{0xA5}},
        {L"5a", 1, Bytes{0x5A}},
        {L" \t00 ", 1, Bytes{0x00}},
        {L"6B1E4D97", 4, Bytes{0x6B, 0x1E, 0x4D, 0x97}},
        {L"", 1, std::nullopt},
        {L"  ", 1, std::nullopt},
        {L"A", 1, std::nullopt},
        {L"A55", 1, std::nullopt},
        {L"0xA5", 1, std::nullopt},
        {L"G5", 1, std::nullopt},
        {L"A 5", 1, std::nullopt},
        {L"6B1E4D9", 4, std::nullopt},
        {L"6B1E4D97", 1, std::nullopt},
        {L"-1", 1, std::nullopt},
    };
    for (const SettingCase& c : cases)
        EXPECT_EQ(ParseHexSetting(c.text, c.count), c.bytes) << std::string(c.text.begin(), c.text.end());
}

} // namespace
