#include "common/KeyRules.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <set>
#include <utility>

namespace {

constexpr unsigned kBackspace = 0x08;

// Every code from 0 to 0xFFFF that passes, mapped as the field hands it on.
std::map<unsigned, unsigned> PassingChars(EditFieldKind kind)
{
    std::map<unsigned, unsigned> passing;
    for (unsigned code = 0; code <= 0xFFFF; ++code)
        if (const auto out = FilterTypedChar(kind, code))
            passing[code] = *out;
    return passing;
}

std::set<unsigned> PassingKeys(EditFieldKind kind)
{
    std::set<unsigned> passing;
    for (unsigned key = 0; key <= 0xFF; ++key)
        if (AcceptsKeyDown(kind, key))
            passing.insert(key);
    return passing;
}

std::set<unsigned> Codes(std::initializer_list<std::pair<unsigned, unsigned>> ranges)
{
    std::set<unsigned> codes;
    for (const auto& [first, last] : ranges)
        for (unsigned code = first; code <= last; ++code)
            codes.insert(code);
    return codes;
}

std::map<unsigned, unsigned> Unchanged(const std::set<unsigned>& codes)
{
    std::map<unsigned, unsigned> map;
    for (unsigned code : codes)
        map[code] = code;
    return map;
}

} // namespace

TEST(KeyRules, HexFieldTypesDigitsAndUpperCasesLetters)
{
    auto expected = Unchanged(Codes({{kBackspace, kBackspace}, {'0', '9'}, {'A', 'F'}}));
    for (unsigned c = 'a'; c <= 'f'; ++c)
        expected[c] = c - 'a' + 'A';
    EXPECT_EQ(PassingChars(EditFieldKind::Hex), expected);
}

TEST(KeyRules, DecimalFieldTypesDigitsOnly)
{
    EXPECT_EQ(PassingChars(EditFieldKind::Dec), Unchanged(Codes({{kBackspace, kBackspace}, {'0', '9'}})));
}

TEST(KeyRules, DisplayFieldTakesOnlyBackspace)
{
    EXPECT_EQ(PassingChars(EditFieldKind::Display), Unchanged(Codes({{kBackspace, kBackspace}})));
}

TEST(KeyRules, KeyDownsThatReachTheControl)
{
    // Hex: digit keys, letter keys A-F and the keypad's 1 to 6 (0x61-0x66).
    EXPECT_EQ(PassingKeys(EditFieldKind::Hex), Codes({{kBackspace, kBackspace}, {0x30, 0x39}, {0x41, 0x46}, {0x61, 0x66}}));
    // Decimal: the keypad's keys (0x60-0x69) are refused; their characters still type.
    EXPECT_EQ(PassingKeys(EditFieldKind::Dec), Codes({{kBackspace, kBackspace}, {0x30, 0x39}}));
    EXPECT_EQ(PassingKeys(EditFieldKind::Display), Codes({{kBackspace, kBackspace}}));
}
