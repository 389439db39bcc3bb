#include "framework/ModulePath.h"

#include <windows.h>

namespace {

// Wide-character paths reach this length; a longer one cannot exist.
constexpr DWORD kLongestPath = 32768;

std::wstring ExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= kLongestPath)
            return {};
        path.resize(path.size() * 2);
    }
}

} // namespace

std::wstring PathBesideExecutable(std::wstring_view name)
{
    std::wstring path = ExecutablePath();
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos)
        return {};
    path.resize(slash);
    path += name;
    return path;
}
