#include "common/HexSetting.h"

#include "common/Conversions.h"

std::optional<std::vector<unsigned char>> ParseHexSetting(std::wstring_view text, std::size_t count)
{
    constexpr std::wstring_view kBlanks = L" \t";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::wstring_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    if (text.size() != 2 * count || !IsHexText(text))
        return std::nullopt;
    return HexToBytes(text);
}
