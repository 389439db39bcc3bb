#include "tests/e2e/UiDriver.h"

#include "tests/e2e/Log.h"
#include "tests/e2e/StepFailure.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

constexpr wchar_t kMainCaption[] = L"Vantreo 300 Ferrolyn DEMO V1.01";
constexpr int kMessageBoxTextId = 0xFFFF;
// The question before a running series is left; the box carries the application title.
constexpr wchar_t kStopSeriesQuestion[] = L"正在批量写卡，是否停止？/A series is running: stop it?";
constexpr wchar_t kAppTitle[] = L"Vantreo300 Ferrolyn DEMO V1.01";
constexpr int kMenuResource = 128;
// File-name field of the open-file dialog: a combo box holding an edit in the explorer-style
// dialog, a plain edit in the old style.
constexpr int kFileNameComboId = 0x47C;
constexpr int kFileNameEditId = 0x480;

std::wstring ClassName(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::wstring Joined(const std::vector<std::wstring>& lines)
{
    std::wstring all;
    for (const auto& line : lines)
        all += (all.empty() ? L"" : L" | ") + line;
    return all;
}

BOOL CALLBACK VisitWindow(HWND window, LPARAM visit)
{
    return (*reinterpret_cast<const std::function<bool(HWND)>*>(visit))(window);
}

// Calls `visit` for the top-level windows (parent null) or the descendants of `parent`
// until it returns false.
void ForEachWindow(HWND parent, const std::function<bool(HWND)>& visit)
{
    const auto param = reinterpret_cast<LPARAM>(&visit);
    parent ? EnumChildWindows(parent, VisitWindow, param) : EnumWindows(VisitWindow, param);
}

HWND FindDescendant(HWND parent, const std::function<bool(HWND)>& match)
{
    HWND found = nullptr;
    ForEachWindow(parent, [&](HWND window) {
        if (match(window))
            found = window;
        return !found;
    });
    return found;
}

void PostKey(HWND window, UINT virtualKey)
{
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(window, WM_KEYDOWN, virtualKey, scan | 1);
    PostMessageW(window, WM_KEYUP, virtualKey, scan | 1 | (1u << 30) | (1u << 31));
}

} // namespace

LRESULT CUiDriver::Query(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const
{
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result))
        return static_cast<LRESULT>(result);
    // A window that went while it was asked (a page being replaced) answers as an empty one.
    if (!IsWindow(window))
        return 0;
    Fail(L"query a window of the program", L"an answer within 5 s",
         L"no answer to message " + std::to_wstring(message) + L" from a " + ClassName(window) + L", error " +
             std::to_wstring(GetLastError()));
}

std::wstring CUiDriver::Text(HWND window) const
{
    const auto length = Query(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const auto copied = Query(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(copied));
    return text;
}

std::vector<HWND> CUiDriver::TopLevelDialogs() const
{
    std::vector<HWND> found;
    ForEachWindow(nullptr, [&](HWND window) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid == m_run.Pid() && IsWindowVisible(window) && ClassName(window) == L"#32770")
            found.push_back(window);
        return true;
    });
    return found;
}

HWND CUiDriver::FindMessageBox() const
{
    for (HWND dialog : TopLevelDialogs())
        if (GetDlgItem(dialog, kMessageBoxTextId) && !GetDlgItem(dialog, kFileNameComboId) &&
            !GetDlgItem(dialog, kFileNameEditId))
            return dialog;
    return nullptr;
}

HWND CUiDriver::FindOpenFileDialog() const
{
    for (HWND dialog : TopLevelDialogs())
        if (GetDlgItem(dialog, kFileNameComboId) || GetDlgItem(dialog, kFileNameEditId))
            return dialog;
    return nullptr;
}

void CUiDriver::FailOnUnexpected(const std::wstring& step, EBoxes boxes) const
{
    DWORD exitCode = 0;
    if (m_run.HasExited(&exitCode))
        Fail(step, L"the program running", L"the program ended with exit code " + std::to_wstring(exitCode));
    if (HWND box = boxes == EBoxes::Unexpected ? FindMessageBox() : nullptr)
        Fail(step, L"no message box",
             L"message box " + Quoted(Text(box)) + L": " + Quoted(Text(GetDlgItem(box, kMessageBoxTextId))));
}

void CUiDriver::WaitUntil(const std::wstring& step, const std::wstring& expected, const std::function<bool()>& done,
                          DWORD timeoutMs, EBoxes boxes)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (done())
            return;
        FailOnUnexpected(step, boxes);
        if (GetTickCount64() > end)
            Fail(step, expected, L"not within " + std::to_wstring(timeoutMs / 1000.0).substr(0, 4) + L" s");
        Sleep(20);
    }
}

void CUiDriver::WaitForMainWindow()
{
    const DWORD pid = m_run.Pid();
    WaitUntil(L"wait for the main window", Quoted(kMainCaption), [&] {
        m_main = FindWindowW(nullptr, kMainCaption);
        DWORD owner = 0;
        GetWindowThreadProcessId(m_main, &owner);
        return m_main && owner == pid && IsWindowVisible(m_main);
    }, kStartTimeoutMs);
}

void CUiDriver::ChooseMenu(const std::wstring& popup, const std::wstring& item)
{
    const std::wstring step = L"menu " + popup + L" > " + item;
    // Wine keeps a menu inside its owner process, out of another process's reach: the item's
    // place is read from the menu resource that the frame loads.
    const std::wstring exe = (m_run.Folder() / L"KorvelEM4305.exe").wstring();
    HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    HMENU bar = image ? LoadMenuW(image, MAKEINTRESOURCEW(kMenuResource)) : nullptr;
    if (!bar)
        Fail(step, L"menu resource " + std::to_wstring(kMenuResource) + L" in " + exe, L"none");
    auto textOf = [](HMENU menu, int index) {
        wchar_t text[128] = {};
        GetMenuStringW(menu, static_cast<UINT>(index), text, 128, MF_BYPOSITION);
        return std::wstring(text);
    };
    std::wstring seen;
    UINT id = 0;
    int position = 0;
    for (int p = 0; p < GetMenuItemCount(bar) && !id; ++p) {
        seen += Quoted(textOf(bar, p)) + L" ";
        if (textOf(bar, p) != popup)
            continue;
        HMENU sub = GetSubMenu(bar, p);
        seen = L"items ";
        for (int i = 0; i < GetMenuItemCount(sub) && !id; ++i) {
            seen += Quoted(textOf(sub, i)) + L" ";
            if (textOf(sub, i) == item)
                id = GetMenuItemID(sub, i), position = i;
        }
    }
    DestroyMenu(bar);
    FreeLibrary(image);
    if (!id)
        Fail(step, Quoted(popup) + L" > " + Quoted(item), seen);
    Log(step + L" (" + std::to_wstring(id) + L")");
    // As the keyboard would: Alt with the popup's mnemonic opens it, the arrow keys walk to the
    // item, Enter chooses it.
    const auto mnemonic = popup.find(L'&');
    const UINT key = static_cast<UINT>(towupper(popup[mnemonic + 1]));
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(m_main, WM_SYSKEYDOWN, key, scan | 1 | (1 << 29));
    PostMessageW(m_main, WM_SYSKEYUP, key, scan | 1 | (1 << 29) | (1u << 30) | (1u << 31));
    HWND menu = nullptr;
    WaitUntil(step + L": popup opens", L"the popup menu shown", [&] {
        menu = FindDescendant(nullptr, [&](HWND window) {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            return pid == m_run.Pid() && IsWindowVisible(window) && ClassName(window) == L"#32768";
        });
        return menu != nullptr;
    });
    for (int i = 0; i < position; ++i)
        PostKey(m_main, VK_DOWN);
    PostKey(m_main, VK_RETURN);
    WaitUntil(step + L": popup closes", L"the popup menu gone", [&] { return !IsWindowVisible(menu); });
}

HWND CUiDriver::WaitForPage(int controlId, const std::wstring& controlText)
{
    HWND page = nullptr;
    WaitUntil(L"wait for the page with " + Quoted(controlText),
              L"a child dialog in the upper pane holding control " + std::to_wstring(controlId) + L" " +
                  Quoted(controlText),
              [&] {
                  page = FindDescendant(m_main, [&](HWND window) {
                      HWND control = GetDlgItem(window, controlId);
                      return ClassName(window) == L"#32770" && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) &&
                             IsWindowVisible(window) && control && Text(control) == controlText;
                  });
                  return page != nullptr;
              });
    return page;
}

HWND CUiDriver::Control(HWND page, int id) const
{
    HWND control = GetDlgItem(page, id);
    if (!control)
        Fail(L"find control " + std::to_wstring(id), L"a control with this id on the page", L"none");
    return control;
}

std::wstring CUiDriver::ToolbarField(int id) const
{
    HWND field = FindDescendant(m_main, [&](HWND window) { return GetDlgCtrlID(window) == id; });
    if (!field)
        Fail(L"find toolbar field " + std::to_wstring(id), L"a child of the toolbar with this id", L"none");
    return Text(field);
}

void CUiDriver::WaitForToolbarField(const std::wstring& step, int id, const std::wstring& expected)
{
    std::wstring seen;
    try {
        WaitUntil(step, Quoted(expected), [&] { return (seen = ToolbarField(id)) == expected; }, 5000);
    } catch (CStepFailure& failure) {
        failure.seen += L"; field reads " + Quoted(seen);
        throw;
    }
}

void CUiDriver::WaitForText(const std::wstring& step, HWND window, const std::wstring& expected)
{
    std::wstring seen;
    try {
        WaitUntil(step, Quoted(expected), [&] { return (seen = Text(window)) == expected; }, 5000);
    } catch (CStepFailure& failure) {
        failure.seen += L"; text reads " + Quoted(seen);
        throw;
    }
}

void CUiDriver::Type(HWND edit, const std::wstring& text)
{
    // A click puts the focus (and the caret) into the field, as the operator's would.
    PostMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    PostMessageW(edit, EM_SETSEL, 0, -1);
    PostKey(edit, VK_DELETE);
    for (wchar_t c : text)
        PostMessageW(edit, WM_CHAR, c, 1);
}

void CUiDriver::Click(HWND button)
{
    const std::wstring name = Text(button);
    if (!IsWindowVisible(button) || !IsWindowEnabled(button))
        Fail(L"click " + Quoted(name), L"a visible, enabled control", L"hidden or disabled");
    Log(L"click " + Quoted(name));
    PostMessageW(button, BM_CLICK, 0, 0);
}

bool CUiDriver::IsChecked(HWND button) const { return Query(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CUiDriver::WaitForCheck(const std::wstring& step, HWND button, bool checked)
{
    WaitUntil(step, Quoted(Text(button)) + (checked ? L" checked" : L" not checked"),
              [&] { return IsChecked(button) == checked; }, 5000);
}

void CUiDriver::SelectComboItem(HWND combo, const std::wstring& item)
{
    const auto count = Query(combo, CB_GETCOUNT, 0, 0);
    std::vector<std::wstring> items;
    for (WPARAM i = 0; i < static_cast<WPARAM>(count); ++i) {
        std::wstring text(static_cast<size_t>(Query(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        text.resize(static_cast<size_t>(Query(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        if (text == item) {
            Log(L"select " + Quoted(item));
            Query(combo, CB_SETCURSEL, i, 0);
            // The notification a user's choice sends; setting the selection alone sends none.
            PostMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(combo));
            return;
        }
        items.push_back(text);
    }
    Fail(L"select " + Quoted(item), L"an item " + Quoted(item), L"items " + Joined(items));
}

std::vector<std::wstring> CUiDriver::ListLines(HWND list) const
{
    std::vector<std::wstring> lines;
    const auto count = Query(list, LB_GETCOUNT, 0, 0);
    for (WPARAM i = 0; i < static_cast<WPARAM>(count); ++i) {
        // A line the program removes meanwhile (the list emptied) answers LB_ERR and is left out.
        const auto length = Query(list, LB_GETTEXTLEN, i, 0);
        if (length == LB_ERR)
            break;
        std::wstring line(static_cast<size_t>(length) + 1, L'\0');
        const auto copied = Query(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        if (copied == LB_ERR)
            break;
        line.resize(static_cast<size_t>(copied));
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::wstring> CUiDriver::WaitForListLines(const std::wstring& step, HWND list, size_t count,
                                                      DWORD timeoutMs)
{
    std::vector<std::wstring> lines;
    try {
        WaitUntil(step, std::to_wstring(count) + L" lines in the message list",
                  [&] { return (lines = ListLines(list)).size() >= count; }, timeoutMs);
    } catch (CStepFailure& failure) {
        failure.seen += L"; " + std::to_wstring(lines.size()) + L" lines: " + Joined(lines);
        throw;
    }
    return lines;
}

std::optional<std::wstring> CUiDriver::MessageBoxText() const
{
    if (HWND box = FindMessageBox())
        return Text(GetDlgItem(box, kMessageBoxTextId));
    return std::nullopt;
}

void CUiDriver::AnswerMessageBox(const std::wstring& step, const std::wstring& expectedText,
                                 const std::wstring& expectedCaption, int button)
{
    HWND box = nullptr;
    WaitUntil(step, L"message box " + Quoted(expectedText), [&] { return (box = FindMessageBox()) != nullptr; },
              kTimeoutMs, EBoxes::Awaited);
    const std::wstring text = Text(GetDlgItem(box, kMessageBoxTextId));
    const std::wstring caption = Text(box);
    Log(L"message box " + Quoted(caption) + L": " + Quoted(text));
    Expect(step + L": message box text", expectedText, text);
    Expect(step + L": message box caption", expectedCaption, caption);
    HWND pressed = GetDlgItem(box, button);
    if (!pressed)
        Fail(step, L"a button " + std::to_wstring(button) + L" on the message box", L"none");
    PostMessageW(pressed, BM_CLICK, 0, 0);
    WaitUntil(step + L": message box closes", L"the box gone", [&] { return !IsWindow(box); }, 5000,
              EBoxes::Awaited);
}

void CUiDriver::AnswerOpenFileDialog(const std::wstring& step, const std::wstring& path)
{
    HWND dialog = nullptr;
    WaitUntil(step, L"the open-file dialog", [&] { return (dialog = FindOpenFileDialog()) != nullptr; });
    Log(L"open-file dialog " + Quoted(Text(dialog)) + L": " + path);
    HWND name = GetDlgItem(dialog, kFileNameComboId);
    name = name ? FindDescendant(name, [](HWND window) { return ClassName(window) == L"Edit"; })
                : GetDlgItem(dialog, kFileNameEditId);
    if (!name) {
        std::wstring controls;
        ForEachWindow(dialog, [&](HWND control) {
            controls += std::to_wstring(GetDlgCtrlID(control)) + L":" + ClassName(control) +
                        (IsWindowVisible(control) ? L" " : L"(hidden) ");
            return true;
        });
        Fail(step, L"the file-name field of the open-file dialog", L"controls " + controls);
    }
    Type(name, path);
    WaitForText(step + L": file name typed", name, path);
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    WaitUntil(step + L": open-file dialog closes", L"the dialog gone", [&] { return !IsWindow(dialog); });
}

void CUiDriver::SaveScreenshot(const std::filesystem::path& picture)
{
    RedrawWindow(m_main, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASENOW);
    // Painting is the program's lowest-priority work: give it a moment after the queue drains.
    Query(m_main, WM_NULL, 0, 0);
    Sleep(300);
    // Wine's screen reads come back black here, so the picture is taken from the X side
    // (run-e2e.sh): a request file names the window's rectangle; the script takes the
    // picture and removes the request.
    RECT rect{};
    GetWindowRect(m_main, &rect);
    std::filesystem::path request = picture;
    request.replace_extension(L".request");
    std::ofstream(request) << rect.right - rect.left << 'x' << rect.bottom - rect.top << '+' << rect.left << '+'
                           << rect.top << '\n';
    WaitUntil(L"screenshot " + picture.wstring(), L"the picture taken",
              [&] { return !std::filesystem::exists(request); });
    // Wine shows the Linux file system as drive Z:; the log names the picture as Linux sees it.
    std::wstring shown = picture.wstring();
    if (shown.starts_with(L"Z:")) {
        shown.erase(0, 2);
        std::replace(shown.begin(), shown.end(), L'\\', L'/');
    }
    Log(L"screenshot " + shown);
}

void CUiDriver::RequestClose()
{
    Log(L"close the main window");
    PostMessageW(m_main, WM_CLOSE, 0, 0);
}

void CUiDriver::CloseProgram(bool seriesRunning)
{
    RequestClose();
    if (seriesRunning)
        AnswerMessageBox(L"close the program during a series", kStopSeriesQuestion, kAppTitle, IDYES);
    if (m_run.WaitForExit(kTimeoutMs))
        return;
    FailOnUnexpected(L"close the program", EBoxes::Unexpected);
    Fail(L"close the program", L"the process ends", L"still running after 10 s");
}
