#include "tests/win/support/ShellFixture.h"

#include "reader/Connection.h"
#include "res/resource.h"

#include <stdexcept>

void ShellFixture::SetUp()
{
    MarkDisconnected();
    m_app = std::make_unique<CKorvelEM4305App>();
}

void ShellFixture::TearDown()
{
    if (m_app->m_pMainWnd != nullptr)
        m_app->m_pMainWnd->DestroyWindow();
    MSG msg{};
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message != WM_QUIT)
            ::DispatchMessageW(&msg);
    }
    m_app.reset();
    MarkDisconnected();
    EXPECT_EQ(boxes.Unexpected(), 0) << "a message box nobody expected, among " << ::testing::PrintToString(boxes.Texts());
    EXPECT_EQ(boxes.Missed(), 0);
}

bool ShellFixture::StartUp()
{
    if (!m_app->InitInstance())
        return false;
    m_pFrame = dynamic_cast<CMainFrame*>(m_app->m_pMainWnd);
    Pump();
    return m_pFrame != nullptr;
}

namespace {

template <typename Control>
Control& ChildOf(HWND parent, UINT id)
{
    auto* control = dynamic_cast<Control*>(CWnd::FromHandle(::GetDlgItem(parent, static_cast<int>(id))));
    if (control == nullptr)
        throw std::logic_error("no such child of the frame");
    return *control;
}

} // namespace

CToolBar& ShellFixture::ToolBar() const
{
    return ChildOf<CToolBar>(m_pFrame->m_hWnd, AFX_IDW_TOOLBAR);
}

CStatusBar& ShellFixture::StatusBar() const
{
    return ChildOf<CStatusBar>(m_pFrame->m_hWnd, AFX_IDW_STATUS_BAR);
}

CSplitterWnd& ShellFixture::Splitter() const
{
    return ChildOf<CSplitterWnd>(m_pFrame->m_hWnd, AFX_IDW_PANE_FIRST);
}

std::wstring ShellFixture::Tip() const
{
    return FieldText(ID_TB_TIPS_VALUE);
}

void ShellFixture::Command(UINT id) const
{
    m_pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void ShellFixture::Click(int controlId) const
{
    ::SendMessageW(Page()->m_hWnd, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED),
                   reinterpret_cast<LPARAM>(Page()->GetDlgItem(controlId)));
}

void ShellFixture::Select(int comboId, const std::wstring& text) const
{
    const HWND combo = Page()->GetDlgItem(comboId);
    const LRESULT index = ::SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    ASSERT_NE(index, CB_ERR) << "no item " << std::string(text.begin(), text.end());
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

FakeReaderState* ShellFixture::Script()
{
    const HMODULE fake = ::GetModuleHandleW(L"KorvelRD.Dll");
    if (fake == nullptr)
        return nullptr;
    const auto script = reinterpret_cast<FakeReaderScriptFn>(reinterpret_cast<void (*)()>(::GetProcAddress(fake, "FakeReaderScript")));
    return script != nullptr ? script() : nullptr;
}

std::vector<FakeReaderCall> ShellFixture::Calls()
{
    const FakeReaderState* state = Script();
    return state != nullptr ? std::vector<FakeReaderCall>(state->calls, state->calls + state->callCount) : std::vector<FakeReaderCall>();
}

std::vector<int> ShellFixture::CallEntries()
{
    std::vector<int> entries;
    for (const FakeReaderCall& call : Calls())
        entries.push_back(call.entry);
    return entries;
}

void ShellFixture::ClearCalls()
{
    if (FakeReaderState* state = Script())
        state->callCount = 0;
}

void ShellFixture::Pump()
{
    MSG msg{};
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void ShellFixture::PumpFor(DWORD milliseconds)
{
    PumpUntil([] { return false; }, milliseconds);
}

bool ShellFixture::PumpUntil(const std::function<bool()>& done, DWORD milliseconds)
{
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < milliseconds) {
        Pump();
        if (done())
            return true;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return false;
}
