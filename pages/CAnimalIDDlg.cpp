#include "pages/CAnimalIDDlg.h"

#include "common/Conversions.h"
#include "common/EditFieldBytes.h"
#include "common/Feedback.h"
#include "reader/Connection.h"
#include "reader/ReaderBufferSlack.h"
#include "reader/ReaderGate.h"
#include "res/resource.h"

#include <atomic>
#include <span>

// What one reading worker is given: the page's window, reached only through its
// handle, and whether that window is going, after which the worker leaves it alone.
struct AnimalReadParam {
    explicit AnimalReadParam(HWND page) : hPage(page) {}
    const HWND hPage;
    std::atomic<bool> bWindowClosing{false};
};

namespace {

constexpr UINT_PTR kReadTimerId = 1;
constexpr UINT kReadPeriodMs = 800;

// ReadAnimalID fills up to 16 bytes; the page shows three runs of them.
constexpr int kResultBytes = 16;
struct ShownBytes {
    int fieldId;
    int offset;
    int count;
};
constexpr ShownBytes kShown[] = {
    {IDC_ANIMALID_NATIONAL, 1, 5},
    {IDC_ANIMALID_COUNTRY, 6, 2},
    {IDC_ANIMALID_TRAILER, 10, 3},
};

std::span<const unsigned char> BytesOf(const unsigned char* result, const ShownBytes& shown)
{
    return {result + shown.offset, static_cast<size_t>(shown.count)};
}

// Waits for a thread that may be sending messages to this thread's windows: those
// are handled meanwhile, so the wait cannot deadlock; nothing else is dispatched.
void WaitHandlingSentMessages(HANDLE thread)
{
    while (::MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// One read of an animal tag: shows the national code, country code and trailer in
// the page's fields and beeps; a failed read changes nothing.
DWORD WINAPI AnimalReadThreadProc(LPVOID param)
{
    try {
        const AnimalReadParam& read = *static_cast<const AnimalReadParam*>(param);
        unsigned char result[kResultBytes + kReaderBufferSlack] = {};
        if (Reader().ReadAnimalID(0, result) != 0)
            return 0;
        for (const ShownBytes& shown : kShown) {
            if (read.bWindowClosing)
                break;
            ::SetDlgItemTextW(read.hPage, shown.fieldId, BytesToHex(BytesOf(result, shown)).c_str());
        }
        Reader().SysBeep(0);
    } catch (...) {
    }
    return 0;
}

} // namespace

CAnimalIDDlg::CAnimalIDDlg(HWND parent) : CPage(IDD_ANIMALID, parent) {}

CAnimalIDDlg::~CAnimalIDDlg()
{
    FinishWorker();
}

BOOL CAnimalIDDlg::OnInitDialog()
{
    m_editCountry.SubclassDlgItem(IDC_ANIMALID_COUNTRY, m_hWnd);
    m_editTrailer.SubclassDlgItem(IDC_ANIMALID_TRAILER, m_hWnd);
    m_editNational.SubclassDlgItem(IDC_ANIMALID_NATIONAL, m_hWnd);
    return TRUE;
}

bool CAnimalIDDlg::OnButtonClicked(UINT id)
{
    switch (id) {
    case IDC_ANIMALID_READ:
        OnRead();
        return true;
    case IDC_ANIMALID_START:
        OnStartOrPause();
        return true;
    case IDC_ANIMALID_STOP:
        OnStop();
        return true;
    default:
        return false;
    }
}

void CAnimalIDDlg::OnDestroy()
{
    FinishWorker();
}

void CAnimalIDDlg::OnRead()
{
    if (!IsConnected())
        return;
    unsigned char result[kResultBytes + kReaderBufferSlack] = {};
    const int status = Reader().ReadAnimalID(0, result);
    if (status == 0) {
        for (const ShownBytes& shown : kShown)
            SetBytes(GetDlgItem(shown.fieldId), result + shown.offset, shown.count);
        Reader().SysBeep(0);
        ShowTip(L"ReadAnimalID Success");
        ReportResult(0, kResultSuccess, L"ReadAnimalID", L"Success");
    } else {
        m_editTrailer.SetWindowText(L"");
        m_editNational.SetWindowText(L"");
        m_editCountry.SetWindowText(L"");
        ShowTip(L"ReadAnimalID Fail");
        ReportResult(0, kResultFailure, L"ReadAnimalID", FormatErrorCodeW(status));
    }
    RefreshLog();
}

void CAnimalIDDlg::OnStartOrPause()
{
    if (!IsConnected()) {
        ShowTip(L"Port is not open !");
        return;
    }
    if (m_bRunning) {
        OnStop();
        return;
    }
    SetTimer(kReadTimerId, kReadPeriodMs);
    SetDlgItemText(IDC_ANIMALID_START, L"Pause");
    m_bRunning = TRUE;
}

void CAnimalIDDlg::OnStop()
{
    KillTimer(kReadTimerId);
    SetDlgItemText(IDC_ANIMALID_START, L"Start");
    m_bRunning = FALSE;
}

void CAnimalIDDlg::OnTimer(UINT_PTR)
{
    // A read still going takes this tick's turn, so workers never pile up behind a
    // slow reader.
    if (WorkerRunning())
        return;
    StartWorker();
}

bool CAnimalIDDlg::WorkerRunning() const
{
    return m_hWorker != nullptr && ::WaitForSingleObject(m_hWorker, 0) == WAIT_TIMEOUT;
}

void CAnimalIDDlg::StartWorker()
{
    FinishWorker(); // the previous worker has ended: only its handle and record are left
    auto param = std::make_unique<AnimalReadParam>(m_hWnd);
    const HANDLE thread = ::CreateThread(nullptr, 0, AnimalReadThreadProc, param.get(), 0, nullptr);
    if (thread == nullptr)
        return; // not reported: the next tick tries again
    m_hWorker = thread;
    m_pWorkerParam = std::move(param);
}

void CAnimalIDDlg::FinishWorker()
{
    if (m_hWorker == nullptr)
        return;
    m_pWorkerParam->bWindowClosing = true;
    WaitHandlingSentMessages(m_hWorker);
    ::CloseHandle(m_hWorker);
    m_hWorker = nullptr;
    m_pWorkerParam.reset();
}
