#include "framework/AppMessageBox.h"

#include "framework/FrameworkIds.h"

#include <string>

namespace {

std::wstring AppTitle()
{
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), AFX_IDS_APP_TITLE, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

} // namespace

int AppMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    const std::wstring title = caption != nullptr ? std::wstring(caption) : AppTitle();
    return ::MessageBoxW(owner, text, title.c_str(), type);
}
