// Built twice: beside no reader library at all, and beside one that lacks SysBeep.
#include "reader/Connection.h"
#include "reader/PortSetDlg.h"
#include "res/resource.h"
#include "tests/win/support/ShellFixture.h"

#include <gtest/gtest.h>

namespace {

using ReaderLoadFailureTest = ShellFixture;

TEST_F(ReaderLoadFailureTest, StartUpReportsTwiceThenShowsTheWindowAndThePortPage)
{
    boxes.Answer(IDOK, 2);
    ASSERT_TRUE(StartUp());
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    for (const auto& box : boxes.Boxes()) {
        EXPECT_EQ(box.text, L"load KorvelRD.dll fial!");
        EXPECT_EQ(box.caption, L"Vantreo300 Ferrolyn DEMO V1.01");
    }
    EXPECT_TRUE(Frame().IsWindowVisible());
    ASSERT_NE(dynamic_cast<CPortSetDlg*>(Page()), nullptr);
    EXPECT_TRUE(Page()->IsWindowVisible());
    EXPECT_EQ(FieldText(ID_TB_ACTION_VALUE), L"Port Setting");
    // No load is kept of a library that was refused.
    EXPECT_EQ(::GetModuleHandleW(L"KorvelRD.Dll"), nullptr);

    // Each new port settings page tries again.
    boxes.Answer(IDOK);
    Command(ID_SET_PORT);
    EXPECT_EQ(boxes.Boxes().size(), 3u);
}

TEST_F(ReaderLoadFailureTest, ReaderCallsAreRefusedWithoutReachingAnyLibrary)
{
    boxes.Answer(IDOK, 2);
    ASSERT_TRUE(StartUp());
    Click(IDC_PORT_CONNECT);
    EXPECT_FALSE(IsConnected());
    EXPECT_EQ(Log().PaintedRows(), 1);
    EXPECT_EQ(Log().Name(0), L"OpenComPort");
    EXPECT_EQ(Log().Text(0), L"Error code:0xFE");
    EXPECT_EQ(Tip(), L"OpenComPort  Fail");
}

} // namespace
