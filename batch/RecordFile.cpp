/*
 * Appends rows to a record file whose name comes from the row's time, creating folder and file
 * when needed. Check and Append share Write: a check is an append of an empty line, so it meets
 * the same obstacles as a real row and may already write the header. The file is opened and closed
 * on each call. A failure comes back as the path concerned and the system's error text.
 */
#include "batch/RecordFile.h"

#include "batch/Utf8Text.h"
#include "common/Settings.h"
#include "framework/ModulePath.h"

#include <windows.h>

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
    // The first call returns the size with the terminating null, the second the length without it,
    // so the resize cuts the null off: 11, then 10 for C:\records.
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
    // Tested before the share prefix, because a path already in long form starts with two
    // backslashes too.
    if (full.starts_with(kLongPathPrefix))
        return full;
    // \\server\share becomes \\?\UNC\server\share; substr(2) drops the two leading backslashes.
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
    // When nothing but trimmed characters is left, find_last_not_of gives npos, and npos + 1 is 0,
    // so the whole text goes. Error 5 in English reads "Access is denied (error 5)".
    text.erase(text.find_last_not_of(L" \r\n.") + 1);
    return (text.empty() ? L"" : text + L" ") + L"(error " + std::to_wstring(error) + L")";
}

// Call it right after the failed call, before another system call replaces the last error.
RecordFailure Failure(const std::wstring& path)
{
    return {path, SystemErrorText(::GetLastError())};
}

// Creates the folder and the folders above it that are missing. Only the folder itself
// is judged: a drive or share above it cannot be created and need not be.
std::optional<RecordFailure> CreateFolder(const std::wstring& folder)
{
    // The search starts at index 3, behind the root of a drive path: for C:\a\b the loop creates
    // C:\a, and the call below creates C:\a\b.
    for (std::size_t slash = folder.find(L'\\', 3); slash != std::wstring::npos; slash = folder.find(L'\\', slash + 1))
        ::CreateDirectoryW(LongPath(folder.substr(0, slash)).c_str(), nullptr);
    if (!::CreateDirectoryW(LongPath(folder).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return Failure(folder);
    return std::nullopt;
}

// A write that took only part of the text counts as failed.
bool WriteAll(HANDLE file, const std::string& text)
{
    DWORD written = 0;
    return ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

// Whether the last byte of a file of size bytes ends a line.
bool EndsWithLineEnd(HANDLE file, LONGLONG size)
{
    // The OVERLAPPED only carries the 64-bit offset, split into halves. size must be at least 1.
    // Moving the file position does no harm, since appending writes go to the end regardless.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size - 1);
    at.OffsetHigh = static_cast<DWORD>((size - 1) >> 32);
    char last = 0;
    DWORD read = 0;
    return ::ReadFile(file, &last, 1, &read, &at) && read == 1 && last == '\n';
}

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

} // namespace

CRecordFile CRecordFile::Configured()
{
    // A relative folder is placed beside the executable; otherwise FullPath would resolve it
    // against the working directory.
    std::wstring folder = ReadTextSetting(L"Records", L"Folder", L"records");
    if (!IsAbsolute(folder))
        folder = PathBesideExecutable(L"\\" + folder);
    return CRecordFile(folder);
}

CRecordFile::CRecordFile(const std::wstring& folder) : m_folder(FullPath(folder))
{
    // Write puts its own backslash before the file name.
    while (m_folder.size() > 3 && m_folder.ends_with(L'\\'))
        m_folder.pop_back();
}

std::optional<RecordFailure> CRecordFile::Check(const RecordTime& time) const
{
    return Write(time, {});
}

std::optional<RecordFailure> CRecordFile::Append(const RecordRow& row) const
{
    return Write(row.time, RecordLine(row));
}

// Appending access alone (and reading): nothing written before can be overwritten.
std::optional<RecordFailure> CRecordFile::Write(const RecordTime& time, const std::string& line) const
{
    if (const std::optional<RecordFailure> failure = CreateFolder(m_folder))
        return failure;
    const std::wstring path = m_folder + L"\\" + Utf8ToWide(RecordFileName(time));
    // Reading access is needed for the look at the last byte. Sharing for writing lets another
    // program hold the same file open for appending.
    const HANDLE handle = ::CreateFileW(LongPath(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                       nullptr);
    // Tested before the handle is wrapped: INVALID_HANDLE_VALUE is not null, so FileHandle would
    // try to close it.
    if (handle == INVALID_HANDLE_VALUE)
        return Failure(path);
    const FileHandle file(handle);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size))
        return Failure(path);
    std::string text = size.QuadPart == 0 ? RecordHeaderLine() : std::string();
    // A line cut short by a full disk stays a line of its own: the next row starts on a new one.
    if (size.QuadPart > 0 && !EndsWithLineEnd(handle, size.QuadPart))
        text = "\r\n";
    text += line;
    // Header or line end and row go out in one call, and the flush comes before success is
    // reported, so that a row is not called recorded while it sits only in the system's cache.
    if (!WriteAll(handle, text) || !::FlushFileBuffers(handle))
        return Failure(path);
    return std::nullopt;
}

RecordTime RecordTimeNow()
{
    // UTC, not local time.
    SYSTEMTIME now{};
    ::GetSystemTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

std::string ComputerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    // On success length no longer includes the terminating null.
    if (!::GetComputerNameW(name, &length))
        return {};
    return WideToUtf8({name, length});
}
