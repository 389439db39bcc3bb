#pragma once
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The bytes of a setting written as exactly two hexadecimal digits per byte (either
// case, blanks around them ignored), for a setting of count bytes; nothing when the
// text is anything else, so that a malformed value never reaches a tag.
std::optional<std::vector<unsigned char>> ParseHexSetting(std::wstring_view text, std::size_t count);
