#include "batch/CBatchWriterDlg.h"

#include "batch/BatchPageControls.h"
#include "batch/IdList.h"
#include "batch/ProductionRecord.h"
#include "batch/Utf8Text.h"
#include "common/Conversions.h"
#include "common/Feedback.h"
#include "common/Settings.h"
#include "framework/AppMessageBox.h"
#include "reader/Connection.h"
#include "reader/ReaderGate.h"
#include "res/resource.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int kPasswordBytes = 4;
constexpr std::size_t kPasswordDigits = 2 * kPasswordBytes;

// Added in this order; the sorted list shows them as EM4305, HITAG_S, T55X7,
// which are the indexes of ChipType.
constexpr const wchar_t* kChipTypes[] = {L"EM4305", L"T55X7", L"HITAG_S"};

// The option boxes and the members they are exchanged with.
constexpr std::pair<int, BOOL CBatchWriterDlg::*> kOptionBoxes[] = {
    {IDC_BATCH_CHECK_PASSWORD, &CBatchWriterDlg::m_bPassword},
    {IDC_BATCH_CHECK_CHANGEPW, &CBatchWriterDlg::m_bChangePW},
    {IDC_BATCH_CHECK_CONTINUOUS, &CBatchWriterDlg::m_bContinuous},
    {IDC_BATCH_CHECK_INCREASE, &CBatchWriterDlg::m_bIncrease},
    {IDC_BATCH_CHECK_FROMFILE, &CBatchWriterDlg::m_bFromFile},
};

constexpr CBatchWriterDlg::Warning kPortNotOpen{kBatchPortNotOpen, kBatchErrorCaption};
constexpr CBatchWriterDlg::Warning kListEmpty{kBatchListEmpty, kBatchErrorCaption};

// The lines of the message shown when the production record cannot be written.
constexpr wchar_t kRecordNotWritten[] = L"无法写入生产记录/The production record cannot be written.";
constexpr wchar_t kRecordBatchStopped[] = L"批量写卡已停止/The batch has stopped.";
constexpr wchar_t kRecordNothingWritten[] = L"没有写标签/No tag was written.";
constexpr wchar_t kRecordTagWritten[] = L"刚写入的标签/Tag just written: ";
constexpr wchar_t kRecordFile[] = L"记录文件/Record file: ";
constexpr wchar_t kRecordReason[] = L"原因/Reason: ";
constexpr wchar_t kStopSeriesQuestion[] = L"正在批量写卡，是否停止？/A series is running: stop it?";

// Controls switched off while a run lasts, besides the toggle that started it.
constexpr std::initializer_list<int> kReadRunControls = {IDC_BATCH_WRITE, IDC_BATCH_CHECK_CONTINUOUS,
                                                         IDC_BATCH_CHECK_INCREASE, IDC_BATCH_CHECK_FROMFILE};
constexpr std::initializer_list<int> kBatchRunControls = {IDC_BATCH_CHIPTYPE, IDC_BATCH_READ, IDC_BATCH_CHECK_CONTINUOUS,
                                                          IDC_BATCH_CHECK_INCREASE, IDC_BATCH_CHECK_FROMFILE};
// The EM4305 password controls, for EM4305 chips only.
constexpr std::initializer_list<int> kPasswordControls = {IDC_BATCH_CHECK_PASSWORD, IDC_BATCH_PASSWORD,
                                                          IDC_BATCH_CHECK_CHANGEPW, IDC_BATCH_NEWPASSWORD};

} // namespace

CBatchWriterDlg::CBatchWriterDlg(UINT templateId, HWND parent, std::unique_ptr<CIdentityKind> kind, const PageValues& values)
    : CPage(templateId, parent), m_values(values), m_kind(std::move(kind)), m_engine(Reader(), *m_kind)
{
}

BOOL CBatchWriterDlg::OnInitDialog()
{
    m_comboChipType.Attach(GetDlgItem(IDC_BATCH_CHIPTYPE));
    m_editPassword.SubclassDlgItem(IDC_BATCH_PASSWORD, m_hWnd);
    m_editNewPassword.SubclassDlgItem(IDC_BATCH_NEWPASSWORD, m_hWnd);
    m_progress.Attach(GetDlgItem(m_values.progressBar));
    m_listMsg.Attach(GetDlgItem(IDC_BATCH_MSGLIST));
    for (const wchar_t* chip : kChipTypes)
        m_comboChipType.AddString(chip);

    m_progress.SetPos(0);
    m_editPassword.SetByteLimit(kPasswordBytes);
    m_editNewPassword.SetByteLimit(kPasswordBytes);
    ShowMembers();
    return TRUE;
}

bool CBatchWriterDlg::OnCommand(UINT id, UINT code)
{
    if (id == IDC_BATCH_CHIPTYPE && code == CBN_SELCHANGE) {
        OnChipTypeChanged();
        return true;
    }
    if (id == IDC_BATCH_MSGLIST && code == LBN_DBLCLK) {
        m_listMsg.ResetContent();
        return true;
    }
    return false;
}

bool CBatchWriterDlg::OnButtonClicked(UINT id)
{
    switch (id) {
    case IDC_BATCH_CHECK_PASSWORD:
        OnPassword();
        return true;
    case IDC_BATCH_CHECK_CHANGEPW:
        OnChangePassword();
        return true;
    case IDC_BATCH_CHECK_CONTINUOUS:
        OnContinuous();
        return true;
    case IDC_BATCH_CHECK_INCREASE:
        OnIncrease();
        return true;
    case IDC_BATCH_CHECK_FROMFILE:
        OnFromFile();
        return true;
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
    if (m_engine.Run() != BatchRun::None)
        KillTimer(BatchTimerId(m_engine.Run()));
    m_engine.Stop();
}

bool CBatchWriterDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result)
{
    if (msg == WM_CTLCOLORLISTBOX && reinterpret_cast<HWND>(lParam) == m_listMsg.m_hWnd) {
        result = reinterpret_cast<INT_PTR>(::GetStockObject(WHITE_BRUSH));
        return true;
    }
    return CPage::OnMessage(msg, wParam, lParam, result);
}

// Options

void CBatchWriterDlg::ReadControls()
{
    m_nChipType = m_comboChipType.GetCurSel();
    for (const auto& [box, member] : kOptionBoxes)
        this->*member = IsDlgButtonChecked(box) == BST_CHECKED;
}

void CBatchWriterDlg::ShowMembers()
{
    m_comboChipType.SetCurSel(m_nChipType);
    for (const auto& [box, member] : kOptionBoxes)
        CheckDlgButton(box, this->*member ? BST_CHECKED : BST_UNCHECKED);
}

void CBatchWriterDlg::OnChipTypeChanged()
{
    ReadControls();
    const bool em4305 = m_nChipType == static_cast<int>(ChipType::Em4305);
    if (!em4305) {
        m_bPassword = FALSE;
        m_bChangePW = FALSE;
        ShowMembers();
    }
    EnableControls(kPasswordControls, em4305);
}

void CBatchWriterDlg::OnPassword()
{
    ReadControls();
    if (!m_bPassword)
        m_bChangePW = FALSE;
    ShowMembers();
}

void CBatchWriterDlg::OnChangePassword()
{
    ReadControls();
    if (m_bChangePW)
        m_bPassword = TRUE;
    ShowMembers();
}

void CBatchWriterDlg::OnContinuous()
{
    ReadControls();
    if (m_bContinuous)
        m_bFromFile = FALSE;
    else
        m_bIncrease = FALSE;
    ShowMembers();
}

void CBatchWriterDlg::OnIncrease()
{
    ReadControls();
    if (m_bIncrease) {
        m_bContinuous = TRUE;
        m_bFromFile = FALSE;
    }
    ShowMembers();
}

void CBatchWriterDlg::OnFromFile()
{
    ReadControls();
    if (m_bFromFile) {
        m_bContinuous = FALSE;
        m_bIncrease = FALSE;
    }
    ShowMembers();
    if (m_bFromFile)
        LoadIdList();
}

void CBatchWriterDlg::LoadIdList()
{
    const std::optional<std::wstring> path = AskIdListFile(m_hWnd);
    if (!path) {
        m_bFromFile = FALSE;
        ShowMembers();
        return;
    }
    std::optional<std::vector<std::string>> list = ReadIdList(*path, m_kind->ListLineLength());
    if (!list) {
        Warn({m_values.fileOpenFailed, kBatchErrorCaption});
        return;
    }
    m_IDList = std::move(*list);
    m_strListName = path->substr(path->find_last_of(L"\\/") + 1);
    m_nTotal = static_cast<long long>(m_IDList.size());
    if (m_nTotal == 0) {
        m_bFromFile = FALSE;
        ShowMembers();
    }
    m_progress.SetPos(0);
    // The bar's range is 16 bits wide.
    m_progress.SetRange(0, static_cast<WORD>(m_nTotal));
    AddLine(L"File: " + *path);
    AddLine(L"A total of " + std::to_wstring(static_cast<int>(m_nTotal)) + m_values.listTotalEnd);
}

// Reading

void CBatchWriterDlg::OnReadToggle()
{
    m_progress.SetPos(0);
    if (IsDlgButtonChecked(IDC_BATCH_READ) != BST_CHECKED) {
        EnableControls(kReadRunControls, true);
        KillTimer(BatchTimerId(BatchRun::ContinuousRead));
        m_engine.Stop();
        AddLine(m_values.readStopped);
        return;
    }
    m_bIncrease = FALSE;
    m_bFromFile = FALSE;
    ShowMembers();
    if (!g_bConnected) {
        PopUp(IDC_BATCH_READ);
        Warn(kPortNotOpen);
        return;
    }
    if (m_bContinuous)
        StartContinuousRead();
    else
        SingleRead();
}

void CBatchWriterDlg::StartContinuousRead()
{
    EnableControls(kReadRunControls, false);
    m_engine.StartContinuousRead();
    SetTimer(BatchTimerId(BatchRun::ContinuousRead), BatchTimerInterval(BatchRun::ContinuousRead));
    ShowTip(m_values.readText);
    ReportResult(0, kResultSuccess, m_values.readText, kBatchRunning);
    RefreshLog();
}

void CBatchWriterDlg::SingleRead()
{
    const SingleReadResult read = m_engine.ReadOnce();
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

bool CBatchWriterDlg::CanLeave()
{
    const auto running = [this] {
        return m_engine.Run() == BatchRun::ContinuousBatch || m_engine.Run() == BatchRun::FromFileBatch;
    };
    if (!running())
        return true;
    if (AppMessageBox(m_hWnd, kStopSeriesQuestion, nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    // A list may have finished while the question was up.
    if (running()) {
        CheckDlgButton(IDC_BATCH_WRITE, BST_UNCHECKED);
        StopBatch();
    }
    return true;
}

void CBatchWriterDlg::OnWriteToggle()
{
    const ULONGLONG now = ::GetTickCount64();
    if (now - m_lastWritePress < m_repeatPressMs) {
        CheckDlgButton(IDC_BATCH_WRITE, IsDlgButtonChecked(IDC_BATCH_WRITE) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        return;
    }
    m_lastWritePress = now;
    m_progress.SetPos(0);
    if (IsDlgButtonChecked(IDC_BATCH_WRITE) != BST_CHECKED) {
        StopBatch();
        return;
    }
    if (!g_bConnected) {
        PopUp(IDC_BATCH_WRITE);
        Warn(kPortNotOpen);
        return;
    }
    if (!RecordCanBeKept()) {
        PopUp(IDC_BATCH_WRITE);
        return;
    }
    if (m_bContinuous) {
        if (CaptureContinuousInputs())
            StartBatch(BatchRun::ContinuousBatch);
        else
            PopUp(IDC_BATCH_WRITE);
    } else if (m_bFromFile) {
        if (CaptureFromFileInputs())
            StartBatch(BatchRun::FromFileBatch);
        else
            PopUp(IDC_BATCH_WRITE);
    } else {
        SingleWrite();
    }
}

void CBatchWriterDlg::StopBatch()
{
    EnableAfterBatch();
    if (m_engine.Run() != BatchRun::None)
        KillTimer(BatchTimerId(m_engine.Run()));
    m_engine.Stop();
    AddLine(m_values.batchStopped);
}

// The passwords; the identities come from the list, which must not be empty.
bool CBatchWriterDlg::CaptureFromFileInputs()
{
    if (!CapturePasswords(m_values.fromFilePassword, m_values.fromFileNewPassword))
        return false;
    if (m_IDList.empty()) {
        Warn(kListEmpty);
        return false;
    }
    return true;
}

bool CBatchWriterDlg::CapturePasswords(const Warning& password, const Warning& newPassword)
{
    if (m_bPassword && !CapturePassword(m_editPassword, m_Password, password))
        return false;
    return !m_bChangePW || CapturePassword(m_editNewPassword, m_NewPassword, newPassword);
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

WriteSettings CBatchWriterDlg::Settings() const
{
    return {static_cast<ChipType>(m_nChipType), m_bPassword != FALSE, m_Password, m_bChangePW != FALSE, m_NewPassword};
}

void CBatchWriterDlg::StartBatch(BatchRun run)
{
    EnableControls(kBatchRunControls, false);
    EnableControls(kPasswordControls, false);
    m_engine.SetLastTagCheck(ReadSwitchSetting(L"Batch", L"LastTagCheck", true));
    if (run == BatchRun::ContinuousBatch)
        m_engine.StartContinuousBatch(m_Identity, Settings(), m_bIncrease != FALSE);
    else
        m_engine.StartFromFileBatch(m_IDList, Settings());
    SetTimer(BatchTimerId(run), BatchTimerInterval(run));
    ShowTip(m_values.writeText);
    ReportResult(0, kResultSuccess, m_values.writeText, kBatchRunning);
    RefreshLog();
}

void CBatchWriterDlg::SingleWrite()
{
    if (const std::optional<SingleWriteResult> write = WriteSingleTag()) {
        if (write->status == 0) {
            if (const std::optional<RecordFailure> failure = Record(WrittenTagRow(*m_kind, write->identity)))
                WarnRecordFailure(&write->identity, false, *failure);
        }
        ShowTip(m_values.writeText);
        if (write->status == 0)
            ReportResult(0, kResultSuccess, m_values.writeText, kBatchSuccess);
        else
            ReportResult(0, kResultFailure, m_values.writeText, FormatErrorCodeW(write->status));
        RefreshLog();
    }
    PopUp(IDC_BATCH_WRITE);
}

// Timer ticks

void CBatchWriterDlg::OnTimer(UINT_PTR id)
{
    const BatchRun run = m_engine.Run();
    if (run == BatchRun::None || id != BatchTimerId(run) || m_bInTick)
        return;
    m_bInTick = true;
    // A "Continuous" batch's counter line ends with the identity fields as they stand.
    const std::string suffix = run == BatchRun::ContinuousBatch ? WideToUtf8(IdentityFieldsText()) : std::string();
    const TickResult tick = m_engine.Tick(suffix);
    switch (run) {
    case BatchRun::ContinuousRead:
        OnContinuousReadTick(tick);
        break;
    case BatchRun::ContinuousBatch:
        OnContinuousBatchTick(tick);
        break;
    case BatchRun::FromFileBatch:
        OnFromFileTick(tick);
        break;
    case BatchRun::None:
        break;
    }
    m_bInTick = false;
}

void CBatchWriterDlg::OnContinuousReadTick(const TickResult& tick)
{
    if (tick.outcome != TickOutcome::Counted)
        return;
    FillSilently([&] { ShowTagRead(tick.readBuffer->data()); });
    AddMessageLines(m_listMsg, tick.lines);
}

// The tag is on record before its counter line shows. Failing that, it is not counted on
// screen, but the fields still move on to the identity due next, which no tag carries yet.
void CBatchWriterDlg::OnContinuousBatchTick(const TickResult& tick)
{
    if (tick.outcome != TickOutcome::Counted)
        return;
    const std::optional<RecordFailure> failure = Record(CountedTagRow(*m_kind, BatchRun::ContinuousBatch, tick));
    if (!failure)
        AddMessageLines(m_listMsg, tick.lines);
    m_Identity = m_engine.CurrentIdentity();
    FillSilently([&] { ShowNextIdentity(m_Identity); });
    if (failure)
        StopOnRecordFailure(tick.written, *failure);
}

void CBatchWriterDlg::OnFromFileTick(const TickResult& tick)
{
    if (m_values.showsReadBacks && tick.readBuffer)
        FillSilently([&] { ShowTagRead(tick.readBuffer->data()); });
    if (tick.outcome != TickOutcome::Counted && tick.outcome != TickOutcome::ListFinished)
        return;
    RecordRow row = CountedTagRow(*m_kind, BatchRun::FromFileBatch, tick);
    row.listFile = WideToUtf8(m_strListName);
    if (const std::optional<RecordFailure> failure = Record(std::move(row))) {
        StopOnRecordFailure(tick.written, *failure);
        return;
    }
    AddMessageLines(m_listMsg, tick.lines);
    m_progress.SetPos(static_cast<int>(tick.tagCounter));
    if (tick.outcome == TickOutcome::ListFinished)
        FinishList();
}

void CBatchWriterDlg::FinishList()
{
    KillTimer(BatchTimerId(BatchRun::FromFileBatch));
    EnableAfterBatch();
    PopUp(IDC_BATCH_WRITE);
    m_bFromFile = FALSE;
    CheckDlgButton(IDC_BATCH_CHECK_FROMFILE, BST_UNCHECKED);
    AddLine(m_values.listFinished);
}

// Production record

// Warns, and nothing is written, when the record's folder or the day's file cannot be
// written; a batch keeps the record it checked.
bool CBatchWriterDlg::RecordCanBeKept()
{
    m_record.emplace(CRecordFile::Configured());
    if (const std::optional<RecordFailure> failure = m_record->Check(RecordTimeNow())) {
        WarnRecordFailure(nullptr, false, *failure);
        return false;
    }
    return true;
}

std::optional<RecordFailure> CBatchWriterDlg::Record(RecordRow row) const
{
    row.time = RecordTimeNow();
    row.computer = ComputerName();
    row.port = WideToUtf8(ConnectedPort());
    row.chip = static_cast<ChipType>(m_nChipType);
    return m_record->Append(row);
}

// The batch ends at once, as if the operator had stopped it, before the warning shows.
void CBatchWriterDlg::StopOnRecordFailure(const IdentityBytes& written, const RecordFailure& failure)
{
    StopBatch();
    PopUp(IDC_BATCH_WRITE);
    WarnRecordFailure(&written, true, failure);
}

// Names the tag just written, if any, the file and the system's reason.
void CBatchWriterDlg::WarnRecordFailure(const IdentityBytes* written, bool batchStopped, const RecordFailure& failure)
{
    std::wstring text = kRecordNotWritten;
    if (batchStopped)
        text.append(L"\n").append(kRecordBatchStopped);
    if (written)
        text.append(L"\n").append(kRecordTagWritten).append(Utf8ToWide(m_kind->Recorded(*written).hex));
    else
        text.append(L"\n").append(kRecordNothingWritten);
    text.append(L"\n").append(kRecordFile).append(failure.path);
    text.append(L"\n").append(kRecordReason).append(failure.reason);
    AppMessageBox(m_hWnd, text.c_str(), kBatchErrorCaption, MB_OK | MB_ICONERROR);
}

// List and controls

void CBatchWriterDlg::AddLine(const std::wstring& line)
{
    AddMessageLine(m_listMsg, line);
}

void CBatchWriterDlg::EnableControls(std::initializer_list<int> ids, bool enable)
{
    // A disabled control that kept the focus would keep its focus rectangle and take no keys:
    // the focus goes to the toggle of the run, which stays enabled.
    const HWND focus = ::GetFocus();
    if (!enable && std::ranges::any_of(ids, [&](int id) { return GetDlgItem(id) == focus; })) {
        const int toggle = IsDlgButtonChecked(IDC_BATCH_READ) == BST_CHECKED ? IDC_BATCH_READ : IDC_BATCH_WRITE;
        ::SetFocus(GetDlgItem(toggle));
    }
    EnableDlgItems(m_hWnd, ids, enable);
}

void CBatchWriterDlg::EnableAfterBatch()
{
    EnableControls(kBatchRunControls, true);
    if (m_nChipType == static_cast<int>(ChipType::Em4305))
        EnableControls(kPasswordControls, true);
}

void CBatchWriterDlg::PopUp(int toggle)
{
    CheckDlgButton(toggle, BST_UNCHECKED);
}

void CBatchWriterDlg::Warn(const Warning& message)
{
    AppMessageBox(m_hWnd, message.text, message.caption, MB_OK | MB_ICONWARNING);
}
