#include "common/CHexEdit.h"

#include "common/EditFieldBytes.h"

void CHexEdit::SetByteLimit(int bytes)
{
    ::SetByteLimit(m_hWnd, bytes);
}

void CHexEdit::SetBytes(const unsigned char* bytes, int count)
{
    ::SetBytes(m_hWnd, bytes, count);
}

void CHexEdit::SetUInt32(std::uint32_t value)
{
    ::SetUInt32(m_hWnd, value);
}

std::vector<unsigned char> CHexEdit::GetBytes() const
{
    return ::GetBytes(m_hWnd);
}
