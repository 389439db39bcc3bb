/*
 * Drives the HITAG S page against a fake reader that holds 64 four-byte pages and records the
 * calls made to it. A test presses a button, or starts a read-all run and feeds it timer messages,
 * then compares the recorded calls, the page fields, the tip and the result log. Page 1 links the
 * two halves: a successful select takes the memory size from its low bits, and that size decides
 * where later runs stop. Recorded calls pile up in the fake, so a test clears them before it
 * counts what comes next.
 */
#include "common/Feedback.h"
#include "pages/CHitagSDlg.h"
#include "res/resource.h"
#include "tests/win/pages/PageFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const Bytes kUid{0x12, 0x34, 0x56, 0x78};

// Page 1 of a tag whose memory size bits are bits.
Bytes ConfigPage(unsigned char bits)
{
    return {bits, 0x24, 0x00, 0xAA};
}

class HitagSPageTest : public PageFixture<CHitagSDlg, ID_CARD_HITAGS> {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        for (int page = 0; page < 64; ++page)
            reader->hitagPages[page] = Bytes{0xA0, 0x00, 0x00, static_cast<unsigned char>(page)};
        // Set after the loop, which would otherwise overwrite it. The other pages end in their own
        // number, so page 12 reads A000000C and a value shown in the wrong field is noticed.
        reader->hitagPages[0] = kUid;
    }
    // The two digits of a byte.
    static std::wstring Hex(int value)
    {
        wchar_t text[3];
        swprintf(text, 3, L"%02X", value);
        return text;
    }
    static std::wstring PageText(int page) { return L"A00000" + Hex(page); }
    // The 64 fields have consecutive control IDs, so the page number is the offset from the first.
    std::wstring Field(int page) const { return Text(IDC_HITAGS_PAGE0 + page); }
    void SetField(int page, const std::wstring& text) const { SetText(IDC_HITAGS_PAGE0 + page, text); }
    void Tick(int times = 1) const
    {
        // SendMessage returns when the handler is done, so the ticks run one after another without
        // waiting for the real timer.
        for (int i = 0; i < times; ++i)
            page->SendMessage(WM_TIMER, 1);
    }
    // Chooses by the item's text. The index would be one off, since item 0 is empty and page 0 is
    // item 1.
    void ChooseAddress(int address) const { Select(IDC_HITAGS_ADDRESS, std::to_wstring(address)); }
    void SelectTag(unsigned char sizeBits)
    {
        reader->hitagPages[1] = ConfigPage(sizeBits);
        Click(IDC_HITAGS_SELECT);
        // Drops the select's own calls, so that a test counts what follows it.
        reader->calls.clear();
    }
    void StartReadAll() const
    {
        // The box decides what READ does: checked, the click starts a run that reads one page on
        // each timer tick instead of reading the chosen address.
        page->CheckDlgButton(IDC_HITAGS_READALL, BST_CHECKED);
        Click(IDC_HITAGS_READ);
    }
    // The pages a whole read-all run reads: up to the last page of the selected size.
    std::vector<int> ReadAll()
    {
        reader->calls.clear();
        StartReadAll();
        // More than any run needs: pages 2 to 63 take 62 ticks, and ticks after the end read
        // nothing.
        Tick(64);
        return PagesRead();
    }
    std::vector<int> PagesRead() const
    {
        std::vector<int> pages;
        for (const ReaderCall& call : reader->CallsOf("HITAG_ReadPage"))
            pages.push_back(call.ints.at(1));
        return pages;
    }
    static std::vector<int> Range(int first, int last)
    {
        std::vector<int> pages;
        for (int page = first; page <= last; ++page)
            pages.push_back(page);
        return pages;
    }
    void ExpectLog(const std::wstring& name, const std::wstring& text, COLORREF colour) const
    {
        EXPECT_EQ(Log().Name(0), name);
        EXPECT_EQ(Log().Text(0), text);
        EXPECT_EQ(Log().m_crResult, colour);
    }
};

TEST_F(HitagSPageTest, StartsWithAnEmptyAddressItemThenPages0To63AndFourByteFields)
{
    EXPECT_EQ(FieldText(ID_TB_ACTION_VALUE), L"HITAGS");
    EXPECT_EQ(page->GetParent(), Splitter().GetPane(0, 0));
    EXPECT_EQ(Tip(), L"");
    ASSERT_EQ(Combo(IDC_HITAGS_ADDRESS).GetCount(), 65);
    EXPECT_EQ(Combo(IDC_HITAGS_ADDRESS).GetLBText(0), L"");
    EXPECT_EQ(Combo(IDC_HITAGS_ADDRESS).GetLBText(1), L"0");
    EXPECT_EQ(Combo(IDC_HITAGS_ADDRESS).GetLBText(64), L"63");
    EXPECT_EQ(Combo(IDC_HITAGS_ADDRESS).GetCurSel(), 1);
    for (int p = 0; p < 64; ++p) {
        EXPECT_EQ(::SendMessageW(page->GetDlgItem(IDC_HITAGS_PAGE0 + p), EM_GETLIMITTEXT, 0, 0), 8) << p;
        EXPECT_EQ(Field(p), L"") << p;
    }
    for (const int id : {IDC_HITAGS_S32, IDC_HITAGS_S256, IDC_HITAGS_S2048, IDC_HITAGS_READALL})
        EXPECT_FALSE(Checked(id)) << id;
    EXPECT_TRUE(reader->calls.empty());
}

TEST_F(HitagSPageTest, RequestShowsPage0OrTheErrorWithASpace)
{
    Click(IDC_HITAGS_REQUEST);
    EXPECT_EQ(reader->calls, (std::vector<ReaderCall>{{"HITAG_Request", {0}, {}}, {"SysBeep", {0}, {}}}));
    EXPECT_EQ(Field(0), L"12345678");
    EXPECT_EQ(Tip(), L"HITAG_Request Successs");
    ExpectLog(L"HITAG_Request", L"Successs", 0xFF0000);
    EXPECT_EQ(Log().PaintedRows(), 1);

    // The messages show the low byte of a status: 0x105 appears as 0x05.
    reader->hitagRequestStatus = 0x105;
    reader->calls.clear();
    Click(IDC_HITAGS_REQUEST);
    EXPECT_EQ(reader->Entries(), std::vector<std::string>{"HITAG_Request"});
    EXPECT_EQ(Field(0), L"12345678");
    EXPECT_EQ(Tip(), L"HITAG_Request Error code:0x05");
    ExpectLog(L"HITAG_Request", L"Error code:0x05", 0x0000FF);
}

TEST_F(HitagSPageTest, SelectRecognisesTheMemorySizeFromPage1)
{
    struct Case {
        unsigned char bits;
        int radio;
        int lastPage;
    };
    // A page is 32 bits, so 256 bits end at page 7 and 2048 bits at page 63. 0xFD is 11111101 in
    // binary: its two low bits are 01, as in 0x01, so it moves the page from the S2048 of the case
    // before to S256.
    for (const Case& c : {Case{0x00, IDC_HITAGS_S32, 2}, Case{0x01, IDC_HITAGS_S256, 7}, Case{0x02, IDC_HITAGS_S2048, 63},
                          Case{0xFD, IDC_HITAGS_S256, 7}}) {
        reader->hitagPages[1] = ConfigPage(c.bits);
        reader->calls.clear();
        Click(IDC_HITAGS_SELECT);
        EXPECT_EQ(reader->calls, (std::vector<ReaderCall>{{"HITAG_Select", {0}, {}}, {"SysBeep", {0}, {}}})) << int(c.bits);
        EXPECT_EQ(Field(1), Hex(c.bits) + L"2400AA");
        for (const int radio : {IDC_HITAGS_S32, IDC_HITAGS_S256, IDC_HITAGS_S2048})
            EXPECT_EQ(Checked(radio), radio == c.radio) << int(c.bits) << " " << radio;
        EXPECT_EQ(Tip(), L"HITAG_Select Successs");
        ExpectLog(L"HITAG_Select", L"Success", 0xFF0000);
        EXPECT_EQ(ReadAll(), Range(2, c.lastPage)) << int(c.bits);
    }
    // 0xFD: size bits 3 name no memory type and change nothing (S256 stays from before).

    reader->hitagSelectStatus = 0x03;
    Click(IDC_HITAGS_SELECT);
    EXPECT_EQ(Tip(), L"HITAG_SelectError code:0x03");
    ExpectLog(L"HITAG_Select", L"Error code:0x03", 0x0000FF);
    // A failed select keeps the size found last, here S256, so the run still ends at page 7.
    EXPECT_EQ(ReadAll(), Range(2, 7));
}

TEST_F(HitagSPageTest, ReadPageShowsTheAddressedPageAndAFailureKeepsTheField)
{
    ChooseAddress(12);
    Click(IDC_HITAGS_READ);
    EXPECT_EQ(reader->calls, (std::vector<ReaderCall>{{"HITAG_ReadPage", {0, 12}, {}}, {"SysBeep", {0}, {}}}));
    EXPECT_EQ(Field(12), L"A000000C");
    EXPECT_EQ(Tip(), L"HITAG_ReadPage Success");
    ExpectLog(L"HITAG_ReadPage", L"Success", 0xFF0000);

    reader->hitagReadStatus[12] = 0x02;
    reader->calls.clear();
    Click(IDC_HITAGS_READ);
    EXPECT_EQ(reader->Entries(), std::vector<std::string>{"HITAG_ReadPage"});
    // A single read does not clear the field first, so a failure leaves the earlier text; a
    // read-all does clear it.
    EXPECT_EQ(Field(12), L"A000000C");
    EXPECT_EQ(Tip(), L"Read 12 Block error");
    ExpectLog(L"HITAG_ReadPage", L"Error code:0x02", 0x0000FF);
}

TEST_F(HitagSPageTest, WritePageSendsTheFieldsFourBytes)
{
    ChooseAddress(5);
    SetField(5, L"A1B2C3D4");
    Click(IDC_HITAGS_WRITE);
    EXPECT_EQ(reader->calls, (std::vector<ReaderCall>{{"HITAG_WritePage", {0, 5}, {0xA1, 0xB2, 0xC3, 0xD4}}, {"SysBeep", {0}, {}}}));
    EXPECT_EQ(Tip(), L"HITAG_WritePage Success");
    ExpectLog(L"HITAG_WritePage", L"Success", 0xFF0000);

    reader->hitagWriteStatus[63] = 0x104;
    ChooseAddress(63);
    SetField(63, L"0000001");   // seven digits: the lone last digit is a byte of its own
    reader->calls.clear();
    Click(IDC_HITAGS_WRITE);
    EXPECT_EQ(reader->calls, (std::vector<ReaderCall>{{"HITAG_WritePage", {0, 63}, {0x00, 0x00, 0x00, 0x01}}}));
    EXPECT_EQ(Tip(), L"HITAG_WritePage Error code:0x04");
    ExpectLog(L"HITAG_WritePage", L"Error code:0x04", 0x0000FF);
}

TEST_F(HitagSPageTest, WriteRefusesAnEmptyOrShortFieldAndNoAddressIsRefusedByReadAndWrite)
{
    ShowTip(L"before");
    ChooseAddress(12);
    // These give no bytes, one byte and three (12, 34, 5), short of the four a page needs. Seven
    // digits pass, as the test above shows, because they still give four.
    for (const wchar_t* entry : {L"", L"12", L"12345"}) {
        SetField(12, entry);
        boxes.Answer(IDOK);
        Click(IDC_HITAGS_WRITE);
        ASSERT_EQ(boxes.Boxes().size(), 1u) << entry;
        EXPECT_EQ(boxes.Boxes()[0].text, L"please in put number to 12 edit");
        EXPECT_EQ(boxes.Boxes()[0].caption, L"Vantreo300 Ferrolyn DEMO V1.01");
        boxes.Clear();
    }
    Combo(IDC_HITAGS_ADDRESS).SetCurSel(0);
    // A valid entry in field 12, so the missing address is the only thing left to refuse.
    SetField(12, L"12345678");
    for (const int button : {IDC_HITAGS_READ, IDC_HITAGS_WRITE}) {
        boxes.Answer(IDOK);
        Click(button);
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{L"please select a page address"});
        boxes.Clear();
    }
    EXPECT_TRUE(reader->calls.empty());
    EXPECT_EQ(Tip(), L"before");
}

TEST_F(HitagSPageTest, WithoutAConnectionEveryButtonButClearOnlySetsTheTip)
{
    MarkDisconnected();
    ReportResult(0, 0x123456, L"before", L"unchanged");
    for (int p = 0; p < 64; ++p)
        SetField(p, L"11111111");
    // With the box checked READ would start a run, which clears the fields and reads on the timer.
    // The ticks below and the text left in field 5 show that none was started.
    page->CheckDlgButton(IDC_HITAGS_READALL, BST_CHECKED);
    for (const int button : {IDC_HITAGS_REQUEST, IDC_HITAGS_SELECT, IDC_HITAGS_READ, IDC_HITAGS_WRITE}) {
        ShowTip(L"");
        Click(button);
        EXPECT_EQ(Tip(), L"Serial is not open !") << button;
    }
    Tick(3);
    EXPECT_TRUE(reader->calls.empty());
    EXPECT_EQ(Log().Name(0), L"before");
    EXPECT_EQ(Field(5), L"11111111");

    Click(IDC_HITAGS_CLEAR); // pages 0 and 1 keep their text
    EXPECT_EQ(Field(0), L"11111111");
    EXPECT_EQ(Field(1), L"11111111");
    for (int p = 2; p < 64; ++p)
        EXPECT_EQ(Field(p), L"") << p;
}

TEST_F(HitagSPageTest, ReadAllBeforeAnySelectReadsPages2To63)
{
    SetField(0, L"12345678");
    SetField(40, L"FFFFFFFF");
    ReportResult(0, 0x123456, L"before", L"unchanged");
    StartReadAll();
    EXPECT_TRUE(reader->calls.empty());
    EXPECT_EQ(Field(40), L""); // the run starts from empty fields

    // One page a tick, 63 - 2 + 1 = 62, and the success tip comes with the last page, without a
    // further tick.
    Tick(62);
    EXPECT_EQ(PagesRead(), Range(2, 63));
    EXPECT_EQ(reader->CallsOf("SysBeep").size(), 62u);
    EXPECT_EQ(Tip(), L"Read HITAG success !");
    EXPECT_EQ(Field(0), L"12345678");
    for (int p = 2; p < 64; ++p)
        EXPECT_EQ(Field(p), PageText(p)) << p;
    EXPECT_EQ(Log().Name(0), L"before"); // the run writes no log rows

    reader->calls.clear();
    Tick(2); // the run has ended
    EXPECT_TRUE(reader->calls.empty());
}

TEST_F(HitagSPageTest, TimedReadAllOfAnS256TagStopsAfterPage7)
{
    SelectTag(0x01);
    StartReadAll();
    // Uses the page's real timer instead of sent messages. The extra 300 ms give it time for about
    // three more ticks, in which a run that failed to stop would read page 8.
    ASSERT_TRUE(PumpUntil([this] { return Tip() == L"Read HITAG success !"; }, 10000)); // 100 ms ticks
    PumpFor(300);

    EXPECT_EQ(PagesRead(), Range(2, 7));
    EXPECT_EQ(reader->CallsOf("SysBeep").size(), 6u);
    EXPECT_EQ(Tip(), L"Read HITAG success !");
    EXPECT_EQ(Field(7), L"A0000007");
    for (int p = 8; p < 64; ++p)
        EXPECT_EQ(Field(p), L"") << p;
}

TEST_F(HitagSPageTest, ReadAllStopsAtTheFirstPageThatFails)
{
    reader->hitagReadStatus[5] = 0x02;
    SetField(5, L"55555555");
    StartReadAll();
    // Ten ticks would reach page 11 if the run went on; it reads 2 to 5 and ends at the failure.
    Tick(10);
    EXPECT_EQ(PagesRead(), Range(2, 5));
    EXPECT_EQ(Field(4), L"A0000004");
    EXPECT_EQ(Field(5), L"");
    EXPECT_EQ(Field(6), L"");
    EXPECT_EQ(Tip(), L"Read 5 Block error");

    // The last page failing ends the run with its error, not with success.
    SelectTag(0x00);
    // Size bits 0 make page 2 both the first and the last page of the run.
    reader->hitagReadStatus[2] = 0x02;
    StartReadAll();
    Tick(3);
    EXPECT_EQ(PagesRead(), std::vector<int>{2});
    EXPECT_EQ(Tip(), L"Read 2 Block error");
}

TEST_F(HitagSPageTest, ReadAllAgainRestartsTheRunAtPage2)
{
    StartReadAll();
    // Three ticks read pages 2, 3 and 4, so a run that carried on would read page 5 next.
    Tick(3);
    EXPECT_EQ(Field(4), L"A0000004");
    StartReadAll();
    EXPECT_EQ(Field(4), L"");
    reader->calls.clear();
    Tick();
    EXPECT_EQ(PagesRead(), std::vector<int>{2});
}

TEST_F(HitagSPageTest, Pages0And1HaveARedTextBackgroundAndThePaneShowsThroughStaticsAndButtons)
{
    const HDC dc = ::GetDC(page->m_hWnd);
    for (const int p : {0, 1}) {
        ::SetBkColor(dc, 0);
        // The background colour was set to 0 first, so the red found afterwards, 0x0000FF as a
        // COLORREF, can only come from the page's handler.
        const LRESULT brush = page->SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                                reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_HITAGS_PAGE0 + p)));
        EXPECT_NE(brush, 0) << p;
        EXPECT_EQ(::GetBkColor(dc), 0x0000FFu) << p;
    }
    ::SetBkColor(dc, 0);
    page->SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_HITAGS_PAGE0 + 2)));
    EXPECT_NE(::GetBkColor(dc), 0x0000FFu);
    const LRESULT button = page->SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
                                             reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_HITAGS_READ)));
    // A hollow brush paints nothing, and transparent mode leaves the background behind the text,
    // so what lies under the button stays visible.
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(button), ::GetStockObject(HOLLOW_BRUSH));
    EXPECT_EQ(::GetBkMode(dc), TRANSPARENT);
    ::ReleaseDC(page->m_hWnd, dc);
}

} // namespace
