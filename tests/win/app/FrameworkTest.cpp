#include "framework/AppMessageBox.h"
#include "framework/ComboBox.h"
#include "framework/Dialog.h"
#include "framework/FrameWnd.h"
#include "framework/WinApp.h"
#include "res/resource.h"
#include "framework/Edit.h"
#include "tests/win/app/FrameworkTestIds.h"
#include "tests/win/support/MessageBoxAnswerer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An edit field that lets only digits and Backspace through and paints its own background.
class CDigitsEdit : public CEdit {
public:
    HBRUSH m_brush = ::CreateSolidBrush(RGB(0xEC, 0xE9, 0xD8));
    ~CDigitsEdit() override { ::DeleteObject(m_brush); }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_CHAR && !(wParam == 8 || (wParam >= L'0' && wParam <= L'9')))
            return 0;
        return CEdit::WindowProc(msg, wParam, lParam);
    }
    HBRUSH CtlColor(HDC, UINT) override { return m_brush; }
};

class CTestPage : public CDialog {
public:
    CTestPage() : CDialog(IDD_TEST_PAGE) {}
    ~CTestPage() override { ++destroyed; }

    int inits = 0;
    std::vector<std::pair<UINT, UINT>> commands;
    std::vector<UINT_PTR> timers;
    CDigitsEdit m_edit;
    static inline int destroyed = 0;

protected:
    BOOL OnInitDialog() override
    {
        ++inits;
        m_edit.SubclassDlgItem(IDC_TEST_EDIT, m_hWnd);
        return TRUE;
    }
    bool OnCommand(UINT id, UINT code) override
    {
        if (id != IDC_TEST_BUTTON)
            return false;
        commands.emplace_back(id, code);
        return true;
    }
    void OnTimer(UINT_PTR id) override { timers.push_back(id); }
};

class CHost : public CWindow {
public:
    CHost() { Attach(::CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr)); }
    CHost(const CHost&) = delete;
    CHost& operator=(const CHost&) = delete;
    ~CHost() { ::DestroyWindow(m_hWnd); }
};

// A page that takes clicks and its window's end through the typed handlers only.
class CClickPage : public CDialog {
public:
    CClickPage() : CDialog(IDD_TEST_PAGE) {}

    std::vector<UINT> clicks;
    int destroys = 0;
    bool editAliveAtDestroy = false;

protected:
    bool OnButtonClicked(UINT id) override
    {
        clicks.push_back(id);
        return id == IDC_TEST_BUTTON;
    }
    void OnDestroy() override
    {
        ++destroys;
        editAliveAtDestroy = ::IsWindow(GetDlgItem(IDC_TEST_EDIT)) != FALSE;
    }
};

void TypeChars(HWND edit, const std::wstring& chars)
{
    for (const wchar_t c : chars)
        ::SendMessageW(edit, WM_CHAR, c, 1);
}

TEST(FrameworkDialog, ChildPageIsCreatedInitialisedAndReceivesCommandsAndTimers)
{
    CHost host;
    CTestPage page;
    ASSERT_TRUE(page.Create(host.m_hWnd));
    ASSERT_NE(page.GetSafeHwnd(), nullptr);
    EXPECT_EQ(page.inits, 1);
    EXPECT_EQ(::GetParent(page.m_hWnd), host.m_hWnd);
    EXPECT_EQ(CWnd::FromHandle(page.m_hWnd), &page);

    ::SendMessageW(page.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_TEST_BUTTON, BN_CLICKED),
                   reinterpret_cast<LPARAM>(page.GetDlgItem(IDC_TEST_BUTTON)));
    ::SendMessageW(page.m_hWnd, WM_TIMER, 7, 0);
    ASSERT_EQ(page.commands.size(), 1u);
    EXPECT_EQ(page.commands[0], std::make_pair(UINT{IDC_TEST_BUTTON}, UINT{BN_CLICKED}));
    EXPECT_EQ(page.timers, std::vector<UINT_PTR>{7});

    // Enter in a modeless page must not end (hide) it.
    ::SendMessageW(page.m_hWnd, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(::IsWindow(page.m_hWnd));
}

TEST(FrameworkDialog, ClicksAndTheWindowsEndReachTheTypedHandlers)
{
    CHost host;
    CClickPage page;
    ASSERT_TRUE(page.Create(host.m_hWnd));
    const auto command = [&](int id, UINT code, HWND control) {
        return ::SendMessageW(page.m_hWnd, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
    };
    command(IDC_TEST_BUTTON, BN_CLICKED, page.GetDlgItem(IDC_TEST_BUTTON));
    command(IDC_TEST_EDIT, EN_CHANGE, page.GetDlgItem(IDC_TEST_EDIT));
    EXPECT_EQ(page.clicks, std::vector<UINT>{IDC_TEST_BUTTON}) << "only clicks are clicks";

    // Enter arrives as a click of IDOK; left unhandled, it still leaves a page standing.
    command(IDOK, BN_CLICKED, nullptr);
    EXPECT_EQ(page.clicks, (std::vector<UINT>{IDC_TEST_BUTTON, IDOK}));
    EXPECT_TRUE(::IsWindow(page.m_hWnd));

    EXPECT_EQ(page.destroys, 0);
    page.DestroyWindow();
    EXPECT_EQ(page.destroys, 1);
    EXPECT_TRUE(page.editAliveAtDestroy) << "the controls still exist when the dialog hears of its end";
}

TEST(FrameworkDialog, DestroyedWindowDetachesItsObjects)
{
    CHost host;
    CTestPage page;
    ASSERT_TRUE(page.Create(host.m_hWnd));
    const HWND edit = page.m_edit.m_hWnd;
    ASSERT_NE(edit, nullptr);
    page.DestroyWindow();
    EXPECT_EQ(page.GetSafeHwnd(), nullptr);
    EXPECT_EQ(page.m_edit.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(::IsWindow(edit));

    // The same object makes a new window, as a page does when it is shown again.
    ASSERT_TRUE(page.Create(host.m_hWnd));
    EXPECT_EQ(page.inits, 2);
    EXPECT_NE(page.m_edit.GetSafeHwnd(), nullptr);
}

TEST(FrameworkDialog, ObjectGoingFirstLeavesNoDanglingPointer)
{
    CHost host;
    HWND button = nullptr;
    {
        CTestPage page;
        ASSERT_TRUE(page.Create(host.m_hWnd));
        button = page.GetDlgItem(IDC_TEST_BUTTON);
        CWnd stray;
        stray.SubclassWindow(button);
        // stray goes first: its subclass and property are removed.
    }
    EXPECT_FALSE(::IsWindow(button));
}

TEST(FrameworkWindow, HandleHolderTouchesNothing)
{
    CHost host;
    CComboBox held;
    held.Attach(host.m_hWnd);
    EXPECT_EQ(CWnd::FromHandle(host.m_hWnd), nullptr) << "no object bound to the window";
    held.SetWindowText(L"sent");
    EXPECT_EQ(host.GetWindowText(), L"sent");
    EXPECT_EQ(held.Detach(), host.m_hWnd);
    EXPECT_EQ(held.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(::IsWindow(host.m_hWnd));
}

TEST(FrameworkEdit, SubclassFiltersKeysAndReceivesReflectedColours)
{
    CHost host;
    CTestPage page;
    ASSERT_TRUE(page.Create(host.m_hWnd));
    const HWND edit = page.m_edit.m_hWnd;
    TypeChars(edit, L"1a2-3");
    EXPECT_EQ(page.m_edit.GetWindowText(), L"123");
    TypeChars(edit, L"\b");
    EXPECT_EQ(page.m_edit.GetWindowText(), L"12");

    const HDC dc = ::GetDC(edit);
    const LRESULT brush = ::SendMessageW(page.m_hWnd, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), page.m_edit.m_brush);
    // A control without an object keeps the dialog's colours.
    const LRESULT other = ::SendMessageW(page.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                         reinterpret_cast<LPARAM>(page.GetDlgItem(IDC_TEST_BUTTON)));
    EXPECT_NE(reinterpret_cast<HBRUSH>(other), page.m_edit.m_brush);
    ::ReleaseDC(edit, dc);
}

TEST(FrameworkMessageBox, BoxesAreAnsweredAndCaptured)
{
    CMessageBoxAnswerer boxes;
    boxes.Answer(IDYES);
    boxes.Answer(IDOK);
    EXPECT_EQ(AppMessageBox(nullptr, L"继续?/Continue?", L"Question", MB_YESNO), IDYES);
    EXPECT_EQ(AppMessageBox(nullptr, L"Done", nullptr, MB_OK), IDOK);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"继续?/Continue?");
    EXPECT_EQ(boxes.Boxes()[0].caption, L"Question");
    EXPECT_EQ(boxes.Boxes()[1].caption, L"Vantreo300 Ferrolyn DEMO V1.01");
    EXPECT_EQ(boxes.Unexpected(), 0);
    EXPECT_EQ(boxes.Missed(), 0);

    // A box nobody expected is closed and counted, never left blocking.
    EXPECT_EQ(AppMessageBox(nullptr, L"surprise", nullptr, MB_OK), IDCANCEL);
    EXPECT_EQ(boxes.Unexpected(), 1);
}

TEST(FrameworkFrame, FrameRefusedBeforeItsWindowLeavesNeitherItselfNorItsMenu)
{
    class CRefusedFrame : public CFrameWnd {
    public:
        explicit CRefusedFrame(bool& gone, HMENU& menu) : m_gone(gone), m_menu(menu) {}
        ~CRefusedFrame() override { m_gone = true; }

    protected:
        bool PreCreateWindow(CREATESTRUCTW& cs) override
        {
            m_menu = cs.hMenu;
            return false;
        }

    private:
        bool& m_gone;
        HMENU& m_menu;
    };
    bool gone = false;
    HMENU menu = nullptr;
    auto* frame = new CRefusedFrame(gone, menu);
    EXPECT_FALSE(frame->LoadFrame(IDR_MAINFRAME));
    EXPECT_TRUE(gone) << "the frame deletes itself";
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(::IsMenu(menu)) << "the menu loaded for the window is destroyed";
}

// A main window that counts the loop's idle updates, and a thread timer that posts an
// ordinary message on its second tick and ends the loop on its fourth.
class CIdleCounter : public CWnd {
public:
    void OnIdleUpdate() override { ++updates; }
    int updates = 0;
};

int g_ticks = 0;

void CALLBACK TickThenQuit(HWND, UINT, UINT_PTR id, DWORD)
{
    ++g_ticks;
    if (g_ticks == 2)
        ::PostThreadMessageW(::GetCurrentThreadId(), WM_APP, 0, 0);
    if (g_ticks == 4) {
        ::KillTimer(nullptr, id);
        ::PostQuitMessage(7);
    }
}

TEST(FrameworkLoop, IdleUpdatesFollowOrdinaryMessagesButNotTimers)
{
    MSG stray{};
    while (::PeekMessageW(&stray, nullptr, 0, 0, PM_REMOVE)) {
    }
    CWinApp app;
    CIdleCounter window;
    app.m_pMainWnd = &window;
    g_ticks = 0;
    ASSERT_NE(::SetTimer(nullptr, 0, 50, TickThenQuit), 0u);
    EXPECT_EQ(app.Run(), 7) << "the quit message's code is the exit code";
    EXPECT_EQ(g_ticks, 4);
    EXPECT_EQ(window.updates, 2) << "one at the start, one after the posted message, none after the four ticks";
    app.m_pMainWnd = nullptr;
}

TEST(FrameworkDialog, ModalDialogRunsUntilEnded)
{
    class CModal : public CDialog {
    public:
        CModal() : CDialog(IDD_TEST_MODAL) {}

    protected:
        BOOL OnInitDialog() override
        {
            PostMessage(WM_COMMAND, IDCANCEL);
            return TRUE;
        }
    } modal;
    EXPECT_EQ(modal.DoModal(nullptr), IDCANCEL);
    EXPECT_EQ(modal.GetSafeHwnd(), nullptr);
}

} // namespace
