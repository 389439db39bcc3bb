#pragma once
#include <string>
#include <string_view>

// The batch engine keeps its texts (list entries, counter lines) as UTF-8; the
// windows take UTF-16. Malformed UTF-8 shows as replacement characters.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
