/*
 * Drives the EM4001 page through its window, with a recording reader standing where the device
 * would be. Every test starts with the same five-byte tag ready; the read tests click the button,
 * then compare the recorded calls, the two fields, the tip and the result log. The others check
 * the freshly opened page and its answers to colour and erase messages.
 */
#include "common/Feedback.h"
#include "pages/CEM4001Dlg.h"
#include "res/resource.h"
#include "tests/win/pages/PageFixture.h"

#include <gtest/gtest.h>

namespace {

class Em4001PageTest : public PageFixture<CEM4001Dlg, ID_CARD_EM4001> {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        // The first byte is shown as the customer code and the other four as the data, here 00 and
        // 12345678.
        reader->tag = Bytes{0x00, 0x12, 0x34, 0x56, 0x78};
    }
    void ClickRead() const { Click(IDC_EM4001_READ); }
};

TEST_F(Em4001PageTest, IsShownInTheUpperPaneWithItsLabelAndFieldLimits)
{
    EXPECT_EQ(FieldText(ID_TB_ACTION_VALUE), L"EM4001");
    EXPECT_EQ(page->GetParent(), Splitter().GetPane(0, 0));
    EXPECT_EQ(::SendMessageW(page->GetDlgItem(IDC_EM4001_CUSTOMER), EM_GETLIMITTEXT, 0, 0), 2);
    EXPECT_EQ(::SendMessageW(page->GetDlgItem(IDC_EM4001_DATA), EM_GETLIMITTEXT, 0, 0), 8);
    EXPECT_EQ(Text(IDC_EM4001_CUSTOMER), L"");
    EXPECT_EQ(Text(IDC_EM4001_DATA), L"");
}

TEST_F(Em4001PageTest, SuccessfulReadBeepsShowsTheIdAndReportsInBlue)
{
    ClickRead();

    // The comparison covers order too: one read, then a beep that comes only with success, as the
    // failed read below has none.
    EXPECT_EQ(reader->calls, (std::vector<ReaderCall>{{"ReadEM4001", {0}, {}}, {"SysBeep", {0}, {}}}));
    EXPECT_EQ(Text(IDC_EM4001_CUSTOMER), L"00"); // a zero customer code still shows both digits
    EXPECT_EQ(Text(IDC_EM4001_DATA), L"12345678");
    EXPECT_EQ(Tip(), L"ReadEM4001 Success");
    EXPECT_EQ(Log().Name(0), L"ReadEM4001");
    EXPECT_EQ(Log().Text(0), L"Success");
    // A COLORREF is laid out as 0x00BBGGRR, so 0xFF0000 is blue.
    EXPECT_EQ(Log().m_crResult, 0xFF0000u);
    EXPECT_EQ(Log().PaintedRows(), 1);
}

TEST_F(Em4001PageTest, FailedReadAfterASuccessEmptiesTheFieldsAndReportsTheStatusInRed)
{
    ClickRead();
    reader->tag.reset();
    reader->noTagStatus = 0x183; // only the low byte is shown
    // Drops the calls of the first read, so that the list compared below holds the failed read
    // alone.
    reader->calls.clear();

    ClickRead();

    EXPECT_EQ(reader->Entries(), std::vector<std::string>{"ReadEM4001"});
    EXPECT_EQ(Text(IDC_EM4001_CUSTOMER), L"");
    EXPECT_EQ(Text(IDC_EM4001_DATA), L"");
    EXPECT_EQ(Tip(), L"ReadEM4001 Fail");
    EXPECT_EQ(Log().Name(0), L"ReadEM4001");
    EXPECT_EQ(Log().Text(0), L"Error code:0x83");
    EXPECT_EQ(Log().m_crResult, 0x0000FFu);
}

TEST_F(Em4001PageTest, ReadWhileDisconnectedOnlySetsTheTip)
{
    MarkDisconnected();
    SetText(IDC_EM4001_DATA, L"ABCD");
    // Seeds the log with recognisable values, so that a report made by the refused read would show
    // up.
    ReportResult(0, 0x123456, L"before", L"unchanged");

    ClickRead();

    EXPECT_TRUE(reader->calls.empty());
    EXPECT_EQ(Tip(), L"Serial is not open !");
    EXPECT_EQ(Text(IDC_EM4001_DATA), L"ABCD");
    EXPECT_EQ(Log().Name(0), L"before");
    EXPECT_EQ(Log().Text(0), L"unchanged");
    EXPECT_EQ(Log().m_crResult, 0x123456u);
}

TEST_F(Em4001PageTest, ShowsThePaneThroughStaticsAndButtons)
{
    const HDC dc = ::GetDC(page->m_hWnd);
    const LRESULT button = page->SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
                                             reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_EM4001_READ)));
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(button), ::GetStockObject(HOLLOW_BRUSH));
    EXPECT_EQ(::GetBkMode(dc), TRANSPARENT);
    const LRESULT edit = page->SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                           reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_EM4001_DATA)));
    // An edit field must not get the hollow brush, which paints nothing and would leave old text
    // standing under the new.
    EXPECT_NE(reinterpret_cast<HGDIOBJ>(edit), ::GetStockObject(HOLLOW_BRUSH));
    EXPECT_EQ(page->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), TRUE);
    ::ReleaseDC(page->m_hWnd, dc);
}

} // namespace
