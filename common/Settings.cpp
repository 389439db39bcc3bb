#include "common/Settings.h"

#include "common/HexSetting.h"
#include "framework/ModulePath.h"

#include <windows.h>

#include <string_view>

namespace {

// Longer than any value a setting holds, so that an overlong value is seen as one.
constexpr DWORD kValueCapacity = 64;
// A text setting's first buffer; it grows until the whole text fits.
constexpr std::size_t kTextCapacity = 256;

} // namespace

std::vector<unsigned char> ReadHexSetting(const wchar_t* section, const wchar_t* key,
                                          std::span<const unsigned char> fallback)
{
    const std::vector<unsigned char> defaults(fallback.begin(), fallback.end());
    const std::wstring path = PathBesideExecutable(kSettingsFileName);
    if (path.empty())
        return defaults;
    wchar_t value[kValueCapacity] = {};
    const DWORD length = ::GetPrivateProfileStringW(section, key, L"", value, kValueCapacity, path.c_str());
    return ParseHexSetting(std::wstring_view(value, length), fallback.size()).value_or(defaults);
}

bool ReadSwitchSetting(const wchar_t* section, const wchar_t* key, bool fallback)
{
    const std::wstring path = PathBesideExecutable(kSettingsFileName);
    if (path.empty())
        return fallback;
    wchar_t value[kValueCapacity] = {};
    const DWORD length = ::GetPrivateProfileStringW(section, key, L"", value, kValueCapacity, path.c_str());
    const std::wstring_view text(value, length);
    return text == L"1" ? true : text == L"0" ? false : fallback;
}

std::wstring ReadTextSetting(const wchar_t* section, const wchar_t* key, const wchar_t* fallback)
{
    const std::wstring path = PathBesideExecutable(kSettingsFileName);
    if (path.empty())
        return fallback;
    // The reader trims the blanks; a text that fills the buffer to its last place may be cut.
    std::wstring value(kTextCapacity, L'\0');
    for (;;) {
        const DWORD length = ::GetPrivateProfileStringW(section, key, L"", value.data(), static_cast<DWORD>(value.size()),
                                                        path.c_str());
        if (length + 1 < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(value.size() * 2);
    }
    return value.empty() ? fallback : value;
}
