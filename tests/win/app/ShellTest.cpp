/*
 * Drives the main frame as a user would, by menu commands and mouse messages, and reads the result
 * back from its windows. SetUp has the frame running before each ShellTest body, so a body starts
 * with the port page shown and no reader calls recorded. The frame's commands swap pages in the
 * upper splitter pane, while feedback functions feed the toolbar fields and the log in the lower
 * one. The ResultLogDocument tests need no frame: they report rows straight into a document and
 * check which rows count as painted, once by painting into a bitmap.
 */
#include "app/ERRORFormView.h"
#include "common/Feedback.h"
#include "framework/ModulePath.h"
#include "program/PageTypes.h"
#include "reader/Connection.h"
#include "reader/PortSetDlg.h"
#include "res/resource.h"
#include "tests/win/support/ShellFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An unknown id yields an empty string, because the buffer starts zeroed. Text beyond 63
// characters would be cut.
std::wstring MenuText(HMENU menu, UINT id)
{
    wchar_t text[64] = {};
    ::GetMenuStringW(menu, id, text, 64, MF_BYCOMMAND);
    return text;
}

// Closes the modal dialogs this thread shows (other than message boxes) with OK and
// keeps their captions.
class CModalDialogCloser {
public:
    // Install this before the command that opens the dialog: a modal dialog keeps the caller
    // waiting until something closes it. Use one at a time per thread, since a second would take
    // over t_closer and clear it when it goes.
    CModalDialogCloser()
    {
        // Set before the hook exists, so that the callback finds its object from the first event
        // on.
        t_closer = this;
        // A null module handle is allowed because the hook covers only the current thread and its
        // procedure lives in this process.
        m_hook = ::SetWindowsHookExW(WH_CBT, CbtProc, nullptr, ::GetCurrentThreadId());
    }
    ~CModalDialogCloser()
    {
        ::UnhookWindowsHookEx(m_hook);
        t_closer = nullptr;
    }
    std::vector<std::wstring> captions;

private:
    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam)
    {
        // This is a window handle for HCBT_ACTIVATE, but other hook codes may carry something else
        // here, so the code is tested before the handle is used.
        const HWND dialog = reinterpret_cast<HWND>(wParam);
        wchar_t className[16] = {};
        // "#32770" is the window class the system gives to dialogs. A class name too long for the
        // buffer is cut to 15 characters and so cannot match.
        if (code == HCBT_ACTIVATE && t_closer != nullptr && ::GetClassNameW(dialog, className, 16) > 0 &&
            std::wstring(className) == L"#32770") {
            wchar_t caption[64] = {};
            ::GetWindowTextW(dialog, caption, 64);
            // Every activation adds an entry, so a dialog activated twice would be listed twice.
            // OK is posted rather than sent because the dialog is only just being activated; the
            // click waits until its modal loop fetches messages.
            t_closer->captions.emplace_back(caption);
            ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
        // The chain's answer is passed on, since a nonzero return for HCBT_ACTIVATE would stop the
        // activation.
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    // The hook procedure is static and gets no object pointer, so it reaches the closer through
    // this. It is per thread, as the hook is.
    static inline thread_local CModalDialogCloser* t_closer = nullptr;
    HHOOK m_hook = nullptr;
};

class ShellTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // A fatal failure here makes gtest skip the test body, so the tests can use the frame
        // without checking it.
        ASSERT_TRUE(StartUp());
    }

    // Gives screen coordinates, so the result compares directly with other window rectangles but
    // not with client positions.
    RECT PaneRect(int row) const
    {
        RECT rc{};
        ::GetWindowRect(Splitter().GetPane(row, 0), &rc);
        return rc;
    }
};

TEST_F(ShellTest, StartUpShowsTheCaptionedFrameWithItsFieldsAndThePortPage)
{
    EXPECT_EQ(Frame().GetWindowText(), L"Vantreo 300 Ferrolyn DEMO V1.01");
    EXPECT_TRUE(Frame().IsWindowVisible());
    // The style lacks the maximise box although the frame is shown filling the work area.
    EXPECT_EQ(::GetWindowLongPtrW(Frame().m_hWnd, GWL_STYLE) & WS_MAXIMIZEBOX, 0);
    EXPECT_EQ(FieldText(ID_TB_PORT_LABEL), L"Port:");
    EXPECT_EQ(FieldText(ID_TB_PORT_VALUE), L"COM3");
    EXPECT_EQ(FieldText(ID_TB_BAUD_LABEL), L"Baud:");
    EXPECT_EQ(FieldText(ID_TB_BAUD_VALUE), L"19200");
    EXPECT_EQ(FieldText(ID_TB_ACTION_LABEL), L"ActionType:");
    EXPECT_EQ(FieldText(ID_TB_ACTION_VALUE), L"Port Setting");
    EXPECT_EQ(FieldText(ID_TB_TIPS_LABEL), L"Tips:");
    EXPECT_EQ(Tip(), L"");

    // Fatal, because the lines below dereference the page.
    ASSERT_NE(dynamic_cast<CPortSetDlg*>(Page()), nullptr);
    EXPECT_EQ(Page()->GetParent(), Splitter().GetPane(0, 0));
    EXPECT_TRUE(Page()->IsWindowVisible());
    EXPECT_EQ(Log().PaintedRows(), 0);
    EXPECT_FALSE(IsConnected());
    EXPECT_TRUE(CallEntries().empty()) << "start-up calls nothing in the reader";
}

TEST_F(ShellTest, ToolbarCarriesTheEightFieldsOnSeparatorsAndKeepsTheNinthButton)
{
    CToolBar& bar = ToolBar();
    ASSERT_EQ(bar.GetCount(), 9);
    // Pixel widths in toolbar order, label and value by turns: 40 for "Port:", 100 for its value,
    // and so on to 400 for the tip.
    const int widths[] = {40, 100, 60, 100, 80, 100, 50, 400};
    for (int i = 0; i < 8; ++i) {
        // Relies on the eight field ids being consecutive, starting at the port label and running
        // in toolbar order.
        const UINT id = ID_TB_PORT_LABEL + static_cast<UINT>(i);
        TBBUTTON button{};
        bar.SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button));
        EXPECT_EQ(button.idCommand, static_cast<int>(id));
        // Each field is a child window lying over a separator, whose width reserves its room. The
        // item and the child share one id, so both can be found by it.
        EXPECT_TRUE(button.fsStyle & BTNS_SEP) << id;
        const HWND field = bar.GetDlgItem(static_cast<int>(id));
        ASSERT_NE(field, nullptr) << id;
        const RECT item = bar.GetItemRect(i);
        EXPECT_EQ(item.right - item.left, widths[i]) << id;
    }
    TBBUTTON ninth{};
    bar.SendMessage(TB_GETBUTTON, 8, reinterpret_cast<LPARAM>(&ninth));
    EXPECT_EQ(ninth.idCommand, ID_TB_BUTTON);
    EXPECT_FALSE(ninth.fsStyle & BTNS_SEP);

    // Clicking it runs nothing of the program's own.
    Command(ID_TB_BUTTON);
    EXPECT_EQ(FieldText(ID_TB_ACTION_VALUE), L"Port Setting");
    EXPECT_TRUE(CallEntries().empty());
}

TEST_F(ShellTest, ValueFieldsPaintRedOnTheBackgroundColour)
{
    CToolBar& bar = ToolBar();
    const HDC dc = ::GetDC(bar.m_hWnd);
    // The text colour is set back to black in each round, so red left by the previous field cannot
    // pass for this one's.
    for (const int field : {ID_TB_PORT_VALUE, ID_TB_BAUD_VALUE, ID_TB_ACTION_VALUE, ID_TB_TIPS_VALUE}) {
        ::SetTextColor(dc, 0);
        // Sends the toolbar the message a static child sends its parent before painting. The
        // handler answers twice: it sets the colours on the device context and returns the
        // background brush.
        const auto brush = reinterpret_cast<HBRUSH>(
            bar.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(bar.GetDlgItem(field))));
        ASSERT_NE(brush, nullptr);
        LOGBRUSH info{};
        ::GetObjectW(brush, sizeof info, &info);
        // A COLORREF holds blue, green and red from high to low, so 0xD8E9EC is red 0xEC, green
        // 0xE9, blue 0xD8, and 0x0000FF below is pure red.
        EXPECT_EQ(info.lbColor, 0xD8E9ECu);
        EXPECT_EQ(::GetTextColor(dc), 0x0000FFu);
        EXPECT_EQ(::GetBkColor(dc), 0xD8E9ECu);
    }
    ::ReleaseDC(bar.m_hWnd, dc);
}

TEST_F(ShellTest, StatusBarHasTheMessagePaneAndThreeLockIndicators)
{
    // SB_GETPARTS with a zero count only returns the number of parts: one message pane plus three
    // indicators.
    EXPECT_EQ(StatusBar().SendMessage(SB_GETPARTS, 0, 0), 4);
    EXPECT_EQ(StatusBar().GetPaneText(0), L"就绪");
}

TEST_F(ShellTest, MenuHoldsEveryCommandWithItsText)
{
    const HMENU menu = ::GetMenu(Frame().m_hWnd);
    // Texts are compared exactly, including the ampersands that mark access keys and the trailing
    // space of the AnimalID entry.
    const std::pair<UINT, const wchar_t*> items[] = {
        {ID_APP_EXIT, L"Exit(&X)"},
        {ID_CARD_EM4001, L"EM4001(EMID)"},
        {ID_CARD_ANIMALID, L"ISO11784/85"},
        {ID_CARD_EM4305, L"EM4205/4305"},
        {ID_CARD_T55X7, L"T5557/ATA55x7"},
        {ID_CARD_HITAGS, L"HTAG-S32/256/2048"},
        {ID_TOOLS_FORMAT_EM, L"Write EM4001 Format"},
        {ID_TOOLS_FORMAT_ANIMAL, L"Write AnimalID Format "},
        {ID_SET_PORT, L"Port Set(&P)"},
        {ID_SET_DISCONNECT, L"Disconnect(&C)"},
        {ID_HELP_TOPIC, L"Help Topic"},
        {ID_APP_ABOUT, L"About(&A)..."},
    };
    for (const auto& [id, text] : items)
        EXPECT_EQ(MenuText(menu, id), text) << id;
    const wchar_t* popups[] = {L"File(&F)", L"Choose Card(&S)", L"Tools(&Y)", L"Set(&D)", L"Help(&H)"};
    ASSERT_EQ(::GetMenuItemCount(menu), 5);
    // The top-level entries are popups without command ids, so they are read by position.
    for (UINT i = 0; i < 5; ++i) {
        wchar_t text[32] = {};
        ::GetMenuStringW(menu, i, text, 32, MF_BYPOSITION);
        EXPECT_STREQ(text, popups[i]);
    }
}

TEST_F(ShellTest, PageTypesCarryTheirCommandsAndLabels)
{
    struct Row {
        int type;
        UINT command;
        std::wstring label;
    };
    // Order matters, as the rows are compared index by index. Type 4 has no entry.
    const std::vector<Row> expected = {
        {0, ID_CARD_EM4305, L"EM4305"},      {1, ID_CARD_T55X7, L"T55x7"},
        {2, ID_CARD_EM4001, L"EM4001"},      {3, ID_SET_PORT, L"Set Serial"},
        {5, ID_TOOLS_FORMAT_EM, L"Fomat EM"}, {6, ID_TOOLS_FORMAT_ANIMAL, L"Fomat Animal"},
        {7, ID_CARD_HITAGS, L"HITAGS"},      {8, ID_CARD_ANIMALID, L"ISO11874/85"},
    };
    const auto types = ProgramPageTypes();
    // Fatal, because the loop below indexes types by the expected size.
    ASSERT_EQ(types.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(types[i].type, expected[i].type);
        EXPECT_EQ(types[i].command, expected[i].command);
        EXPECT_EQ(types[i].label, expected[i].label);
    }

    // Every built page replaces the current one and shows its label.
    for (const PageType& type : types) {
        CDialog* before = Page();
        // Saved before the command, because the page object gives up its handle when its window is
        // destroyed.
        const HWND beforeWindow = before->m_hWnd;
        const std::wstring label = FieldText(ID_TB_ACTION_VALUE);
        Command(type.command);
        // A null create function marks a page that is listed but not built. Its command must leave
        // both page and label as they were.
        if (type.create == nullptr) {
            EXPECT_EQ(Page(), before) << "an unbuilt page's command does nothing";
            EXPECT_EQ(FieldText(ID_TB_ACTION_VALUE), label);
            continue;
        }
        EXPECT_NE(Page(), before);
        EXPECT_FALSE(::IsWindow(beforeWindow)) << "the old page's window goes";
        // The old page object is still read here after the switch; it must no longer hold a
        // handle.
        EXPECT_EQ(before->GetSafeHwnd(), nullptr);
        EXPECT_TRUE(Page()->IsWindowVisible());
        EXPECT_EQ(FieldText(ID_TB_ACTION_VALUE), type.label);
    }
}

// A page whose template is missing: its window cannot be created.
class CMissingTemplatePage : public CDialog {
public:
    explicit CMissingTemplatePage(HWND parent) : CDialog(0x7FF0, parent) {}
};

TEST_F(ShellTest, PageThatCannotBeCreatedLeavesTheLabelAlone)
{
    // The first entry supplies the page shown at start, the second one whose window creation
    // fails. Both use the create function type of the real table.
    static const PageType types[] = {{3, ID_SET_PORT, L"Set Serial", MakePage<CPortSetDlg>},
                                     {9, ID_CARD_EM4001, L"Missing", MakePage<CMissingTemplatePage>}};
    auto* frame = new CMainFrame(types);
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
    // Kept apart from the frame object, so the last check can ask about the window after it is
    // destroyed.
    const HWND window = frame->m_hWnd;
    const HWND bar = ::GetDlgItem(window, AFX_IDW_TOOLBAR);
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_CARD_EM4001, 0), 0);
    // The label still reads "Port Setting" and not "Missing": it may change only once the new
    // page's window exists.
    EXPECT_EQ(CWindow(::GetDlgItem(bar, ID_TB_ACTION_VALUE)).GetWindowText(), L"Port Setting");
    // The failed switch leaves the frame without a page window, even though the label still names
    // the port page.
    EXPECT_EQ(frame->CurrentPage()->GetSafeHwnd(), nullptr);
    ::DestroyWindow(window);
    EXPECT_FALSE(::IsWindow(window));
}

TEST_F(ShellTest, PageIsCentredInTheUpperPane)
{
    const RECT pane = PaneRect(0);
    const RECT page = Page()->GetWindowRect();
    // One pixel of slack covers halving odd sizes. A page 401 wide in a pane 800 wide starts at
    // 199 and ends at 600, so its centre comes to 399 against 400.
    EXPECT_NEAR((page.left + page.right) / 2, (pane.left + pane.right) / 2, 1);
    EXPECT_NEAR((page.top + page.bottom) / 2, (pane.top + pane.bottom) / 2, 1);
}

TEST_F(ShellTest, UpperPaneStartsAtThreeQuartersOfTheFullScreenHeight)
{
    const int height = ::GetSystemMetrics(SM_CYFULLSCREEN);
    const int room = Splitter().GetClientRect().bottom;
    // The quarter is rounded down before it is taken off, so a height of 1001 gives 1001 - 250 =
    // 751. On a small screen the splitter's own client height caps the result.
    const int expected = std::min(height - height / 4, room);
    EXPECT_EQ(Splitter().GetRowHeight(0), expected);
    const RECT upper = PaneRect(0);
    EXPECT_EQ(upper.bottom - upper.top, expected);
}

TEST_F(ShellTest, SplitBarCanBeDragged)
{
    CSplitterWnd& splitter = Splitter();
    // A fixed start height makes the drag independent of the screen size.
    splitter.SetRowHeight(0, 300);
    ASSERT_EQ(splitter.GetRowHeight(0), 300);
    // The bar lies directly below the upper row, so this aims at its middle. The row must then
    // shrink by the distance dragged, 300 - 100 = 200, whatever point of the bar was grabbed.
    const int barY = 300 + CSplitterWnd::kBarHeight / 2;
    splitter.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, barY));
    splitter.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, barY - 100));
    splitter.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, barY - 100));
    EXPECT_EQ(splitter.GetRowHeight(0), 200);
    const RECT upper = PaneRect(0);
    EXPECT_EQ(upper.bottom - upper.top, 200);
    // Moving without the button held changes nothing.
    splitter.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 50));
    EXPECT_EQ(splitter.GetRowHeight(0), 200);
}

TEST_F(ShellTest, FrameIsPinnedToTheWorkAreaWithItsStatusBarInside)
{
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::SetWindowPos(Frame().m_hWnd, nullptr, 50, 60, 400, 300, SWP_NOZORDER);
    // The requested 400 by 300 at (50, 60) must not survive: any change of size is turned into the
    // work area.
    RECT rc = Frame().GetWindowRect();
    EXPECT_EQ(rc.left, work.left);
    EXPECT_EQ(rc.top, work.top);
    EXPECT_EQ(rc.right, work.right);
    EXPECT_EQ(rc.bottom, work.bottom);
    EXPECT_LE(StatusBar().GetWindowRect().bottom, work.bottom);

    // A move that keeps the size stays where it was put.
    ::SetWindowPos(Frame().m_hWnd, nullptr, 30, 40, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    rc = Frame().GetWindowRect();
    EXPECT_EQ(rc.left, 30);
    EXPECT_EQ(rc.top, 40);
}

// Tab goes through a page row by row as it is laid out, and never stops on a display.
TEST_F(ShellTest, TabOrderFollowsThePageLayout)
{
    const struct {
        UINT command;
        std::vector<int> order;
    } pages[] = {
        {ID_SET_PORT, {IDC_PORT_COMBO_BAUD, IDC_PORT_COMBO_PORT, IDC_PORT_CONNECT, IDC_PORT_MODEL, IDC_PORT_DLLVER, IDC_PORT_GET,
                       IDC_PORT_CHECK_T5557, IDC_PORT_CHECK_ATA5567, IDC_PORT_CHECK_ATA5577, IDC_PORT_CHECK_ISO11784,
                       IDC_PORT_CHECK_EM4469, IDC_PORT_CHECK_EM4205, IDC_PORT_CHECK_EM4305, IDC_PORT_CHECK_EM4001,
                       IDC_PORT_CHECK_HITAGS32, IDC_PORT_CHECK_HITAGS256, IDC_PORT_CHECK_HITAGS2048}},
        {ID_TOOLS_FORMAT_EM, {IDC_BATCH_CHIPTYPE, IDC_BATCH_CHECK_PASSWORD, IDC_BATCH_PASSWORD, IDC_BATCH_CHECK_CHANGEPW,
                              IDC_BATCH_NEWPASSWORD, IDC_FMTEM_HEXID, IDC_FMTEM_DECID, IDC_BATCH_CHECK_CONTINUOUS,
                              IDC_BATCH_CHECK_INCREASE, IDC_BATCH_READ, IDC_BATCH_WRITE, IDC_BATCH_CHECK_FROMFILE,
                              IDC_BATCH_MSGLIST}},
        {ID_TOOLS_FORMAT_ANIMAL, {IDC_BATCH_CHIPTYPE, IDC_BATCH_CHECK_PASSWORD, IDC_BATCH_PASSWORD, IDC_BATCH_CHECK_CHANGEPW,
                                  IDC_BATCH_NEWPASSWORD, IDC_FMTAN_HEXNATIONAL, IDC_FMTAN_DECNATIONAL,
                                  IDC_BATCH_CHECK_CONTINUOUS, IDC_FMTAN_HEXCOUNTRY, IDC_FMTAN_DECCOUNTRY,
                                  IDC_BATCH_CHECK_INCREASE, IDC_FMTAN_HEXUSER, IDC_FMTAN_DECUSER, IDC_BATCH_CHECK_FROMFILE,
                                  IDC_BATCH_READ, IDC_BATCH_WRITE, IDC_BATCH_MSGLIST}},
    };
    for (const auto& expected : pages) {
        Command(expected.command);
        const HWND page = Page()->m_hWnd;
        std::vector<int> order;
        // A null start item asks for the first tab stop. Hidden and disabled controls are skipped,
        // so the lists above hold what can take the focus when the page opens.
        const HWND first = ::GetNextDlgTabItem(page, nullptr, FALSE);
        // The search wraps around, so the walk ends on meeting the first item again. The cap of 64
        // ends it should a faulty order loop without passing that item.
        for (HWND item = first; item != nullptr && order.size() < 64;) {
            order.push_back(::GetDlgCtrlID(item));
            item = ::GetNextDlgTabItem(page, item, FALSE);
            if (item == first)
                break;
        }
        EXPECT_EQ(order, expected.order) << "page of command " << expected.command;
    }
}

TEST_F(ShellTest, ShowingTheFrameNormallyShowsItMaximized)
{
    Frame().ActivateFrame(SW_SHOWNORMAL);
    // The frame has to turn a plain show request into a maximised one itself.
    EXPECT_TRUE(::IsZoomed(Frame().m_hWnd));
}

TEST_F(ShellTest, FeedbackFunctionsReachTheToolbarAndTheLog)
{
    ShowTip(L"some tip");
    EXPECT_EQ(Tip(), L"some tip");
    ShowTip(L"");
    EXPECT_EQ(Tip(), L"");
    ShowPort(L"COM7");
    ShowBaud(L"57600");
    EXPECT_EQ(FieldText(ID_TB_PORT_VALUE), L"COM7");
    EXPECT_EQ(FieldText(ID_TB_BAUD_VALUE), L"57600");

    const HWND logPane = Splitter().GetPane(1, 0);
    // Handles pending paints first, so the log pane's update region is empty and the checks below
    // see only what the report and the refresh add.
    Pump();
    ReportResult(0, kResultSuccess, L"OpenComPort", L"success!");
    RECT update{};
    EXPECT_FALSE(::GetUpdateRect(logPane, &update, FALSE)) << "a report alone repaints nothing";
    EXPECT_EQ(Log().Name(0), L"OpenComPort");
    RefreshLog();
    EXPECT_TRUE(::GetUpdateRect(logPane, &update, FALSE));
    // The invalid area must span the splitter's full width, not just the text.
    EXPECT_EQ(update.right - update.left, Splitter().GetClientRect().right);
}

TEST_F(ShellTest, AboutBoxShowsItsCaptionAndCloses)
{
    CModalDialogCloser closer;
    Command(ID_APP_ABOUT);
    // Comparing the whole list also proves that exactly one dialog was activated.
    EXPECT_EQ(closer.captions, std::vector<std::wstring>{L"About Ferrolyn DEMO"});
}

TEST_F(ShellTest, HelpFileIsLookedForBesideTheExecutable)
{
    wchar_t exe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe);
    // Cuts before the last backslash, so C:\a\t.exe becomes C:\a. The name handed to
    // PathBesideExecutable therefore brings its own leading backslash.
    folder.resize(folder.rfind(L'\\'));
    EXPECT_EQ(PathBesideExecutable(L"\\Vantreo-300Communication Protocol.chm"), folder + L"\\Vantreo-300Communication Protocol.chm");
}

TEST_F(ShellTest, MissingHelpFileFailsSilently)
{
    // Counts on no such help file lying beside the test executable.
    Command(ID_HELP_TOPIC);
    Pump();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(Frame().IsWindowVisible());
}

TEST_F(ShellTest, ExitCommandClosesTheFrame)
{
    // Taken beforehand, because the frame is not to be used once the command has run.
    const HWND frame = Frame().m_hWnd;
    Command(ID_APP_EXIT);
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    MSG quit{};
    // PM_REMOVE also takes the quit message off the thread's queue, where it would end the message
    // loop of a later test.
    EXPECT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST(ResultLogDocument, RowsUpToTheLastReportArePaintedInItsColour)
{
    // The painted rows run from 0 to the row reported last, so a report to row 1 gives 2 and one
    // to row 0 gives 1. Texts are kept per row, but the colour is a single value set by the latest
    // report.
    CKorvelEM4305Doc doc;
    EXPECT_EQ(doc.PaintedRows(), 0);

    doc.Report(1, kResultFailure, L"SysSetCom", L"Error code:0x31");
    EXPECT_EQ(doc.PaintedRows(), 2) << "a first report to row 1 paints row 0 empty";
    EXPECT_EQ(doc.Name(0), L"");
    EXPECT_EQ(doc.Text(0), L"");

    doc.Report(0, kResultSuccess, L"OpenComPort", L"success!");
    doc.Report(1, kResultSuccess, L"SysSetCom", L"success!");
    doc.Report(2, kResultSuccess, L"SysBeep", L"success!");
    doc.Report(0, kResultFailure, L"ReadEM4001", L"Error code:0x01");
    EXPECT_EQ(doc.PaintedRows(), 1) << "rows 1 and 2 are hidden";
    EXPECT_EQ(doc.Name(0), L"ReadEM4001");
    EXPECT_EQ(doc.m_crResult, kResultFailure);

    doc.Report(2, kResultSuccess, L"SysBeep", L"again");
    EXPECT_EQ(doc.PaintedRows(), 3);
    EXPECT_EQ(doc.Name(1), L"SysSetCom") << "hidden rows keep their texts";

    // Rows outside the log are ignored altogether. They are reported as failures so that a wrongly
    // stored colour would show against the success before them.
    for (const int row : {-1, 5}) {
        doc.Report(row, kResultFailure, L"x", L"y");
        EXPECT_EQ(doc.PaintedRows(), 3);
        EXPECT_EQ(doc.m_crResult, kResultSuccess);
    }
}

// The colours found in a band of a painted log.
bool BandHasColour(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    // Right and bottom are exclusive, so neighbouring bands share no pixels. One pixel of exactly
    // the given colour is enough.
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (::GetPixel(dc, x, y) == colour)
                return true;
        }
    }
    return false;
}

TEST(ResultLogDocument, NamesArePaintedBlueAndAllResultsInTheLastColour)
{
    CKorvelEM4305Doc doc;
    // The last report is a failure, so all results take kResultFailure. Any kResultSuccess pixel
    // must then come from a name, which is how the checks below tell the two apart.
    doc.Report(0, kResultSuccess, L"OpenComPort", L"success!");
    doc.Report(1, kResultFailure, L"SysSetCom", L"Error code:0x31");

    const HDC screen = ::GetDC(nullptr);
    const HDC dc = ::CreateCompatibleDC(screen);
    // Made from the screen's context, because a new memory context holds a monochrome bitmap and
    // would yield one without colours.
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 1000, 80);
    // The old bitmap is kept to be selected back, since a bitmap cannot be deleted while it is
    // selected into a context.
    const HGDIOBJ old = ::SelectObject(dc, bitmap);
    RECT all{0, 0, 1000, 80};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ERRORFormView::PaintLog(dc, doc);

    // The bands follow the layout: rows are 20 pixels high, names start at x 20 and the results
    // are sampled from x 800 on.
    EXPECT_TRUE(BandHasColour(dc, 20, 0, 120, 20, kResultSuccess)) << "row 0 name";
    EXPECT_TRUE(BandHasColour(dc, 20, 20, 120, 40, kResultSuccess)) << "row 1 name";
    EXPECT_TRUE(BandHasColour(dc, 800, 0, 900, 20, kResultFailure)) << "row 0 result in the last colour";
    EXPECT_FALSE(BandHasColour(dc, 800, 0, 900, 20, kResultSuccess));
    EXPECT_TRUE(BandHasColour(dc, 800, 20, 920, 40, kResultFailure)) << "row 1 result";
    EXPECT_FALSE(BandHasColour(dc, 0, 40, 1000, 80, kResultSuccess)) << "nothing below the last row";
    EXPECT_FALSE(BandHasColour(dc, 0, 0, 20, 40, kResultSuccess)) << "names start at x 20";

    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
}

} // namespace
