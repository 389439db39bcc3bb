#include "pages/batch/CBatchWriterDlg.h"

#include "common/Conversions.h"
#include "common/Feedback.h"
#include "common/Settings.h"
#include "common/Utf8Text.h"
#include "framework/AppMessageBox.h"
#include "ledger/FileLedger.h"
#include "ledger/LocalLedgerIndex.h"
#include "ledger/MirroredLedger.h"
#include "pages/batch/BatchPageControls.h"
#include "reader/Connection.h"
#include "reader/ReaderGate.h"
#include "res/Version.h"
#include "res/resource.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kPasswordBytes = 4;
constexpr std::size_t kPasswordDigits = 2 * kPasswordBytes;

constexpr CBatchWriterDlg::Warning kPortNotOpen{kBatchPortNotOpen, kBatchErrorCaption};
constexpr CBatchWriterDlg::Warning kListEmpty{kBatchListEmpty, kBatchErrorCaption};

constexpr wchar_t kStopSeriesQuestion[] = L"正在批量写卡，是否停止？/A series is running: stop it?";
constexpr wchar_t kWriteAnywayQuestion[] = L"仍要写卡吗？/Write it anyway?";
constexpr wchar_t kLockingQuestion[] =
    L"锁定是永久的：锁定后的标签谁也不能再改写。锁定本批次的每个标签吗？/Locking is permanent: nobody can ever rewrite a "
    L"locked tag. Lock every tag of this series?";
constexpr wchar_t kNoProtectionPassword[] =
    L"设置文件中没有保护密码（[Batch] ProtectPassword，8位16进制）/The settings file holds no password to protect tags "
    L"with ([Batch] ProtectPassword, 8 hexadecimal digits).";

// The page's window timer that drives a run (0, 1 or 2), and its interval in milliseconds.
constexpr unsigned BatchTimerId(BatchRun run)
{
    switch (run) {
    case BatchRun::ContinuousBatch:
        return 1;
    case BatchRun::FromFileBatch:
        return 2;
    default:
        return 0;
    }
}
constexpr unsigned BatchTimerInterval(BatchRun run)
{
    return run == BatchRun::ContinuousRead ? 100 : 50;
}

constexpr wchar_t kIssuedAt[] = L"此标识已发放/This identity was already issued: ";
constexpr wchar_t kIssuedWhen[] = L"时间/When: ";
constexpr wchar_t kStartFromNext[] = L"从下一个未发放的标识开始？/Start from the next identity not issued: ";
constexpr wchar_t kWriteSameAnyway[] = L"仍然给每个标签写入此标识？/Write this identity on every tag all the same?";
constexpr wchar_t kIssuedEntries[] = L"清单中已发放的条目/Entries of the list already issued: ";
constexpr wchar_t kSkipIssuedEntries[] = L"跳过这些条目？/Skip these entries?";
constexpr wchar_t kIssuedEntriesChoice[] =
    L"是：跳过；否：仍然写入；取消：不开始/Yes: skip them; No: write them anyway; Cancel: start nothing";
constexpr wchar_t kRecordsElsewhere[] =
    L"在其他文件夹中找到本程序的生产记录/Production records of this program were found in another folder: ";
constexpr wchar_t kRecordsFolderInUse[] = L"现在使用的记录文件夹/Records folder in use: ";
constexpr wchar_t kMoveRecords[] =
    L"请将这些文件移到现在使用的记录文件夹，然后再写卡/Move those files into the records folder in use, then write again.";
constexpr wchar_t kUnconfirmedEntries[] = L"清单中未确认的条目（已预留，程序随后中断，不知是否已写到标签上）/"
                                         L"Unconfirmed entries of the list (reserved, then the program was interrupted: "
                                         L"a tag may carry them or not): ";
constexpr wchar_t kUnconfirmedEntriesChoice[] =
    L"是：写入这些条目（记录为覆盖）；否：不写（记录为已放弃）；取消：以后再决定（先不写，仍未确认）/"
    L"Yes: write them (an override on record); No: leave them (on record as left); Cancel: decide later (not "
    L"written, still unconfirmed)";
constexpr wchar_t kUnconfirmedIdentity[] = L"此标识已预留但未确认（程序随后中断，不知是否已写到标签上）/"
                                          L"This identity was reserved but never confirmed (the program was "
                                          L"interrupted: a tag may carry it or not): ";
constexpr wchar_t kUnconfirmedIdentityChoice[] =
    L"是：写入此标识（记录为覆盖）；否：不写（记录为已放弃）；取消：不开始/"
    L"Yes: write it (an override on record); No: leave it (on record as left); Cancel: start nothing";
// The note of the override that writes an issued identity again.
constexpr char kIssuedWrittenAgain[] = "issued identity written again";
constexpr wchar_t kReadingRecords[] = L"正在读取记录文件夹/Reading the records folder: ";
// How many issued or unconfirmed entries a box names before it says there are more.
constexpr std::size_t kNamedIssuedEntries = 5;

std::wstring ClockText(const SYSTEMTIME& time)
{
    wchar_t text[32] = {};
    std::swprintf(text, std::size(text), L"%04d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond);
    return text;
}

// A ledger time on the station's clock, with UTC beside it, which stations in other zones share.
std::wstring WhenText(const RecordTime& time)
{
    const auto part = [](int value) { return static_cast<WORD>(value); };
    const SYSTEMTIME utc{part(time.year),   part(time.month),  0, part(time.day), part(time.hour),
                         part(time.minute), part(time.second), part(time.millisecond)};
    SYSTEMTIME local{};
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return L"UTC " + ClockText(utc);
    return ClockText(local) + L" (UTC " + ClockText(utc) + L")";
}

// The ledger's entry under heading, with when and where it was made, as a box shows it.
std::wstring EntryText(std::wstring_view heading, const LedgerEntry& entry)
{
    std::wstring text = std::wstring(heading) + Utf8ToWide(entry.identity);
    text.append(L"\n").append(kIssuedWhen).append(WhenText(entry.time));
    text.append(L"\n").append(kWhereLabel).append(Utf8ToWide(entry.station + " " + entry.port));
    return text;
}

} // namespace

CBatchWriterDlg::CBatchWriterDlg(UINT templateId, HWND parent, std::unique_ptr<CIdentityKind> kind, const PageValues& values)
    : CPage(templateId, parent), m_values(values), m_kind(std::move(kind)),
      m_series(Reader(), *m_kind, m_station, values.listTotalEnd)
{
}

BOOL CBatchWriterDlg::OnInitDialog()
{
    m_comboChipType.Attach(GetDlgItem(IDC_BATCH_CHIPTYPE));
    m_editPassword.SubclassDlgItem(IDC_BATCH_PASSWORD, m_hWnd);
    m_editNewPassword.SubclassDlgItem(IDC_BATCH_NEWPASSWORD, m_hWnd);
    m_progress.Attach(GetDlgItem(m_values.progressBar));
    m_listMsg.Attach(GetDlgItem(IDC_BATCH_MSGLIST));
    FillChipTypes(m_comboChipType);

    m_progress.SetPos(0);
    m_editPassword.SetByteLimit(kPasswordBytes);
    m_editNewPassword.SetByteLimit(kPasswordBytes);
    ShowOptions();
    EnableLockControls(m_hWnd, m_series.Options().chip);
    m_series.SetLockByDefault(ReadSwitchSetting(L"Batch", L"LockAfterVerify", false));
    CreateStatusLine();
    m_ledgerWait.Attach(m_statusLine, [this] { ShowStatus(); });
    return TRUE;
}

void CBatchWriterDlg::CreateStatusLine()
{
    // Across the page, in the gap between the buttons and the progress bar.
    RECT bar = m_progress.GetWindowRect();
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&bar), 2);
    RECT above{0, 17, 0, 14}; // top: the distance above the bar, bottom: the line's height
    ::MapDialogRect(m_hWnd, &above);
    m_statusLine = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE | SS_NOPREFIX, bar.left,
                                     bar.top - above.top, bar.right - bar.left, above.bottom, m_hWnd,
                                     reinterpret_cast<HMENU>(IDC_BATCH_STATUS), nullptr, nullptr);
    m_statusFont.CreatePointFont(120, L"宋体");
    ::SendMessageW(m_statusLine, WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_statusFont)), TRUE);
    ShowStatus();
}

void CBatchWriterDlg::ShowStatus()
{
    ::SetWindowTextW(m_statusLine, Utf8ToWide(StatusLine(m_series.Status())).c_str());
}

bool CBatchWriterDlg::OnCommand(UINT id, UINT code)
{
    if (id == IDC_BATCH_CHIPTYPE && code == CBN_SELCHANGE) {
        OnOption(SeriesOption::Chip);
        return true;
    }
    if (id == IDC_BATCH_MSGLIST && code == LBN_DBLCLK) {
        m_listMsg.ResetContent();
        m_listMsg.SetHorizontalExtent(0);
        return true;
    }
    return false;
}

bool CBatchWriterDlg::OnButtonClicked(UINT id)
{
    if (const std::optional<SeriesOption> option = OptionOfBox(static_cast<int>(id))) {
        OnOption(*option);
        return true;
    }
    switch (id) {
    case IDC_BATCH_READ:
        OnReadToggle();
        return true;
    case IDC_BATCH_WRITE:
        OnWriteToggle();
        return true;
    default:
        return false;
    }
}

void CBatchWriterDlg::OnDestroy()
{
    if (m_series.Run() != BatchRun::None)
        KillTimer(BatchTimerId(m_series.Run()));
    m_series.Stop(StopReason::WindowClosed);
}

bool CBatchWriterDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result)
{
    if (msg == WM_CTLCOLORLISTBOX && reinterpret_cast<HWND>(lParam) == m_listMsg.m_hWnd) {
        result = reinterpret_cast<INT_PTR>(::GetStockObject(WHITE_BRUSH));
        return true;
    }
    // The status line in the colour of its state, on white: green running, blue finished,
    // dark grey stopped, red when the record failed.
    if (msg == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == m_statusLine) {
        const SeriesStatus status = m_series.Status();
        COLORREF colour = RGB(64, 64, 64);
        if (status.state == SeriesState::Running)
            colour = RGB(0, 128, 0);
        else if (status.state == SeriesState::Finished)
            colour = RGB(0, 0, 192);
        else if (status.recordFailed)
            colour = RGB(192, 0, 0);
        const HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, colour);
        ::SetBkColor(dc, RGB(255, 255, 255));
        result = reinterpret_cast<INT_PTR>(::GetStockObject(WHITE_BRUSH));
        return true;
    }
    return CPage::OnMessage(msg, wParam, lParam, result);
}

// Options

void CBatchWriterDlg::ShowOptions()
{
    ShowOptionControls(m_hWnd, m_series.Options());
}

void CBatchWriterDlg::OnOption(SeriesOption option)
{
    m_series.ChangeOptions(ReadOptionControls(m_hWnd), option);
    ShowOptions();
    if (option == SeriesOption::Chip) {
        EnablePasswordControls(m_hWnd, m_series.Options().chip);
        EnableLockControls(m_hWnd, m_series.Options().chip);
    }
    if (option == SeriesOption::FromFile && m_series.Options().fromFile)
        LoadIdList();
}

void CBatchWriterDlg::LoadIdList()
{
    const std::optional<std::wstring> path = AskIdListFile(m_hWnd);
    if (!path) {
        m_series.CancelList();
        ShowOptions();
        return;
    }
    // The list is checked against the ledger as far as it can be read now; Write reads it again.
    OpenSeriesLedger();
    const std::optional<std::vector<std::string>> lines = m_series.LoadList(*path);
    if (!lines) {
        Warn({m_values.fileOpenFailed, kBatchErrorCaption});
        return;
    }
    ShowOptions();
    m_progress.SetPos(0);
    // The bar's range is 16 bits wide.
    m_progress.SetRange(0, static_cast<WORD>(m_series.ListTotal()));
    AddMessageLine(m_listMsg, L"File: " + *path);
    AddMessageLines(m_listMsg, *lines);
}

// Reading

void CBatchWriterDlg::OnReadToggle()
{
    m_progress.SetPos(0);
    if (IsDlgButtonChecked(IDC_BATCH_READ) != BST_CHECKED) {
        EnableReadRunControls(m_hWnd, true);
        KillTimer(BatchTimerId(BatchRun::ContinuousRead));
        m_series.Stop();
        AddMessageLine(m_listMsg, m_values.readStopped);
        return;
    }
    m_series.PrepareRead();
    ShowOptions();
    if (!IsConnected()) {
        PopUp(IDC_BATCH_READ);
        Warn(kPortNotOpen);
        return;
    }
    if (m_series.Options().continuous)
        StartContinuousRead();
    else
        SingleRead();
}

void CBatchWriterDlg::StartContinuousRead()
{
    EnableReadRunControls(m_hWnd, false);
    m_series.StartContinuousRead();
    SetTimer(BatchTimerId(BatchRun::ContinuousRead), BatchTimerInterval(BatchRun::ContinuousRead));
    ShowTip(m_values.readText);
    ReportResult(0, kResultSuccess, m_values.readText, kBatchRunning);
    RefreshLog();
}

void CBatchWriterDlg::SingleRead()
{
    const SingleReadResult read = m_series.Engine().ReadOnce();
    ShowTip(m_values.readText);
    if (read.status == 0) {
        FillSilently([&] { ShowTagRead(read.buffer.data()); });
        ReportResult(0, kResultSuccess, m_values.readText, kBatchSuccess);
    } else {
        FillSilently([&] { ClearIdentityFields(); });
        ReportResult(0, kResultFailure, m_values.readText, FormatErrorCodeW(read.status));
    }
    RefreshLog();
    PopUp(IDC_BATCH_READ);
}

// Writing

// The run's stop names what ended it: another page chosen, or the main window closed.
bool CBatchWriterDlg::CanLeave(Leaving why)
{
    const auto running = [this] {
        return m_series.Run() == BatchRun::ContinuousBatch || m_series.Run() == BatchRun::FromFileBatch;
    };
    // The page's handler waiting on the ledger server lies below: the call is given up first.
    if (m_ledgerWait.Waiting()) {
        m_ledgerWait.Stop();
        return false;
    }
    if (!running())
        return true;
    if (AppMessageBox(m_hWnd, kStopSeriesQuestion, nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    // A list may have finished while the question was up.
    if (running()) {
        CheckDlgButton(IDC_BATCH_WRITE, BST_UNCHECKED);
        StopBatch(m_series.Run(), why == Leaving::WindowClosing ? StopReason::WindowClosed : StopReason::PageLeft);
    }
    return true;
}

// Nothing is written when the production record cannot be kept. A press soon after the one
// that started or stopped a series is undone, so that a double click cannot do both; a press
// that was refused starts nothing and holds back no other.
void CBatchWriterDlg::OnWriteToggle()
{
    if (::GetTickCount64() - m_lastRunToggle < m_repeatPressMs) {
        CheckDlgButton(IDC_BATCH_WRITE, IsDlgButtonChecked(IDC_BATCH_WRITE) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        return;
    }
    // A press while the ledger server is waited on gives the call up; a run then stops.
    if (m_ledgerWait.Waiting()) {
        PopUp(IDC_BATCH_WRITE);
        m_ledgerWait.Stop();
        return;
    }
    // A stopped run's bar stays where the run stopped, as the status line's "n of N" does.
    if (IsDlgButtonChecked(IDC_BATCH_WRITE) != BST_CHECKED) {
        StopBatch(m_series.Run());
        m_lastRunToggle = ::GetTickCount64();
        return;
    }
    m_progress.SetPos(0);
    if (!IsConnected()) {
        PopUp(IDC_BATCH_WRITE);
        Warn(kPortNotOpen);
        return;
    }
    if (const std::optional<LedgerFailure> failure = CRecordFile::Configured().Check()) {
        ShowError(m_series.RecordNotKeptText(*failure));
        PopUp(IDC_BATCH_WRITE);
        return;
    }
    if (m_series.Options().continuous || m_series.Options().fromFile) {
        if (StartBatch())
            m_lastRunToggle = ::GetTickCount64();
        else
            PopUp(IDC_BATCH_WRITE);
    } else {
        SingleWrite();
    }
}

// Takes the batch's inputs, then the series starts it and the timer drives it; false when
// an input was refused.
bool CBatchWriterDlg::StartBatch()
{
    m_ledgerWait.TakeStop();
    m_series.Engine().SetLastTagCheck(ReadSwitchSetting(L"Batch", L"LastTagCheck", true));
    const bool nextAfterUnverified = ReadTextSetting(L"Batch", L"AfterUnverified", L"same") == L"next";
    m_series.SetAfterUnverified(nextAfterUnverified ? AfterUnverified::NextIdentity : AfterUnverified::SameIdentity);
    if (!ConfirmLocking())
        return false;
    if (m_series.Options().continuous) {
        std::optional<IdentityBytes> first = CaptureContinuousInputs();
        std::vector<IdentityBytes> unconfirmedToWrite;
        if (!first || !AcceptIdentity(*first) || !OpenLedger() || !ConfirmIssuedStart(*first, unconfirmedToWrite))
            return false;
        m_series.StartContinuousBatch(*first, unconfirmedToWrite);
    } else {
        if (!CaptureFromFileInputs() || !OpenLedger())
            return false;
        const std::vector<std::size_t> unconfirmed = m_series.UnconfirmedListEntries();
        const UnconfirmedEntries unconfirmedWhat = AskAboutUnconfirmedEntries(unconfirmed);
        const std::vector<std::size_t> issued = m_series.IssuedListEntries(unconfirmed);
        const std::optional<IssuedEntries> what = AskAboutIssuedEntries(issued);
        if (!what)
            return false;
        m_series.StartListBatch(issued, *what, unconfirmed, unconfirmedWhat);
    }
    EnableBatchRunControls(m_hWnd, false, m_series.Options().chip);
    SetTimer(BatchTimerId(m_series.Run()), BatchTimerInterval(m_series.Run()));
    ShowStatus();
    ShowTip(m_values.writeText);
    ReportResult(0, kResultSuccess, m_values.writeText, kBatchRunning);
    RefreshLog();
    return true;
}

// Protection needs its password from the settings file; locking, which no one can undo, is
// asked about at every start.
bool CBatchWriterDlg::ConfirmLocking()
{
    if (m_series.Options().protect) {
        const std::optional<std::array<unsigned char, 4>> password = ReadProtectionPassword();
        if (!password) {
            ShowError(kNoProtectionPassword);
            return false;
        }
        m_series.SetProtectionPassword(*password);
    }
    return !m_series.Options().lock ||
           AppMessageBox(m_hWnd, kLockingQuestion, nullptr, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// An identity no tag can carry is refused; one that deserves a second look (a test country
// code, say) is asked about once, before the first tag.
bool CBatchWriterDlg::AcceptIdentity(const IdentityBytes& identity)
{
    const IdentityDoubts doubts = m_kind->Doubts(identity);
    if (!doubts.refusals.empty()) {
        ShowError(Utf8ToWide(doubts.refusals.front()));
        return false;
    }
    for (const std::string& warning : doubts.warnings) {
        const std::wstring question = Utf8ToWide(warning) + L"\n" + kWriteAnywayQuestion;
        if (AppMessageBox(m_hWnd, question.c_str(), nullptr, MB_YESNO | MB_ICONWARNING) != IDYES)
            return false;
    }
    return true;
}

// The ledger of issued identities: the records folder's, or the database server the settings
// name with the folder as the station's copy.
bool CBatchWriterDlg::OpenLedger()
{
    if (const std::optional<std::wstring> failure = OpenSeriesLedger()) {
        ShowError(*failure);
        return false;
    }
    return true;
}

std::optional<std::wstring> CBatchWriterDlg::OpenSeriesLedger()
{
    m_records.emplace(CRecordFile::Configured());
    // A ledger without the rows kept elsewhere would issue their identities again.
    if (const std::vector<std::wstring> elsewhere = m_records->RecordsElsewhere(); !elsewhere.empty()) {
        std::wstring text;
        for (const std::wstring& folder : elsewhere)
            text.append(kRecordsElsewhere).append(folder).append(L"\n");
        return text.append(kRecordsFolderInUse).append(m_records->Folder()).append(L"\n").append(kMoveRecords);
    }
    const std::wstring folder = m_records->ReadableFolder();
    auto records = std::make_unique<CFileLedger>(folder, *m_records, KORVEL_VERSION_TEXT, LocalLedgerIndex(folder));
    // Reading the journals afresh (the station's index made anew) may take a while.
    records->OnProgress([this, shown = -1](std::uintmax_t read, std::uintmax_t total) mutable {
        if (const int percent = static_cast<int>(100 * read / std::max<std::uintmax_t>(total, 1)); percent != shown) {
            shown = percent;
            ::SetWindowTextW(m_statusLine, (kReadingRecords + std::to_wstring(percent) + L"%").c_str());
            ::UpdateWindow(m_statusLine);
        }
    });
    const std::string connection = WideToUtf8(ReadTextSetting(L"Ledger", L"Connection", L""));
    std::optional<std::wstring> failure =
        m_series.OpenLedger(MakeLedger(connection, std::move(records), LedgerServerWait(m_ledgerWait)));
    ShowStatus();
    return failure;
}

// An increasing batch offers the next identity not issued in place of an issued start; the
// same identity on every tag is written again only when the operator says so.
bool CBatchWriterDlg::ConfirmIssuedStart(IdentityBytes& first, std::vector<IdentityBytes>& unconfirmedToWrite)
{
    const std::optional<LedgerEntry> issued = m_series.Issued(first);
    if (!issued)
        return true;
    const bool increase = m_series.Options().increase;
    const std::vector<IdentityBytes> unconfirmed = increase                          ? m_series.UnconfirmedAhead(first)
                                                   : m_series.LeftUnconfirmed(*issued) ? std::vector<IdentityBytes>{first}
                                                                                       : std::vector<IdentityBytes>{};
    if (!unconfirmed.empty())
        return ConfirmUnconfirmedStart(first, unconfirmed, unconfirmedToWrite);
    std::wstring question = EntryText(kIssuedAt, *issued);
    if (!increase) {
        question.append(L"\n").append(kWriteSameAnyway);
        if (AppMessageBox(m_hWnd, question.c_str(), nullptr, MB_YESNO | MB_ICONWARNING) != IDYES)
            return false;
        if (const std::optional<std::wstring> failure = m_series.RecordOverride(first, kIssuedWrittenAgain)) {
            ShowError(*failure);
            return false;
        }
        return true;
    }
    const IdentityBytes next = m_series.NextNotIssued(first);
    question.append(L"\n").append(kStartFromNext).append(Utf8ToWide(m_kind->Recorded(next).hex));
    if (AppMessageBox(m_hWnd, question.c_str(), nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    first = next;
    FillSilently([&] { ShowNextIdentity(first); });
    return true;
}

// An identity a run reserved and never confirmed (a power failure, a kill) may be on a tag or
// not. An increasing batch names every one it would pass over from its start. Written at Yes
// with the override on the ledger (an increasing batch from the first of them on); left at No,
// on the ledger as possibly on a tag, and an increasing batch starts from the next identity not issued.
bool CBatchWriterDlg::ConfirmUnconfirmedStart(IdentityBytes& first, const std::vector<IdentityBytes>& unconfirmed,
                                              std::vector<IdentityBytes>& unconfirmedToWrite)
{
    std::wstring question;
    for (std::size_t i = 0; i < std::min(unconfirmed.size(), kNamedIssuedEntries); ++i)
        if (const std::optional<LedgerEntry> reserved = m_series.Issued(unconfirmed[i]))
            question.append(EntryText(kUnconfirmedIdentity, *reserved)).append(L"\n");
    if (unconfirmed.size() > kNamedIssuedEntries)
        question.append(L"…\n");
    question.append(kUnconfirmedIdentityChoice);
    const bool increase = m_series.Options().increase;
    std::optional<std::wstring> failure;
    switch (AppMessageBox(m_hWnd, question.c_str(), nullptr, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        if (!increase) {
            failure = m_series.RecordOverride(first, kUnconfirmedWrittenNote);
            break;
        }
        first = unconfirmed.front();
        unconfirmedToWrite = unconfirmed;
        FillSilently([&] { ShowNextIdentity(first); });
        break;
    case IDNO:
        for (const IdentityBytes& identity : unconfirmed)
            if (!failure)
                failure = m_series.LeaveUnconfirmed(identity);
        if (!failure && !increase)
            return false;
        first = m_series.NextNotIssued(first);
        FillSilently([&] { ShowNextIdentity(first); });
        break;
    default:
        return false;
    }
    if (failure)
        ShowError(*failure);
    return !failure;
}

// The entries a run reserved and never confirmed are named with when and where, at Write and
// again at the end of the list while undecided: written at Yes, each with the override on the
// ledger; left at No, on the ledger as possibly on a tag; at Cancel neither, for now.
UnconfirmedEntries CBatchWriterDlg::AskAboutUnconfirmedEntries(const std::vector<std::size_t>& unconfirmed)
{
    if (unconfirmed.empty())
        return UnconfirmedEntries::Leave;
    std::wstring question = kUnconfirmedEntries + std::to_wstring(unconfirmed.size());
    question += NamedListEntries(unconfirmed, [&](const IdListEntry& entry) {
        const std::optional<LedgerEntry> reserved = m_series.Issued(m_kind->IdentityFromListEntry(entry.text));
        if (!reserved)
            return std::wstring();
        return L"  " + WhenText(reserved->time) + L"  " + Utf8ToWide(reserved->station + " " + reserved->port);
    });
    question.append(L"\n").append(kUnconfirmedEntriesChoice);
    switch (AppMessageBox(m_hWnd, question.c_str(), nullptr, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        return UnconfirmedEntries::Write;
    case IDNO:
        return UnconfirmedEntries::Leave;
    default:
        return UnconfirmedEntries::Later;
    }
}

// A list that holds entries already issued (a run that stopped halfway, another station's)
// skips them at Yes; No writes them again, with the override on the ledger; Cancel starts nothing.
std::optional<IssuedEntries> CBatchWriterDlg::AskAboutIssuedEntries(const std::vector<std::size_t>& issued)
{
    if (issued.empty())
        return IssuedEntries::Skip;
    std::wstring question = kIssuedEntries + std::to_wstring(issued.size());
    question += NamedListEntries(issued, [](const IdListEntry&) { return std::wstring(); });
    question.append(L"\n").append(kSkipIssuedEntries).append(L"\n").append(kIssuedEntriesChoice);
    switch (AppMessageBox(m_hWnd, question.c_str(), nullptr, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        return IssuedEntries::Skip;
    case IDNO:
        return IssuedEntries::WriteAgain;
    default:
        return std::nullopt;
    }
}

// The first of the list's entries at these positions, a line each: its line number, its text and
// what detail adds; an ellipsis for the rest.
std::wstring CBatchWriterDlg::NamedListEntries(const std::vector<std::size_t>& positions,
                                               const std::function<std::wstring(const IdListEntry&)>& detail) const
{
    std::wstring named;
    for (std::size_t i = 0; i < std::min(positions.size(), kNamedIssuedEntries); ++i) {
        const IdListEntry entry = m_series.ListEntry(positions[i]);
        const std::wstring line = std::to_wstring(entry.line);
        named.append(L"\n第 " + line + L" 行/Line " + line + L": ").append(Utf8ToWide(entry.text)).append(detail(entry));
    }
    if (positions.size() > kNamedIssuedEntries)
        named.append(L"\n…");
    return named;
}

// The passwords; the identities come from the list, which must not be empty.
bool CBatchWriterDlg::CaptureFromFileInputs()
{
    if (!CapturePasswords(m_values.fromFilePassword, m_values.fromFileNewPassword))
        return false;
    if (!m_series.HasList()) {
        Warn(kListEmpty);
        return false;
    }
    return true;
}

bool CBatchWriterDlg::CapturePasswords(const Warning& password, const Warning& newPassword)
{
    std::array<unsigned char, 4> bytes{};
    if (m_series.Options().password) {
        if (!CapturePassword(m_editPassword, bytes, password))
            return false;
        m_series.SetPassword(bytes);
    }
    if (m_series.Options().changePassword) {
        if (!CapturePassword(m_editNewPassword, bytes, newPassword))
            return false;
        m_series.SetNewPassword(bytes);
    }
    return true;
}

bool CBatchWriterDlg::CapturePassword(const CHexEdit& field, std::array<unsigned char, 4>& password, const Warning& message)
{
    if (field.GetWindowText().size() != kPasswordDigits) {
        Warn(message);
        return false;
    }
    const std::vector<unsigned char> bytes = field.GetBytes();
    std::copy_n(bytes.begin(), password.size(), password.begin());
    return true;
}

// A single write goes on the ledger like a batch's tag, so that every station knows it.
void CBatchWriterDlg::SingleWrite()
{
    if (!OpenLedger()) {
        PopUp(IDC_BATCH_WRITE);
        return;
    }
    if (const std::optional<SingleWriteResult> write = WriteSingleTag()) {
        if (const std::optional<std::wstring> failure = m_series.RecordSingleWrite(write->identity, write->status == 0))
            ShowError(*failure);
        ShowTip(m_values.writeText);
        if (write->status == 0)
            ReportResult(0, kResultSuccess, m_values.writeText, kBatchSuccess);
        else
            ReportResult(0, kResultFailure, m_values.writeText, FormatErrorCodeW(write->status));
        RefreshLog();
    }
    PopUp(IDC_BATCH_WRITE);
}

// The identity goes on the ledger before any tag carries it, as a batch's does. One issued before
// is named with when and where; written anyway, the operator's override stands for its reservation.
bool CBatchWriterDlg::ReserveSingleWrite(const IdentityBytes& identity)
{
    std::wstring failure;
    switch (m_series.ReserveSingleWrite(identity, failure)) {
    case Reservation::Reserved:
        return true;
    case Reservation::Failed:
        ShowError(failure);
        return false;
    case Reservation::Taken:
        break;
    }
    std::wstring question;
    if (const std::optional<LedgerEntry> issued = m_series.Issued(identity))
        question = EntryText(kIssuedAt, *issued) + L"\n";
    question += kWriteAnywayQuestion;
    if (AppMessageBox(m_hWnd, question.c_str(), nullptr, MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    if (const std::optional<std::wstring> overrideFailure = m_series.RecordOverride(identity, kIssuedWrittenAgain)) {
        ShowError(*overrideFailure);
        return false;
    }
    return true;
}

void CBatchWriterDlg::StopBatch(BatchRun run, StopReason reason)
{
    EnableAfterBatch();
    if (run != BatchRun::None)
        KillTimer(BatchTimerId(run));
    AddMessageLines(m_listMsg, m_series.Stop(reason));
    AddMessageLine(m_listMsg, m_values.batchStopped);
    ShowStatus();
}

// Timer ticks

void CBatchWriterDlg::OnTimer(UINT_PTR id)
{
    const BatchRun run = m_series.Run();
    if (run == BatchRun::None || id != BatchTimerId(run) || m_bInTick)
        return;
    if (m_ledgerWait.TakeStop()) { // Stop was pressed while the start waited on the ledger server
        StopBatch(run);
        return;
    }
    m_bInTick = true;
    ShowTick(run, m_series.Tick());
    if (run != BatchRun::ContinuousRead)
        ShowStatus();
    m_bInTick = false;
}

void CBatchWriterDlg::ShowTick(BatchRun run, const SeriesTick& tick)
{
    if (tick.tagRead && (run != BatchRun::FromFileBatch || m_values.showsReadBacks))
        FillSilently([&] { ShowTagRead(tick.tagRead->data()); });
    AddMessageLines(m_listMsg, tick.lines);
    if (tick.nextIdentity)
        FillSilently([&] { ShowNextIdentity(*tick.nextIdentity); });
    if (tick.listPosition)
        m_progress.SetPos(static_cast<int>(*tick.listPosition));
    switch (tick.end) {
    case SeriesEnd::Running:
        break;
    case SeriesEnd::ListFinished:
        FinishList();
        break;
    case SeriesEnd::UnconfirmedLeft:
        ShowStatus(); // what waits shows while the operator decides
        if (const UnconfirmedEntries what = AskAboutUnconfirmedEntries(m_series.UndecidedListEntries());
            what == UnconfirmedEntries::Later) {
            StopBatch(run);
            PopUp(IDC_BATCH_WRITE);
        } else {
            ShowTick(run, m_series.DecideUnconfirmed(what));
        }
        break;
    case SeriesEnd::RecordFailed:
        // The batch ends as if the operator had stopped it, before the error shows.
        StopBatch(run);
        PopUp(IDC_BATCH_WRITE);
        ShowError(tick.failure);
        break;
    }
}

void CBatchWriterDlg::FinishList()
{
    KillTimer(BatchTimerId(BatchRun::FromFileBatch));
    EnableAfterBatch();
    PopUp(IDC_BATCH_WRITE);
    ShowOptions();
    // The fields keep no identity already written, which a continuous batch would write again.
    FillSilently([&] { ClearIdentityFields(); });
    AddMessageLine(m_listMsg, m_values.listFinished);
}

// Controls

void CBatchWriterDlg::EnableAfterBatch()
{
    EnableBatchRunControls(m_hWnd, true, m_series.Options().chip);
}

void CBatchWriterDlg::PopUp(int toggle)
{
    CheckDlgButton(toggle, BST_UNCHECKED);
}

void CBatchWriterDlg::Warn(const Warning& message)
{
    AppMessageBox(m_hWnd, message.text, message.caption, MB_OK | MB_ICONWARNING);
}

void CBatchWriterDlg::ShowError(const std::wstring& text)
{
    AppMessageBox(m_hWnd, text.c_str(), kBatchErrorCaption, MB_OK | MB_ICONERROR);
}
