#include "common/Conversions.h"

#include <algorithm>
#include <cstdint>

namespace {

char HexDigit(unsigned value)
{
    return static_cast<char>(value <= 9 ? '0' + value : 'A' + (value - 10));
}

// 8-bit arithmetic on purpose: for characters that are not digits the high
// value keeps only its low four bits after the shift.
unsigned char CombineHexDigits(wchar_t high, wchar_t low)
{
    return static_cast<unsigned char>(HexDigitValue(high) * 16 + HexDigitValue(low));
}

template <class Char>
std::vector<unsigned char> HexTextToBytes(std::basic_string_view<Char> text)
{
    std::vector<unsigned char> bytes;
    bytes.reserve((text.size() + 1) / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const wchar_t low = i + 1 < text.size() ? static_cast<wchar_t>(text[i + 1]) : L'0';
        bytes.push_back(CombineHexDigits(static_cast<wchar_t>(text[i]), low));
    }
    return bytes;
}

} // namespace

std::array<char, 2> ByteToHexChars(unsigned char value)
{
    return {HexDigit(value / 16), HexDigit(value % 16)};
}

unsigned char HexDigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return static_cast<unsigned char>(c - 0x30);
    if (c >= L'A' && c <= L'F')
        return static_cast<unsigned char>(c - 0x37);
    if (c >= L'a' && c <= L'f')
        return static_cast<unsigned char>(c - 0x57);
    return static_cast<unsigned char>(c);
}

bool IsHexText(std::wstring_view text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f');
    });
}

unsigned char HexPairToByte(std::wstring_view digits)
{
    switch (digits.size()) {
    case 1:
        return HexDigitValue(digits[0]);
    case 2:
        return CombineHexDigits(digits[0], digits[1]);
    default:
        return 0;
    }
}

std::string BytesToHexA(std::span<const unsigned char> bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char value : bytes) {
        const auto digits = ByteToHexChars(value);
        text += digits[0];
        text += digits[1];
    }
    return text;
}

std::wstring BytesToHex(std::span<const unsigned char> bytes)
{
    const std::string text = BytesToHexA(bytes);
    return std::wstring(text.begin(), text.end());
}

std::vector<unsigned char> HexToBytes(std::string_view text)
{
    return HexTextToBytes(text);
}

std::vector<unsigned char> HexToBytes(std::wstring_view text)
{
    return HexTextToBytes(text);
}

std::vector<unsigned char> HexFieldToBytes(std::wstring_view text)
{
    std::vector<unsigned char> bytes;
    bytes.reserve((text.size() + 1) / 2);
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(HexPairToByte(text.substr(i, 2)));
    return bytes;
}

std::wstring BytesToDecimal(const unsigned char* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < std::min(count, 8); ++i)
        value = value * 256 + bytes[i];
    return std::to_wstring(static_cast<std::int64_t>(value));
}

std::string FormatErrorCode(int status)
{
    const auto digits = ByteToHexChars(static_cast<unsigned char>(status));
    return std::string("Error code:0x") + digits[0] + digits[1];
}

std::wstring FormatErrorCodeW(int status)
{
    const std::string text = FormatErrorCode(status);
    return std::wstring(text.begin(), text.end());
}

bool BytesEqual(const unsigned char* a, const unsigned char* b, int count)
{
    return count <= 0 || std::equal(a, a + count, b);
}
