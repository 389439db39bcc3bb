#pragma once
#include "common/CKeyFilterEdit.h"

// Decimal input: digits only.
class CDecEdit : public CKeyFilterEdit {
public:
    CDecEdit() : CKeyFilterEdit(EditFieldKind::Dec) {}

    // Shows up to the first 8 bytes as a signed 64-bit decimal number.
    void SetBytes(const unsigned char* bytes, int count);
};
