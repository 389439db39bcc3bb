#pragma once
#include <windows.h>

// A GDI object owned by its wrapper and deleted with it.
template <typename Handle>
class CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    ~CGdiObject() { DeleteObject(); }

    operator Handle() const { return m_hObject; }
    Handle GetSafeHandle() const { return m_hObject; }
    void DeleteObject()
    {
        if (m_hObject != nullptr)
            ::DeleteObject(m_hObject);
        m_hObject = nullptr;
    }

protected:
    bool Attach(Handle handle)
    {
        DeleteObject();
        m_hObject = handle;
        return handle != nullptr;
    }

    Handle m_hObject = nullptr;
};

class CBrush : public CGdiObject<HBRUSH> {
public:
    bool CreateSolidBrush(COLORREF colour) { return Attach(::CreateSolidBrush(colour)); }
};

class CFont : public CGdiObject<HFONT> {
public:
    // A font of the given height in tenths of a point on the screen.
    bool CreatePointFont(int tenthsOfPoint, const wchar_t* face);
};
