#include "framework/GdiObject.h"

#include <cwchar>

bool CFont::CreatePointFont(int tenthsOfPoint, const wchar_t* face)
{
    const HDC screen = ::GetDC(nullptr);
    LOGFONTW font{};
    font.lfHeight = -::MulDiv(tenthsOfPoint, ::GetDeviceCaps(screen, LOGPIXELSY), 720);
    font.lfCharSet = DEFAULT_CHARSET;
    ::ReleaseDC(nullptr, screen);
    std::wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return Attach(::CreateFontIndirectW(&font));
}
