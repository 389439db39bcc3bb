#pragma once
// The whole program in-process for win tests: the application's start-up, its
// main frame and pages, with the scripted fake reader library that lies beside
// the test program. Message boxes are answered through `boxes`.
#include "app/MainFrame.h"
#include "program/KorvelEM4305App.h"
#include "tests/win/reader/fake/FakeReader.h"
#include "tests/win/support/MessageBoxAnswerer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the program's start-up; false when it did not create the frame.
    bool StartUp();
    CMainFrame& Frame() const { return *m_pFrame; }
    CDialog* Page() const { return m_pFrame->CurrentPage(); }
    const CKorvelEM4305Doc& Log() const { return m_pFrame->Document(); }
    // The frame's toolbar, status bar and splitter, found as the frame finds them: by
    // their control ids.
    CToolBar& ToolBar() const;
    CStatusBar& StatusBar() const;
    CSplitterWnd& Splitter() const;
    // The text of the toolbar's field (label or value) of this id.
    std::wstring FieldText(UINT id) const { return CWindow(ToolBar().GetDlgItem(static_cast<int>(id))).GetWindowText(); }

    // The menu command id, sent as the menu sends it.
    void Command(UINT id) const;
    // A button click on a control of the current page.
    void Click(int controlId) const;
    // Selects an item of a combo box of the current page by its text.
    void Select(int comboId, const std::wstring& text) const;
    std::wstring Tip() const;

    // The fake reader's script, while the library is loaded; null otherwise.
    static FakeReaderState* Script();
    // The calls the fake received since the last ClearCalls, as entry numbers.
    static std::vector<int> CallEntries();
    static std::vector<FakeReaderCall> Calls();
    static void ClearCalls();
    // Processes the messages waiting for this thread (paints, posted messages).
    static void Pump();
    // Dispatches the thread's messages, timers included, for a while.
    static void PumpFor(DWORD milliseconds);
    // Dispatches them until done() holds or the time is up; whether it held. For runs
    // driven by timers, which a loaded machine delays.
    static bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds);

    CMessageBoxAnswerer boxes;

private:
    std::unique_ptr<CKorvelEM4305App> m_app;
    CMainFrame* m_pFrame = nullptr;
};
