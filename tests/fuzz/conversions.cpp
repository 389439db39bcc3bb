// Hexadecimal, decimal and status conversions and the keystroke rules, fed arbitrary
// bytes and characters: what they produce must read back as what went in.
#include "FuzzCheck.h"

#include "common/Conversions.h"
#include "common/KeyRules.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace {

bool IsUpperHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F');
}

wchar_t Upper(wchar_t c)
{
    return c >= L'a' && c <= L'f' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

void CheckBytesRoundTrip(const std::vector<unsigned char>& bytes)
{
    const std::wstring hex = BytesToHex(bytes);
    FUZZ_CHECK(hex.size() == 2 * bytes.size());
    for (wchar_t c : hex)
        FUZZ_CHECK(IsUpperHexDigit(c));
    FUZZ_CHECK(HexToBytes(hex) == bytes);
    FUZZ_CHECK(HexFieldToBytes(hex) == bytes);
    FUZZ_CHECK(HexToBytes(std::string(hex.begin(), hex.end())) == bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto pair = ByteToHexChars(bytes[i]);
        FUZZ_CHECK(HexPairToByte(std::wstring{static_cast<wchar_t>(pair[0]), static_cast<wchar_t>(pair[1])}) == bytes[i]);
    }
}

// Text that is not all digits still converts, by the documented 8-bit arithmetic.
void CheckText(const std::wstring& text)
{
    const std::vector<unsigned char> bytes = HexToBytes(text);
    const std::vector<unsigned char> field = HexFieldToBytes(text);
    FUZZ_CHECK(bytes.size() == (text.size() + 1) / 2);
    FUZZ_CHECK(field.size() == bytes.size());
    if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0 && c < 256; })) {
        std::string narrow;
        for (wchar_t c : text)
            narrow += static_cast<char>(c);
        FUZZ_CHECK(HexToBytes(narrow) == bytes);
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned high = HexDigitValue(text[2 * i]);
        const bool pair = 2 * i + 1 < text.size();
        const unsigned low = pair ? HexDigitValue(text[2 * i + 1]) : 0;
        FUZZ_CHECK(bytes[i] == static_cast<unsigned char>(high * 16 + low));
        FUZZ_CHECK(field[i] == (pair ? bytes[i] : static_cast<unsigned char>(high)));
    }
    bool allDigits = true;
    for (wchar_t c : text) {
        const bool digit = IsUpperHexDigit(Upper(c));
        FUZZ_CHECK(IsHexText(std::wstring(1, c)) == digit);
        FUZZ_CHECK(digit ? HexDigitValue(c) < 16 : HexDigitValue(c) == static_cast<unsigned char>(c));
        allDigits = allDigits && digit;
    }
    FUZZ_CHECK(IsHexText(text) == allDigits);
    if (allDigits && text.size() % 2 == 0) {
        std::wstring upper;
        for (wchar_t c : text)
            upper += Upper(c);
        FUZZ_CHECK(BytesToHex(bytes) == upper);
    }
}

void CheckDecimal(const std::vector<unsigned char>& bytes, int count)
{
    const std::wstring text = BytesToDecimal(bytes.data(), count);
    const int used = count < 0 ? 0 : std::min<int>(count, 8);
    std::uint64_t expected = 0;
    for (int i = 0; i < used; ++i)
        expected = expected << 8 | bytes[i];
    wchar_t* end = nullptr;
    errno = 0;
    const long long shown = std::wcstoll(text.c_str(), &end, 10);
    FUZZ_CHECK(errno == 0 && *end == L'\0' && !text.empty());
    FUZZ_CHECK(static_cast<std::uint64_t>(shown) == expected);
    FUZZ_CHECK(text == std::to_wstring(shown)); // no leading zeros, a sign only when negative
}

void CheckErrorCode(int status)
{
    const std::string text = FormatErrorCode(status);
    FUZZ_CHECK(text.size() == 15 && text.starts_with("Error code:0x"));
    FUZZ_CHECK(IsUpperHexDigit(text[13]) && IsUpperHexDigit(text[14]));
    FUZZ_CHECK(std::stoi(text.substr(13), nullptr, 16) == (status & 0xFF));
    const std::wstring wide = FormatErrorCodeW(status);
    FUZZ_CHECK(std::string(wide.begin(), wide.end()) == text);
}

void CheckBytesEqual(const std::vector<unsigned char>& bytes, std::size_t changed)
{
    const int count = static_cast<int>(bytes.size());
    FUZZ_CHECK(BytesEqual(bytes.data(), bytes.data(), count));
    if (bytes.empty())
        return;
    std::vector<unsigned char> other = bytes;
    changed %= bytes.size();
    other[changed] ^= 0x5A;
    FUZZ_CHECK(!BytesEqual(bytes.data(), other.data(), count));
    FUZZ_CHECK(BytesEqual(bytes.data(), other.data(), static_cast<int>(changed)));
}

void CheckKeyRules(unsigned code)
{
    for (EditFieldKind kind : {EditFieldKind::Hex, EditFieldKind::Dec, EditFieldKind::Display}) {
        const auto passed = FilterTypedChar(kind, code);
        if (!passed)
            continue;
        // What reaches the control is a character the field shows as it is.
        FUZZ_CHECK(FilterTypedChar(kind, *passed) == passed);
        const bool digit = *passed >= '0' && *passed <= '9';
        const bool letter = *passed >= 'A' && *passed <= 'F';
        FUZZ_CHECK(*passed == 0x08 || (kind != EditFieldKind::Display && (digit || (kind == EditFieldKind::Hex && letter))));
        if (kind == EditFieldKind::Hex && *passed != 0x08)
            FUZZ_CHECK(IsHexText(std::wstring(1, static_cast<wchar_t>(*passed))));
    }
    FUZZ_CHECK(!AcceptsKeyDown(EditFieldKind::Display, code) || code == 0x08);
    FUZZ_CHECK(!AcceptsKeyDown(EditFieldKind::Dec, code) || AcceptsKeyDown(EditFieldKind::Hex, code));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const int status = input.ConsumeIntegral<int>();
    const int count = input.ConsumeIntegralInRange<int>(-2, 10);
    const unsigned code = input.ConsumeIntegral<std::uint32_t>();
    const std::size_t changed = input.ConsumeIntegral<std::uint8_t>();
    const bool wide = input.ConsumeBool();
    std::vector<unsigned char> bytes = input.ConsumeBytes<unsigned char>(input.ConsumeIntegralInRange<std::size_t>(0, 64));
    std::wstring text;
    while (input.remaining_bytes() > 0)
        text += wide ? static_cast<wchar_t>(input.ConsumeIntegral<std::uint16_t>())
                     : static_cast<wchar_t>(input.ConsumeIntegral<unsigned char>());

    CheckBytesRoundTrip(bytes);
    CheckText(text);
    bytes.resize(std::max<std::size_t>(bytes.size(), 8));
    CheckDecimal(bytes, count);
    CheckErrorCode(status);
    CheckBytesEqual(bytes, changed);
    CheckKeyRules(code);
    return 0;
}
