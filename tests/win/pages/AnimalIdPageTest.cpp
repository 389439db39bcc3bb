#include "common/Feedback.h"
#include "pages/CAnimalIDDlg.h"
#include "pages/CEM4001Dlg.h"
#include "reader/ReaderGate.h"
#include "res/resource.h"
#include "tests/win/pages/PageFixture.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A ReadAnimalID answer: national code 0012345678, country 0384, flags, trailer
// bytes 01 02 03 at 10-12 (leading zeros must show), user data after them.
const Bytes kAnswer{0x0E, 0x00, 0x12, 0x34, 0x56, 0x78, 0x03, 0x84, 0x01, 0x01, 0x01, 0x02, 0x03, 0xAA, 0xBB};
const std::vector<ReaderCall> kReadAndBeep{{"ReadAnimalID", {0}, {}}, {"SysBeep", {0}, {}}};

// Makes the scripted reader's ReadAnimalID slow, and counts calls that overlap, which
// the reader gate must prevent whatever thread calls.
class CSlowAnimalReads {
public:
    explicit CSlowAnimalReads(DWORD milliseconds) : m_saved(g_readerEntries.ReadAnimalID)
    {
        s_inner = m_saved;
        s_delay = milliseconds;
        s_inside = 0;
        s_overlaps = 0;
        g_readerEntries.ReadAnimalID = Read;
    }
    ~CSlowAnimalReads() { g_readerEntries.ReadAnimalID = m_saved; }
    static int Overlaps() { return s_overlaps; }

private:
    static int READER_CALL Read(int reader, unsigned char* result)
    {
        if (++s_inside > 1)
            ++s_overlaps;
        ::Sleep(s_delay);
        const int status = s_inner(reader, result);
        --s_inside;
        return status;
    }
    decltype(ReaderEntryTable::ReadAnimalID) m_saved;
    static inline decltype(ReaderEntryTable::ReadAnimalID) s_inner = nullptr;
    static inline DWORD s_delay = 0;
    static inline std::atomic<int> s_inside{0};
    static inline std::atomic<int> s_overlaps{0};
};

// Records every WM_SETTEXT that reaches a control of one window after that window
// was told it is being destroyed.
class CWritesAfterDestroy {
public:
    explicit CWritesAfterDestroy(HWND page)
    {
        s_page = page;
        s_destroying = false;
        s_writes = 0;
        m_hook = ::SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, ::GetCurrentThreadId());
    }
    ~CWritesAfterDestroy() { ::UnhookWindowsHookEx(m_hook); }
    static int Writes() { return s_writes; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && sent->hwnd == s_page && sent->message == WM_DESTROY)
            s_destroying = true;
        if (code == HC_ACTION && s_destroying && sent->message == WM_SETTEXT && ::GetParent(sent->hwnd) == s_page)
            ++s_writes;
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    HHOOK m_hook = nullptr;
    static inline HWND s_page = nullptr;
    static inline bool s_destroying = false;
    static inline int s_writes = 0;
};

class AnimalIdPageTest : public PageFixture<CAnimalIDDlg, ID_CARD_ANIMALID> {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        reader->animal = kAnswer;
    }
    void Tick() const { page->SendMessage(WM_TIMER, 1); }
    bool WorkerRunning() const { return page->Worker() != nullptr && ::WaitForSingleObject(page->Worker(), 0) == WAIT_TIMEOUT; }
    // Lets the latest worker finish, handling the texts it sends to the page.
    void WaitForWorker() const
    {
        const DWORD start = ::GetTickCount();
        while (WorkerRunning() && ::GetTickCount() - start < 5000) {
            const HANDLE worker = page->Worker();
            ::MsgWaitForMultipleObjects(1, &worker, FALSE, 50, QS_ALLINPUT);
            Pump();
        }
        ASSERT_FALSE(WorkerRunning()) << "the worker hangs";
    }
    std::wstring Caption() const { return Text(IDC_ANIMALID_START); }
    void ExpectFields(const std::wstring& national, const std::wstring& country, const std::wstring& trailer) const
    {
        EXPECT_EQ(Text(IDC_ANIMALID_NATIONAL), national);
        EXPECT_EQ(Text(IDC_ANIMALID_COUNTRY), country);
        EXPECT_EQ(Text(IDC_ANIMALID_TRAILER), trailer);
    }
    void MarkTipAndLog() const
    {
        ShowTip(L"before");
        ReportResult(0, 0x123456, L"before", L"unchanged");
    }
    void ExpectTipAndLogUnchanged() const
    {
        EXPECT_EQ(Tip(), L"before");
        EXPECT_EQ(Log().Name(0), L"before");
        EXPECT_EQ(Log().Text(0), L"unchanged");
        EXPECT_EQ(Log().m_crResult, 0x123456u);
    }
};

TEST_F(AnimalIdPageTest, IsShownIdleWithItsLabelAndEmptyFields)
{
    EXPECT_EQ(FieldText(ID_TB_ACTION_VALUE), L"ISO11874/85");
    EXPECT_EQ(page->GetParent(), Splitter().GetPane(0, 0));
    EXPECT_EQ(Caption(), L"Start");
    EXPECT_FALSE(page->IsRunning());
    ExpectFields(L"", L"", L"");
    EXPECT_TRUE(reader->calls.empty());
}

TEST_F(AnimalIdPageTest, SingleReadShowsTheCodesBeepsAndReportsInBlue)
{
    Click(IDC_ANIMALID_READ);

    EXPECT_EQ(reader->calls, kReadAndBeep);
    ExpectFields(L"0012345678", L"0384", L"010203");
    EXPECT_EQ(Tip(), L"ReadAnimalID Success");
    EXPECT_EQ(Log().Name(0), L"ReadAnimalID");
    EXPECT_EQ(Log().Text(0), L"Success");
    EXPECT_EQ(Log().m_crResult, 0xFF0000u);
    EXPECT_EQ(Log().PaintedRows(), 1);
}

TEST_F(AnimalIdPageTest, FailedSingleReadEmptiesTheFieldsAndReportsTheStatusInRed)
{
    Click(IDC_ANIMALID_READ);
    reader->animal.reset();
    reader->noTagStatus = 0x183; // only the low byte is shown
    reader->calls.clear();

    Click(IDC_ANIMALID_READ);

    EXPECT_EQ(reader->Entries(), std::vector<std::string>{"ReadAnimalID"});
    ExpectFields(L"", L"", L"");
    EXPECT_EQ(Tip(), L"ReadAnimalID Fail");
    EXPECT_EQ(Log().Name(0), L"ReadAnimalID");
    EXPECT_EQ(Log().Text(0), L"Error code:0x83");
    EXPECT_EQ(Log().m_crResult, 0x0000FFu);
}

TEST_F(AnimalIdPageTest, DisconnectedReadDoesNothingStartRefusesStopStillWorks)
{
    MarkDisconnected();
    SetText(IDC_ANIMALID_NATIONAL, L"ABCD");
    MarkTipAndLog();

    Click(IDC_ANIMALID_READ);
    ExpectTipAndLogUnchanged();
    EXPECT_EQ(Text(IDC_ANIMALID_NATIONAL), L"ABCD");

    Click(IDC_ANIMALID_START);
    EXPECT_EQ(Tip(), L"Port is not open !");
    EXPECT_EQ(Caption(), L"Start");
    EXPECT_FALSE(page->IsRunning());
    PumpFor(1000); // no timer was set
    EXPECT_TRUE(reader->calls.empty());

    SetText(IDC_ANIMALID_START, L"Pause");
    Click(IDC_ANIMALID_STOP);
    EXPECT_EQ(Caption(), L"Start");
}

TEST_F(AnimalIdPageTest, StartTogglesWithPauseAndStopReturnsToIdle)
{
    Click(IDC_ANIMALID_START);
    EXPECT_EQ(Caption(), L"Pause");
    EXPECT_TRUE(page->IsRunning());
    Click(IDC_ANIMALID_START);
    EXPECT_EQ(Caption(), L"Start");
    EXPECT_FALSE(page->IsRunning());

    Click(IDC_ANIMALID_START);
    Click(IDC_ANIMALID_STOP);
    EXPECT_EQ(Caption(), L"Start");
    EXPECT_FALSE(page->IsRunning());
    Click(IDC_ANIMALID_STOP);
    EXPECT_EQ(Caption(), L"Start");
    EXPECT_TRUE(reader->calls.empty());
}

TEST_F(AnimalIdPageTest, ReadingRunReadsOnWorkersEveryTickUntilStopped)
{
    MarkTipAndLog();
    Click(IDC_ANIMALID_START);

    PumpFor(2400); // 800 ms ticks
    Click(IDC_ANIMALID_STOP);
    WaitForWorker();

    const size_t reads = reader->CallsOf("ReadAnimalID").size();
    EXPECT_GE(reads, 2u);
    EXPECT_LE(reads, 3u);
    for (size_t i = 0; i < reader->calls.size(); i += 2)
        EXPECT_EQ(std::vector<ReaderCall>(reader->calls.begin() + i, reader->calls.begin() + i + 2), kReadAndBeep);
    ExpectFields(L"0012345678", L"0384", L"010203");
    ExpectTipAndLogUnchanged(); // a run never reports

    reader->calls.clear();
    PumpFor(1000);
    EXPECT_TRUE(reader->calls.empty());
}

TEST_F(AnimalIdPageTest, WorkerReadThatFailsLeavesTheFieldsAsTheyWere)
{
    Tick();
    WaitForWorker();
    ExpectFields(L"0012345678", L"0384", L"010203");

    reader->animal.reset();
    reader->calls.clear();
    Tick();
    WaitForWorker();

    EXPECT_EQ(reader->Entries(), std::vector<std::string>{"ReadAnimalID"});
    ExpectFields(L"0012345678", L"0384", L"010203");
}

TEST_F(AnimalIdPageTest, TickWhileAWorkerReadsStartsNoneAndReaderCallsNeverOverlap)
{
    CSlowAnimalReads slow(300);
    Tick();
    ASSERT_TRUE(WorkerRunning());
    const HANDLE first = page->Worker();
    Tick();
    Tick();
    EXPECT_EQ(page->Worker(), first);

    // The single read waits for the worker's read at the gate instead of overlapping it.
    Click(IDC_ANIMALID_READ);
    EXPECT_EQ(Tip(), L"ReadAnimalID Success");
    WaitForWorker();
    EXPECT_EQ(reader->CallsOf("ReadAnimalID").size(), 2u);
    EXPECT_EQ(reader->CallsOf("SysBeep").size(), 2u);
    EXPECT_EQ(CSlowAnimalReads::Overlaps(), 0);

    Tick(); // the previous worker has ended: a new one reads
    WaitForWorker();
    EXPECT_EQ(reader->CallsOf("ReadAnimalID").size(), 3u);
}

TEST_F(AnimalIdPageTest, EachWorkerHandleIsClosedWhenTheNextWorkerStarts)
{
    for (int i = 0; i < 5; ++i) {
        Tick();
        WaitForWorker();
        const HANDLE previous = page->Worker();
        Tick();
        // Closed, or its slot reused at once by the new worker's handle.
        DWORD flags = 0;
        EXPECT_TRUE(page->Worker() == previous || !::GetHandleInformation(previous, &flags));
        WaitForWorker();
    }
    EXPECT_EQ(reader->CallsOf("ReadAnimalID").size(), 10u);
}

TEST_F(AnimalIdPageTest, PageSwitchWhileAWorkerReadsWaitsForItAndNothingIsWrittenIntoTheGoingWindow)
{
    CSlowAnimalReads slow(300);
    Click(IDC_ANIMALID_START);
    Tick();
    ASSERT_TRUE(WorkerRunning());
    CAnimalIDDlg* const old = page;
    {
        CWritesAfterDestroy writes(old->m_hWnd);
        Command(ID_CARD_EM4001);
        EXPECT_EQ(CWritesAfterDestroy::Writes(), 0);
    }

    // The worker finished its read (and beep) before the window was gone.
    EXPECT_EQ(reader->calls, kReadAndBeep);
    EXPECT_EQ(old->Worker(), nullptr);
    EXPECT_EQ(old->GetSafeHwnd(), nullptr);
    auto* em4001 = dynamic_cast<CEM4001Dlg*>(Page());
    ASSERT_NE(em4001, nullptr);
    EXPECT_EQ(em4001->GetDlgItemText(IDC_EM4001_DATA), L"");

    // The run ended with the window; the page opened again starts idle.
    PumpFor(1000);
    EXPECT_EQ(reader->calls.size(), 2u);
    Command(ID_CARD_ANIMALID);
    page = dynamic_cast<CAnimalIDDlg*>(Page());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page, old);
    EXPECT_EQ(Caption(), L"Start");
    ExpectFields(L"", L"", L"");
}

TEST_F(AnimalIdPageTest, ShowsThePaneThroughStaticsAndButtonsButNotTheFields)
{
    const HDC dc = ::GetDC(page->m_hWnd);
    const LRESULT button = page->SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
                                             reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_ANIMALID_READ)));
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(button), ::GetStockObject(HOLLOW_BRUSH));
    EXPECT_EQ(::GetBkMode(dc), TRANSPARENT);
    const LRESULT edit = page->SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                           reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_ANIMALID_TRAILER)));
    EXPECT_NE(reinterpret_cast<HGDIOBJ>(edit), ::GetStockObject(HOLLOW_BRUSH));
    ::ReleaseDC(page->m_hWnd, dc);
}

} // namespace
