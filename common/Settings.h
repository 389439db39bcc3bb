#pragma once
#include <span>
#include <string>
#include <vector>

// The program's settings, which the operator edits by hand: the file KorvelEM4305.ini
// in the executable's folder, one section per subject. Hexadecimal keys hold a fixed
// number of bytes, two digits a byte, first byte first, digits of either case.

// The settings file's name as PathBesideExecutable takes it.
constexpr wchar_t kSettingsFileName[] = L"\\KorvelEM4305.ini";

// The bytes of the key's value; fallback when the file or the key is missing or the
// value is not exactly 2 x fallback.size() hexadecimal digits.
std::vector<unsigned char> ReadHexSetting(const wchar_t* section, const wchar_t* key,
                                          std::span<const unsigned char> fallback);

// A switch written as 1 (on) or 0 (off); fallback when the file or the key is missing or
// the value is anything else.
bool ReadSwitchSetting(const wchar_t* section, const wchar_t* key, bool fallback);

// The key's text, trimmed of blanks; fallback when the file or the key is missing or
// the text is empty. Text beyond ASCII needs the file saved as UTF-16 ("Unicode").
std::wstring ReadTextSetting(const wchar_t* section, const wchar_t* key, const wchar_t* fallback);
