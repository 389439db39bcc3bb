/*
 * Stateless Win32 helpers: the dialog's path comes back as a wide string, and UTF-8 lines are
 * widened one by one before joining the message list.
 */
#include "batch/BatchPageControls.h"

#include "batch/Utf8Text.h"

#include <commdlg.h>

#include <cwchar>

namespace {

// The open-file dialog's filter: "Files (*.txt)|*.txt|All Files (*.*)|*.*" in the
// dialog's own form, pairs separated and ended by nulls.
constexpr wchar_t kListFileFilter[] = L"Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";
constexpr wchar_t kListFileDefaultExtension[] = L"File";
constexpr wchar_t kListFileInitialName[] = L"*.txt";
constexpr DWORD kListFilePathChars = 32768;

} // namespace

std::optional<std::wstring> AskIdListFile(HWND owner)
{
    std::wstring path = kListFileInitialName;
    // The added nulls end the initial name and give the dialog room to write the chosen path.
    path.resize(kListFilePathChars);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = kListFileFilter;
    ofn.lpstrFile = path.data();
    ofn.nMaxFile = kListFilePathChars;
    ofn.lpstrDefExt = kListFileDefaultExtension;
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    // Zero means cancelled or failed; both return nothing.
    if (!::GetOpenFileNameW(&ofn))
        return std::nullopt;
    // Without this cut the path would keep all 32768 characters, trailing nulls included.
    path.resize(std::wcslen(path.c_str()));
    return path;
}

void AddMessageLine(CListBox& list, const std::wstring& line)
{
    const int index = list.AddString(line.c_str());
    // A negative index means the line was not added.
    if (index >= 0)
        list.SetTopIndex(index);
}

void AddMessageLines(CListBox& list, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        AddMessageLine(list, Utf8ToWide(line));
}

void EnableDlgItems(HWND dialog, std::initializer_list<int> ids, bool enable)
{
    // An id missing from the dialog yields a null handle, which EnableWindow rejects; the
    // remaining ids are still switched.
    for (const int id : ids)
        ::EnableWindow(::GetDlgItem(dialog, id), enable);
}
