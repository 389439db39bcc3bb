// A setting's value as an operator may have typed it into the settings file: taken
// only when it is exactly two hexadecimal digits per byte (blanks around allowed),
// and then it reads back as the same digits.
#include "FuzzCheck.h"

#include "common/Conversions.h"
#include "common/HexSetting.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 8);
    std::wstring text;
    while (input.remaining_bytes() > 0)
        text += static_cast<wchar_t>(input.ConsumeIntegral<std::uint16_t>() % 0x180);

    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    const std::wstring value = text.substr(first, last - first);
    const bool wellFormed = !value.empty() && value.size() == 2 * count && IsHexText(value);

    const auto bytes = ParseHexSetting(text, count);
    FUZZ_CHECK(bytes.has_value() == wellFormed);
    if (!bytes)
        return 0;
    FUZZ_CHECK(bytes->size() == count);
    std::wstring upper = value;
    for (wchar_t& c : upper)
        if (c >= L'a' && c <= L'f')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    FUZZ_CHECK(BytesToHex(*bytes) == upper);
    return 0;
}
