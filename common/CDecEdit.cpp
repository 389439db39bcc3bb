#include "common/CDecEdit.h"

#include "common/EditFieldBytes.h"

void CDecEdit::SetBytes(const unsigned char* bytes, int count)
{
    SetDecimalBytes(m_hWnd, bytes, count);
}
