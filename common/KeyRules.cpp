#include "common/KeyRules.h"

namespace {

constexpr unsigned kBackspace = 0x08;

constexpr bool InRange(unsigned code, unsigned first, unsigned last)
{
    return code >= first && code <= last;
}

constexpr bool IsDigit(unsigned code)
{
    return InRange(code, '0', '9');
}

bool PassesChar(EditFieldKind kind, unsigned code)
{
    switch (kind) {
    case EditFieldKind::Hex:
        return code == kBackspace || IsDigit(code) || InRange(code, 'A', 'F');
    case EditFieldKind::Dec:
        return code == kBackspace || IsDigit(code);
    case EditFieldKind::Display:
        return code == kBackspace;
    }
    return false;
}

} // namespace

std::optional<unsigned> FilterTypedChar(EditFieldKind kind, unsigned code)
{
    if (kind == EditFieldKind::Hex && InRange(code, 'a', 'f'))
        return code - 'a' + 'A';
    if (PassesChar(kind, code))
        return code;
    return std::nullopt;
}

bool AcceptsKeyDown(EditFieldKind kind, unsigned virtualKey)
{
    switch (kind) {
    case EditFieldKind::Hex:
        // The letter keys A-F are 0x41-0x46; 0x61-0x66 are the numeric keypad's 1 to 6.
        return virtualKey == kBackspace || IsDigit(virtualKey) || InRange(virtualKey, 0x41, 0x46)
            || InRange(virtualKey, 0x61, 0x66);
    case EditFieldKind::Dec:
        return virtualKey == kBackspace || IsDigit(virtualKey);
    case EditFieldKind::Display:
        return virtualKey == kBackspace;
    }
    return false;
}
