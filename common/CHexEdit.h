#pragma once
#include "common/CKeyFilterEdit.h"

#include <cstdint>
#include <vector>

// Hexadecimal input: digits and A-F only, lower-case letters typed as upper case.
class CHexEdit : public CKeyFilterEdit {
public:
    CHexEdit() : CKeyFilterEdit(EditFieldKind::Hex) {}

    void SetByteLimit(int bytes);
    void SetBytes(const unsigned char* bytes, int count);
    void SetUInt32(std::uint32_t value);
    std::vector<unsigned char> GetBytes() const;
};
