#include "ledger/RecordFile.h"

#include "common/Settings.h"
#include "common/Utf8Text.h"
#include "framework/ModulePath.h"
#include "ledger/Journal.h"

#include <windows.h>

#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <memory>

namespace {

constexpr wchar_t kLongPathPrefix[] = L"\\\\?\\";
constexpr wchar_t kUncPrefix[] = L"\\\\";
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";

bool IsAbsolute(const std::wstring& path)
{
    return path.starts_with(L'\\') || path.starts_with(L'/') || (path.size() >= 2 && path[1] == L':');
}

std::wstring FullPath(const std::wstring& path)
{
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
    return full;
}

// The form of a full path that the wide file functions take beyond MAX_PATH.
std::wstring LongPath(const std::wstring& full)
{
    if (full.starts_with(kLongPathPrefix))
        return full;
    if (full.starts_with(kUncPrefix))
        return kLongUncPrefix + full.substr(2);
    return kLongPathPrefix + full;
}

std::wstring SystemErrorText(DWORD error)
{
    wchar_t* buffer = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = buffer ? buffer : L"";
    ::LocalFree(buffer);
    text.erase(text.find_last_not_of(L" \r\n.") + 1);
    return (text.empty() ? L"" : text + L" ") + L"(error " + std::to_wstring(error) + L")";
}

LedgerFailure Failure(const std::wstring& path)
{
    return {path, SystemErrorText(::GetLastError())};
}

// Creates the folder and the folders above it that are missing. Only the folder itself
// is judged: a drive or share above it cannot be created and need not be.
std::optional<LedgerFailure> CreateFolder(const std::wstring& folder)
{
    for (std::size_t slash = folder.find(L'\\', 3); slash != std::wstring::npos; slash = folder.find(L'\\', slash + 1))
        ::CreateDirectoryW(LongPath(folder.substr(0, slash)).c_str(), nullptr);
    if (!::CreateDirectoryW(LongPath(folder).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return Failure(folder);
    return std::nullopt;
}

bool WriteAll(HANDLE file, const std::string& text)
{
    DWORD written = 0;
    return ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

// Whether the last byte of a file of size bytes ends a line.
bool EndsWithLineEnd(HANDLE file, LONGLONG size)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size - 1);
    at.OffsetHigh = static_cast<DWORD>((size - 1) >> 32);
    char last = 0;
    DWORD read = 0;
    return ::ReadFile(file, &last, 1, &read, &at) && read == 1 && last == '\n';
}

// Opens a record file to append to it, waiting a moment while another process writes it.
HANDLE OpenToAppend(const std::wstring& path)
{
    for (int attempt = 0;; ++attempt) {
        const HANDLE handle = ::CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_SHARING_VIOLATION || attempt == 50)
            return handle;
        ::Sleep(20);
    }
}

// Whether a file can be made in the folder: a portable copy's folder takes files, an
// installed copy's does not on an operator's account.
bool CanWriteIn(const std::wstring& folder)
{
    const std::wstring probe = folder + L"\\records-probe-" + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
    const HANDLE handle = ::CreateFileW(LongPath(FullPath(probe)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(handle);
    return true;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id, const wchar_t* fallback)
{
    wchar_t* path = nullptr;
    std::wstring folder = fallback;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path)))
        folder = path;
    ::CoTaskMemFree(path);
    return folder;
}

std::wstring ProgramDataFolder()
{
    return KnownFolder(FOLDERID_ProgramData, L"C:\\ProgramData") + L"\\KorvelEM4305";
}

// %ProgramData%\KorvelEM4305\records, the program's folder there made so that every
// account of the station may add and change files in it (Users: modify, inherited).
std::wstring SharedRecordsFolder()
{
    const std::wstring program = ProgramDataFolder();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;0x1301bf;;;BU)", SDDL_REVISION_1,
                                                               &descriptor, nullptr)) {
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        ::CreateDirectoryW(program.c_str(), &attributes);
        ::LocalFree(descriptor);
    }
    return program + L"\\records";
}

// The installer lays this file beside the program; a copy unpacked from the zip has none.
bool IsInstalledCopy()
{
    return ::GetFileAttributesW(PathBesideExecutable(L"\\KorvelEM4305.installed").c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool HoldsJournalFiles(const std::wstring& folder)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(LongPath(folder + L"\\production-*.csv").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool journal = false;
    do {
        journal = IsJournalFileName(WideToUtf8(found.cFileName));
    } while (!journal && ::FindNextFileW(search, &found));
    ::FindClose(search);
    return journal;
}

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

} // namespace

CRecordFile CRecordFile::Configured()
{
    std::wstring folder = ReadTextSetting(L"Records", L"Folder", L"");
    if (folder.empty())
        return CRecordFile(IsInstalledCopy() ? SharedRecordsFolder() : PathBesideExecutable(L"\\records"));
    if (!IsAbsolute(folder))
        folder = PathBesideExecutable(L"\\" + folder);
    return CRecordFile(folder);
}

CRecordFile::CRecordFile(const std::wstring& folder) : m_folder(FullPath(folder))
{
    while (m_folder.size() > 3 && m_folder.ends_with(L'\\'))
        m_folder.pop_back();
}

// The ledger reads through the C runtime's file functions, which stop at MAX_PATH: a longer
// folder is read by its short (8.3) name, where the volume keeps those.
std::wstring CRecordFile::ReadableFolder() const
{
    constexpr std::size_t kLongestFileName = 96; // a journal file's name, with its station and port
    if (m_folder.size() + kLongestFileName < MAX_PATH)
        return m_folder;
    CreateFolder(m_folder);
    const std::wstring longForm = LongPath(m_folder);
    std::wstring shortForm(::GetShortPathNameW(longForm.c_str(), nullptr, 0), L'\0');
    shortForm.resize(::GetShortPathNameW(longForm.c_str(), shortForm.data(), static_cast<DWORD>(shortForm.size())));
    if (shortForm.starts_with(kLongUncPrefix))
        shortForm = kUncPrefix + shortForm.substr(std::size(kLongUncPrefix) - 1);
    else if (shortForm.starts_with(kLongPathPrefix))
        shortForm.erase(0, std::size(kLongPathPrefix) - 1);
    return shortForm.empty() ? m_folder : shortForm;
}

// An earlier version kept a copy's records beside the program when the account running it could
// write there, else in the common data folder, installed or not; without rights to the program's
// folder, Windows' file virtualisation may have sent them to the user's store. The folder in use
// is one of these places.
std::vector<std::wstring> CRecordFile::RecordsElsewhere() const
{
    if (!ReadTextSetting(L"Records", L"Folder", L"").empty())
        return {};
    const std::wstring beside = PathBesideExecutable(L"\\records");
    std::vector<std::wstring> places{beside, ProgramDataFolder() + L"\\records"};
    if (beside.size() > 2 && beside[1] == L':')
        places.push_back(KnownFolder(FOLDERID_LocalAppData, L"") + L"\\VirtualStore" + beside.substr(2));
    std::vector<std::wstring> elsewhere;
    for (const std::wstring& place : places) {
        if (::CompareStringOrdinal(place.c_str(), -1, m_folder.c_str(), -1, TRUE) != CSTR_EQUAL && HoldsJournalFiles(place))
            elsewhere.push_back(place);
    }
    return elsewhere;
}

std::optional<LedgerFailure> CRecordFile::Check() const
{
    if (const std::optional<LedgerFailure> failure = CreateFolder(m_folder))
        return failure;
    if (!CanWriteIn(m_folder))
        return Failure(m_folder);
    return std::nullopt;
}

// Appending access alone (and reading): nothing written before can be overwritten. Other
// processes may read the file meanwhile, and wait to write it.
std::optional<LedgerFailure> CRecordFile::Append(const std::string& fileName, const std::string& header,
                                                 const std::string& line)
{
    if (const std::optional<LedgerFailure> failure = CreateFolder(m_folder))
        return failure;
    const std::wstring path = m_folder + L"\\" + Utf8ToWide(fileName);
    const HANDLE handle = OpenToAppend(LongPath(path));
    if (handle == INVALID_HANDLE_VALUE)
        return Failure(path);
    const FileHandle file(handle);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size))
        return Failure(path);
    std::string text = size.QuadPart == 0 ? header : std::string();
    // A line cut short by a full disk stays a line of its own: the next row starts on a new one.
    if (size.QuadPart > 0 && !EndsWithLineEnd(handle, size.QuadPart))
        text = "\r\n";
    text += line;
    if (!WriteAll(handle, text) || !::FlushFileBuffers(handle))
        return Failure(path);
    return std::nullopt;
}
