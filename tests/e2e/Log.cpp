#include "tests/e2e/Log.h"

#include <windows.h>

#include <cstdio>

namespace {
FILE* g_log = nullptr;
}

std::string ToUtf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), size, nullptr,
                        nullptr);
    return utf8;
}

void OpenLog(const std::wstring& path)
{
    g_log = _wfopen(path.c_str(), L"wb");
}

void Log(const std::wstring& line)
{
    const std::string utf8 = ToUtf8(line) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
    if (g_log) {
        std::fwrite(utf8.data(), 1, utf8.size(), g_log);
        std::fflush(g_log);
    }
}
