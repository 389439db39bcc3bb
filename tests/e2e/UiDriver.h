#pragma once
// Drives the running program through its windows, from outside, as an operator would:
// menu commands, the current page's controls, the toolbar's fields, the message list and
// message boxes. Every wait has a timeout; a failure names the step, what was expected and
// what was seen.
#include "tests/e2e/ProgramRun.h"

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CUiDriver {
public:
    static constexpr DWORD kTimeoutMs = 10000;
    // A cold start under Wine on a loaded machine takes several times a warm one.
    static constexpr DWORD kStartTimeoutMs = 30000;

    explicit CUiDriver(const CProgramRun& run) : m_run(run) {}

    // Waits for the main window with its caption; fails on any message box meanwhile.
    void WaitForMainWindow();
    HWND MainWindow() const { return m_main; }

    // Chooses a menu item by its popup's and its own text, as the menu bar shows them.
    void ChooseMenu(const std::wstring& popup, const std::wstring& item);
    // The page shown in the upper pane, recognised by a control that only it has.
    HWND WaitForPage(int controlId, const std::wstring& controlText);
    HWND Control(HWND page, int id) const;

    // Sends a message that asks a window of the program something; fails if no answer comes.
    LRESULT Query(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const;
    std::wstring Text(HWND window) const;
    std::wstring ToolbarField(int id) const;
    void WaitForToolbarField(const std::wstring& step, int id, const std::wstring& expected);
    void WaitForText(const std::wstring& step, HWND window, const std::wstring& expected);

    // Clicks into the field and types the text with key messages, replacing what it held.
    void Type(HWND edit, const std::wstring& text);
    void Click(HWND button);
    bool IsChecked(HWND button) const;
    void WaitForCheck(const std::wstring& step, HWND button, bool checked);
    void SelectComboItem(HWND combo, const std::wstring& item);

    std::vector<std::wstring> ListLines(HWND list) const;
    // Waits until the list holds at least `count` lines; returns them.
    std::vector<std::wstring> WaitForListLines(const std::wstring& step, HWND list, size_t count,
                                               DWORD timeoutMs = kTimeoutMs);

    // The text of the program's message box, when one shows.
    std::optional<std::wstring> MessageBoxText() const;
    // Waits for a message box of the program, checks its texts and presses a button (OK unless told).
    void AnswerMessageBox(const std::wstring& step, const std::wstring& expectedText,
                          const std::wstring& expectedCaption, int button = IDOK);
    // The program's open-file dialog: types the path into its file-name field and presses Open.
    void AnswerOpenFileDialog(const std::wstring& step, const std::wstring& path);

    // Polls until `done` holds; fails with the step and `expected` on timeout, and at once when
    // the program ends or (unless boxes are what the step waits on) shows a message box.
    enum class EBoxes { Unexpected, Awaited };
    void WaitUntil(const std::wstring& step, const std::wstring& expected, const std::function<bool()>& done,
                   DWORD timeoutMs = kTimeoutMs, EBoxes boxes = EBoxes::Unexpected);

    // Repaints the main window and has a PNG picture of it saved (run-e2e.sh takes it).
    void SaveScreenshot(const std::filesystem::path& picture);
    // Asks the main window to close, as its close box does, and returns at once.
    void RequestClose();
    // Closes the main window and waits for the process to end; with a series running, answers
    // Yes to the question whether to stop it.
    void CloseProgram(bool seriesRunning = false);

private:
    std::vector<HWND> TopLevelDialogs() const;
    HWND FindMessageBox() const;
    HWND FindOpenFileDialog() const;
    void FailOnUnexpected(const std::wstring& step, EBoxes boxes) const;

    const CProgramRun& m_run;
    HWND m_main = nullptr;
};
