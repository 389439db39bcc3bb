#include "common/EditFieldBytes.h"

#include "common/Conversions.h"

#include "framework/Window.h"

#include <algorithm>
#include <string>

void SetByteLimit(HWND edit, int bytes)
{
    ::SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(2 * bytes), 0);
}

void SetBytes(HWND edit, const unsigned char* bytes, int count)
{
    if (bytes == nullptr)
        return;
    const std::wstring text = BytesToHex({bytes, static_cast<size_t>(std::max(count, 0))});
    ::SetWindowTextW(edit, text.c_str());
}

void SetUInt32(HWND edit, std::uint32_t value)
{
    const unsigned char bytes[] = {
        static_cast<unsigned char>(value),
        static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 24),
    };
    SetBytes(edit, bytes, sizeof bytes);
}

std::vector<unsigned char> GetBytes(HWND edit)
{
    return HexFieldToBytes(CWindow(edit).GetWindowText());
}

void SetDecimalBytes(HWND edit, const unsigned char* bytes, int count)
{
    if (bytes == nullptr)
        return;
    ::SetWindowTextW(edit, BytesToDecimal(bytes, count).c_str());
}
