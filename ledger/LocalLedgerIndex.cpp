/*
 * Turns a records folder into the path of its index file: makes the directory if needed, then
 * names the file by a checksum of the folder's absolute, lower-cased path, so the same folder
 * gives the same file each time.
 */
#include "ledger/LocalLedgerIndex.h"

#include "ledger/Checksum.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <system_error>

std::filesystem::path LocalLedgerIndex(const std::wstring& recordsFolder)
{
    wchar_t* local = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)))
        folder = std::filesystem::path(local) / L"KorvelEM4305" / L"ledger-index";
    ::CoTaskMemFree(local);
    std::error_code error;
    // The error code decides, since create_directories also returns false when the directory
    // already exists.
    if (folder.empty() || (std::filesystem::create_directories(folder, error), error))
        return {};
    // Named by the records folder's full path as Windows compares paths: without case.
    std::wstring name = std::filesystem::absolute(recordsFolder, error).wstring();
    ::CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
    const std::uint64_t hash =
        Checksum(kChecksumStart, {reinterpret_cast<const char*>(name.data()), name.size() * sizeof(wchar_t)});
    wchar_t file[32] = {};
    std::swprintf(file, 32, L"%016llx.sqlite", static_cast<unsigned long long>(hash));
    return folder / file;
}
