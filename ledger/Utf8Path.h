#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// File names between the ledger's UTF-8 texts and the file system's paths.
inline std::filesystem::path Utf8Path(std::string_view name)
{
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string Utf8Name(const std::filesystem::path& path)
{
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}
