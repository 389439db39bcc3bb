/*
 * Carries options between the controls of a batch dialog and a SeriesOptions value, and switches
 * groups of controls on and off around a run. One table ties each option box to the member it
 * shows and the option it changes, and reading, showing and looking up all walk it. The enabling
 * functions go through EnableDlgItems, which takes care of the keyboard focus. Nothing is kept
 * between calls: the state lives in the windows, the caller's options and the settings file.
 */
#include "pages/batch/BatchPageControls.h"

#include "batch/TagLock.h"
#include "common/Conversions.h"
#include "common/Settings.h"
#include "common/Utf8Text.h"
#include "res/resource.h"

#include <commdlg.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace {

// The open-file dialog's filter: "Files (*.txt)|*.txt|All Files (*.*)|*.*" in the
// dialog's own form, pairs separated and ended by nulls.
constexpr wchar_t kListFileFilter[] = L"Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";
constexpr wchar_t kListFileDefaultExtension[] = L"File";
constexpr wchar_t kListFileInitialName[] = L"*.txt";
constexpr DWORD kListFilePathChars = 32768;

// Added in this order; the sorted list shows them as EM4305, HITAG_S, T55X7.
constexpr const wchar_t* kChipTypes[] = {L"EM4305", L"T55X7", L"HITAG_S"};

// The toggle of the run is left out of both run lists: it has to stay enabled to stop the run, and
// it takes the focus from the controls that go off.
constexpr std::initializer_list<int> kReadRunControls = {IDC_BATCH_WRITE, IDC_BATCH_CHECK_CONTINUOUS,
                                                         IDC_BATCH_CHECK_INCREASE, IDC_BATCH_CHECK_FROMFILE};
constexpr std::initializer_list<int> kBatchRunControls = {IDC_BATCH_CHIPTYPE, IDC_BATCH_READ, IDC_BATCH_CHECK_CONTINUOUS,
                                                          IDC_BATCH_CHECK_INCREASE, IDC_BATCH_CHECK_FROMFILE};
constexpr std::initializer_list<int> kLockControls = {IDC_BATCH_CHECK_LOCK, IDC_BATCH_CHECK_PROTECT};
constexpr std::initializer_list<int> kPasswordControls = {IDC_BATCH_CHECK_PASSWORD, IDC_BATCH_PASSWORD,
                                                          IDC_BATCH_CHECK_CHANGEPW, IDC_BATCH_NEWPASSWORD};

// The option boxes, the options they show and the ones they change.
struct OptionBox {
    int id;
    bool SeriesOptions::*shows;
    SeriesOption option;
};
// A new option box needs a row here and nothing more to be read, shown and recognised. The chip
// type is a list, not a check box, and is handled apart.
constexpr OptionBox kOptionBoxes[] = {
    {IDC_BATCH_CHECK_PASSWORD, &SeriesOptions::password, SeriesOption::Password},
    {IDC_BATCH_CHECK_CHANGEPW, &SeriesOptions::changePassword, SeriesOption::ChangePassword},
    {IDC_BATCH_CHECK_CONTINUOUS, &SeriesOptions::continuous, SeriesOption::Continuous},
    {IDC_BATCH_CHECK_INCREASE, &SeriesOptions::increase, SeriesOption::Increase},
    {IDC_BATCH_CHECK_FROMFILE, &SeriesOptions::fromFile, SeriesOption::FromFile},
    {IDC_BATCH_CHECK_LOCK, &SeriesOptions::lock, SeriesOption::Lock},
    {IDC_BATCH_CHECK_PROTECT, &SeriesOptions::protect, SeriesOption::Protect},
};

void EnableDlgItems(HWND dialog, std::initializer_list<int> ids, bool enable)
{
    // A disabled control that kept the focus would keep its focus rectangle and take no keys:
    // the focus goes to the toggle of the run, which stays enabled.
    const HWND focus = ::GetFocus();
    // This has to come before the loop below, while the focused control is still enabled. If Write
    // starts a batch while the chip list has the focus, the Read toggle is not checked and the
    // focus goes to Write.
    if (!enable && std::ranges::any_of(ids, [&](int id) { return ::GetDlgItem(dialog, id) == focus; })) {
        const int toggle = ::IsDlgButtonChecked(dialog, IDC_BATCH_READ) == BST_CHECKED ? IDC_BATCH_READ : IDC_BATCH_WRITE;
        ::SetFocus(::GetDlgItem(dialog, toggle));
    }
    for (const int id : ids)
        ::EnableWindow(::GetDlgItem(dialog, id), enable);
}

} // namespace

std::optional<std::wstring> AskIdListFile(HWND owner)
{
    std::wstring path = kListFileInitialName;
    // Growing the string keeps the initial name and fills the rest with nulls, so the dialog gets
    // a terminated text in a buffer of the full size.
    path.resize(kListFilePathChars);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = kListFileFilter;
    ofn.lpstrFile = path.data();
    ofn.nMaxFile = kListFilePathChars;
    ofn.lpstrDefExt = kListFileDefaultExtension;
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    // False covers Cancel and also a failure of the dialog, such as a path too long for the
    // buffer; callers see no difference.
    if (!::GetOpenFileNameW(&ofn))
        return std::nullopt;
    // Cuts the string at the first null; otherwise it would keep its 32768 characters, and text
    // appended to it would land behind the nulls.
    path.resize(std::wcslen(path.c_str()));
    return path;
}

void FillChipTypes(CComboBox& chipTypes)
{
    for (const wchar_t* chip : kChipTypes)
        chipTypes.AddString(chip);
}

SeriesOptions ReadOptionControls(HWND dialog)
{
    SeriesOptions options;
    // The index in the sorted list is taken as the ChipType value: 0 for EM4305, 1 for HITAG_S, 2
    // for T55X7. A new chip name that sorts between these shifts the later ones, so the
    // enumeration must follow.
    options.chip = static_cast<ChipType>(::SendDlgItemMessageW(dialog, IDC_BATCH_CHIPTYPE, CB_GETCURSEL, 0, 0));
    for (const OptionBox& box : kOptionBoxes)
        options.*box.shows = ::IsDlgButtonChecked(dialog, box.id) == BST_CHECKED;
    return options;
}

// Setting a selection or a check mark from code sends no change or click notification, so a page
// can call this from its option handler without setting it off again.
void ShowOptionControls(HWND dialog, const SeriesOptions& options)
{
    ::SendDlgItemMessageW(dialog, IDC_BATCH_CHIPTYPE, CB_SETCURSEL, static_cast<WPARAM>(options.chip), 0);
    for (const OptionBox& box : kOptionBoxes)
        ::CheckDlgButton(dialog, box.id, options.*box.shows ? BST_CHECKED : BST_UNCHECKED);
}

// An empty result lets the caller go on to treat the id as an ordinary button.
std::optional<SeriesOption> OptionOfBox(int id)
{
    const auto box = std::find_if(std::begin(kOptionBoxes), std::end(kOptionBoxes), [id](const OptionBox& b) { return b.id == id; });
    if (box == std::end(kOptionBoxes))
        return std::nullopt;
    return box->option;
}

// A line wider than the list widens the range it scrolls over, so that it can be read to its end.
void AddMessageLine(CListBox& list, const std::wstring& line)
{
    const int index = list.AddString(line.c_str());
    // The list box answers a failed insertion with a negative number, which is no line to scroll
    // to.
    if (index < 0)
        return;
    list.SetTopIndex(index);
    constexpr int kMargin = 8; // the item's inset on either side
    const int width = list.TextWidth(line) + kMargin;
    // The range only grows: a line of 500 pixels makes it 508, and a later line of 300 leaves it
    // there.
    if (width > list.GetHorizontalExtent())
        list.SetHorizontalExtent(width);
}

void AddMessageLines(CListBox& list, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        AddMessageLine(list, Utf8ToWide(line));
}

void EnableReadRunControls(HWND dialog, bool enable)
{
    EnableDlgItems(dialog, kReadRunControls, enable);
}

void EnableBatchRunControls(HWND dialog, bool enable, ChipType chip)
{
    EnableDlgItems(dialog, kBatchRunControls, enable);
    // Switching off takes every password control. Switching on brings them back for EM4305 alone;
    // for another chip they are not touched and stay as they were.
    if (!enable || chip == ChipType::Em4305)
        EnableDlgItems(dialog, kPasswordControls, enable);
    // The two lock boxes do not come back as a group, since each depends on what the chip offers.
    if (enable)
        EnableLockControls(dialog, chip);
    else
        EnableDlgItems(dialog, kLockControls, false);
}

void EnablePasswordControls(HWND dialog, ChipType chip)
{
    EnableDlgItems(dialog, kPasswordControls, chip == ChipType::Em4305);
}

void EnableLockControls(HWND dialog, ChipType chip)
{
    EnableDlgItems(dialog, {IDC_BATCH_CHECK_LOCK}, LockOffered(chip));
    EnableDlgItems(dialog, {IDC_BATCH_CHECK_PROTECT}, PasswordProtectionOffered(chip));
}

std::optional<std::array<unsigned char, 4>> ReadProtectionPassword()
{
    const std::wstring text = ReadTextSetting(L"Batch", L"ProtectPassword", L"");
    // Exactly eight digits make exactly four bytes, so the copy below cannot read past the end:
    // 01020304 becomes 01 02 03 04. A shorter or longer text is refused, not padded or cut.
    if (text.size() != 8 || !IsHexText(text))
        return std::nullopt;
    std::array<unsigned char, 4> password{};
    const std::vector<unsigned char> bytes = HexToBytes(text);
    std::copy_n(bytes.begin(), password.size(), password.begin());
    return password;
}
