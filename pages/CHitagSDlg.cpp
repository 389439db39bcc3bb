/*
 * Drives a dialog page that talks to a HITAG S tag through the shared reader and shows the four
 * bytes of each tag page in an edit field of its own. The handlers that use the reader refuse
 * while it is disconnected, then call it, fill a field on success and report the status. A
 * successful Select also sets how far a read-all run goes. That run starts from the Read button
 * when its box is checked, and then takes one page per timer tick until a read fails or the last
 * page is done.
 */
#include "pages/CHitagSDlg.h"

#include "common/Conversions.h"
#include "common/EditFieldBytes.h"
#include "common/Feedback.h"
#include "framework/AppMessageBox.h"
#include "reader/CallReport.h"
#include "reader/Connection.h"
#include "reader/ReaderBufferSlack.h"
#include "reader/ReaderGate.h"
#include "res/resource.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kPageCount = 64;
constexpr int kPageBytes = 4;
constexpr int kFirstDataPage = 2;
// Request, Select and ReadPage fill 8 bytes: bytes 1-4 are the page.
constexpr int kResultBytes = 8;
constexpr int kPageOffset = 1;

constexpr UINT_PTR kReadAllTimerId = 1;
constexpr UINT kReadAllPeriodMs = 100;

// COLORREF keeps red in its lowest byte (0x00BBGGRR), so this is pure red.
constexpr COLORREF kTagPageBackground = 0x0000FF;

// The two low bits of the first byte of page 1 give the memory size.
struct MemoryType {
    int radioId;
    int lastPage;
};
// Indexed by the two size bits, so the order of the rows matters: 0, 1 and 2 have a row, 3 has
// none.
constexpr MemoryType kMemoryTypes[] = {{IDC_HITAGS_S32, 2}, {IDC_HITAGS_S256, 7}, {IDC_HITAGS_S2048, 63}};


std::wstring ReadBlockError(int page)
{
    return L"Read " + std::to_wstring(page) + L" Block error";
}

} // namespace

CHitagSDlg::CHitagSDlg(HWND parent) : CPage(IDD_HITAGS, parent) {}

BOOL CHitagSDlg::OnInitDialog()
{
    m_comboAddress.Attach(GetDlgItem(IDC_HITAGS_ADDRESS));
    RefreshLog();
    ShowTip(L"");
    // Item 0 stays empty: item p + 1 names page p.
    m_comboAddress.AddString(L"");
    for (int page = 0; page < kPageCount; ++page)
        m_comboAddress.AddString(std::to_wstring(page).c_str());
    // Item 1 names page 0, so a usable address is selected from the start.
    m_comboAddress.SetCurSel(1);
    for (int page = 0; page < kPageCount; ++page)
        SetByteLimit(PageField(page), kPageBytes);
    return TRUE;
}

bool CHitagSDlg::OnButtonClicked(UINT id)
{
    switch (id) {
    case IDC_HITAGS_REQUEST:
        OnRequest();
        return true;
    case IDC_HITAGS_SELECT:
        OnSelect();
        return true;
    case IDC_HITAGS_WRITE:
        OnWritePage();
        return true;
    case IDC_HITAGS_READ:
        OnReadPage();
        return true;
    case IDC_HITAGS_CLEAR:
        OnClear();
        return true;
    default:
        return false;
    }
}

std::optional<COLORREF> CHitagSDlg::FieldTextBackground(HWND field) const
{
    if (field == PageField(0) || field == PageField(1))
        return kTagPageBackground;
    return std::nullopt;
}

// Relies on the 64 field ids following one another from IDC_HITAGS_PAGE0.
HWND CHitagSDlg::PageField(int page) const
{
    return GetDlgItem(IDC_HITAGS_PAGE0 + page);
}

int CHitagSDlg::SelectedPage() const
{
    const int item = m_comboAddress.GetCurSel();
    // Item 1 gives page 0 and item 64 gives page 63. The empty item 0 and the -1 of a list without
    // a selection both give -1.
    return item >= 1 && item <= kPageCount ? item - 1 : -1;
}

void CHitagSDlg::EmptyDataPages()
{
    for (int page = kFirstDataPage; page < kPageCount; ++page)
        ::SetWindowTextW(PageField(page), L"");
}

void CHitagSDlg::Warn(const std::wstring& text)
{
    AppMessageBox(m_hWnd, text.c_str(), nullptr, MB_OK);
}

void CHitagSDlg::OnRequest()
{
    if (RefusedWhileDisconnected())
        return;
    unsigned char result[kResultBytes + kReaderBufferSlack] = {};
    const int status = Reader().HITAG_Request(0, result);
    // On failure the field keeps what it showed before.
    if (status == 0)
        SetBytes(PageField(0), result + kPageOffset, kPageBytes);
    ReportCall(status, {L"HITAG_Request", L"HITAG_Request Successs", L"Successs",
                        L"HITAG_Request " + FormatErrorCodeW(status)});
}

void CHitagSDlg::OnSelect()
{
    if (RefusedWhileDisconnected())
        return;
    unsigned char result[kResultBytes + kReaderBufferSlack] = {};
    const int status = Reader().HITAG_Select(0, result);
    if (status == 0) {
        SetBytes(PageField(1), result + kPageOffset, kPageBytes);
        // A first byte of 0x0A gives 0x0A & 3 = 2, the third row: the S2048 button is checked and
        // the last page becomes 63. The value 3 leaves the button and the last page as they were.
        const unsigned sizeBits = result[kPageOffset] & 3u;
        if (sizeBits < std::size(kMemoryTypes)) {
            const MemoryType& type = kMemoryTypes[sizeBits];
            ::CheckRadioButton(m_hWnd, IDC_HITAGS_S32, IDC_HITAGS_S2048, type.radioId);
            m_nLastPage = type.lastPage;
        }
    }
    ReportCall(status,
               {L"HITAG_Select", L"HITAG_Select Successs", L"Success", L"HITAG_Select" + FormatErrorCodeW(status)});
}

void CHitagSDlg::OnWritePage()
{
    if (RefusedWhileDisconnected())
        return;
    const int page = SelectedPage();
    if (page < 0) {
        Warn(L"please select a page address");
        return;
    }
    // The reader writes one whole page: a shorter entry would leave bytes undefined.
    std::vector<unsigned char> data = GetBytes(PageField(page));
    if (data.size() < kPageBytes) {
        Warn(L"please in put number to " + std::to_wstring(page) + L" edit");
        return;
    }
    const int status = Reader().HITAG_WritePage(0, page, data.data());
    ReportCall(status, {L"HITAG_WritePage", L"HITAG_WritePage Success", L"Success",
                        L"HITAG_WritePage " + FormatErrorCodeW(status)});
}

void CHitagSDlg::OnReadPage()
{
    if (RefusedWhileDisconnected())
        return;
    // With the box checked, the Read button ignores the address list and only starts the run; the
    // pages are read later, in OnTimer.
    if (IsDlgButtonChecked(IDC_HITAGS_READALL) == BST_CHECKED) {
        StartReadAll();
        RefreshLog();
        return;
    }
    const int page = SelectedPage();
    if (page < 0) {
        Warn(L"please select a page address");
        return;
    }
    unsigned char result[kResultBytes + kReaderBufferSlack] = {};
    const int status = Reader().HITAG_ReadPage(0, page, result);
    if (status == 0)
        SetBytes(PageField(page), result + kPageOffset, kPageBytes);
    ReportCall(status, {L"HITAG_ReadPage", L"HITAG_ReadPage Success", L"Success", ReadBlockError(page)});
}

void CHitagSDlg::OnClear()
{
    EmptyDataPages();
}

// Also restarts a run in progress: the cursor returns to page 2, the fields are emptied and the
// timer with the same id is replaced. The first page is read one period later, so a full run over
// pages 2 to 63 takes at least 62 * 100 ms = 6.2 s.
void CHitagSDlg::StartReadAll()
{
    m_nReadAllCursor = kFirstDataPage;
    EmptyDataPages();
    SetTimer(kReadAllTimerId, kReadAllPeriodMs);
    m_bReadingAll = true;
}

void CHitagSDlg::StopReadAll()
{
    KillTimer(kReadAllTimerId);
    m_bReadingAll = false;
}

void CHitagSDlg::OnTimer(UINT_PTR id)
{
    // A tick already queued when the timer was killed can still arrive; the flag drops it.
    if (id == kReadAllTimerId && m_bReadingAll)
        ReadAllStep();
}

void CHitagSDlg::ReadAllStep()
{
    const int page = m_nReadAllCursor;
    unsigned char result[kResultBytes + kReaderBufferSlack] = {};
    const bool read = Reader().HITAG_ReadPage(0, page, result) == 0;
    if (read) {
        SetBytes(PageField(page), result + kPageOffset, kPageBytes);
        Reader().SysBeep(0);
    } else {
        ::SetWindowTextW(PageField(page), L"");
        ShowTip(ReadBlockError(page));
        StopReadAll();
    }
    // The cursor moves on after a failed read too, which has no effect, since StartReadAll sets it
    // anew.
    m_nReadAllCursor = page + 1;
    // With a last page of 7 the run reads pages 2 to 7: after page 7 the cursor is 8 and the run
    // ends. If that last read failed, the read flag keeps the success tip from replacing the error
    // tip.
    if (m_nReadAllCursor > m_nLastPage) {
        StopReadAll();
        if (read)
            ShowTip(L"Read HITAG success !");
    }
}
