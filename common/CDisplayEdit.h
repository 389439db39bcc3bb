#pragma once
#include "common/CKeyFilterEdit.h"

#include <memory>
#include <type_traits>

// A field for showing values: nothing can be typed (Backspace still deletes), and
// it paints black text on the program's background colour.
class CDisplayEdit : public CKeyFilterEdit {
public:
    CDisplayEdit() : CKeyFilterEdit(EditFieldKind::Display) {}

    // Shows up to the first 8 bytes as a signed 64-bit decimal number.
    void SetBytes(const unsigned char* bytes, int count);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    HBRUSH CtlColor(HDC dc, UINT ctlColorMsg) override;

private:
    struct BrushDeleter {
        void operator()(HBRUSH brush) const { ::DeleteObject(brush); }
    };
    // Made when the control first paints, kept until the control is destroyed.
    std::unique_ptr<std::remove_pointer_t<HBRUSH>, BrushDeleter> m_brush;
};
