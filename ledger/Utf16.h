#pragma once
#include <string>
#include <string_view>

// UTF-8 and UTF-16 texts into each other, the same on Windows and elsewhere: the database
// speaks UTF-16 through its wide calls, the ledger keeps UTF-8. A byte or unit that is not
// part of a well-formed character becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// The UTF-8 text as a wide string, for the messages the operator sees.
std::wstring Utf8ToWideText(std::string_view text);
