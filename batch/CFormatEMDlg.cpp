#include "batch/CFormatEMDlg.h"

#include "app/ResultLog.h"
#include "batch/IdArithmetic.h"
#include "batch/BatchPageControls.h"
#include "batch/IdList.h"
#include "batch/Utf8Text.h"
#include "common/Conversions.h"
#include "framework/AppMessageBox.h"
#include "reader/Connection.h"
#include "reader/ReaderGate.h"
#include "res/resource.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr int kPasswordBytes = 4;
constexpr int kIdBytes = static_cast<int>(CEm4001IdentityKind::kIdSize);
constexpr int kIdDigits = 2 * kIdBytes;
constexpr int kPasswordDigits = 2 * kPasswordBytes;
constexpr int kDecimalIdChars = 13;

// Added in this order; the sorted list shows them as EM4305, HITAG_S, T55X7,
// which are the indexes of ChipType.
constexpr const wchar_t* kChipTypes[] = {L"EM4305", L"T55X7", L"HITAG_S"};

// The option boxes and the members they are exchanged with.
constexpr std::pair<int, BOOL CFormatEMDlg::*> kOptionBoxes[] = {
    {IDC_FMTEM_CHECK_PASSWORD, &CFormatEMDlg::m_bPassword},
    {IDC_FMTEM_CHECK_CHANGEPW, &CFormatEMDlg::m_bChangePW},
    {IDC_FMTEM_CHECK_CONTINUOUS, &CFormatEMDlg::m_bContinuous},
    {IDC_FMTEM_CHECK_INCREASE, &CFormatEMDlg::m_bIncrease},
    {IDC_FMTEM_CHECK_FROMFILE, &CFormatEMDlg::m_bFromFile},
};

constexpr wchar_t kReadText[] = L"读ID卡/Read ID card";
constexpr wchar_t kWriteText[] = L"写ID卡/Format to ID mode";
constexpr wchar_t kReadStopped[] = L"停止连续读标签。/Stop reading.";
constexpr wchar_t kBatchStopped[] = L"停止写标签。/Stop writting";
constexpr wchar_t kListFinished[] = L"标签写完了/Finish Writting!";
constexpr wchar_t kFileOpenFailed[] = L"不能打开文件/This file can't open!";
constexpr wchar_t kIdTooLarge[] = L"卡号不能大于1099511627775/ID can't be greater than 1099511627775!";
constexpr wchar_t kPasswordInput[] = L"请输入8位16进制密码/Please input 8 password in hex!";
constexpr wchar_t kPasswordCaption[] = L"密码错误/Error password";
constexpr wchar_t kIdInput[] = L"请输入10位16进制ID号/Please input 10 ID in hex!";
constexpr wchar_t kIdCaption[] = L"ID号错误/Error ID";

// Controls switched off while a run lasts, besides the toggle that started it.
constexpr std::initializer_list<int> kReadRunControls = {IDC_FMTEM_WRITE, IDC_FMTEM_CHECK_CONTINUOUS,
                                                         IDC_FMTEM_CHECK_INCREASE, IDC_FMTEM_CHECK_FROMFILE};
constexpr std::initializer_list<int> kBatchRunControls = {IDC_FMTEM_CHIPTYPE, IDC_FMTEM_READ, IDC_FMTEM_CHECK_CONTINUOUS,
                                                          IDC_FMTEM_CHECK_INCREASE, IDC_FMTEM_CHECK_FROMFILE};
// The EM4305 password controls, for EM4305 chips only.
constexpr std::initializer_list<int> kPasswordControls = {IDC_FMTEM_CHECK_PASSWORD, IDC_FMTEM_PASSWORD,
                                                          IDC_FMTEM_CHECK_CHANGEPW, IDC_FMTEM_NEWPASSWORD};

} // namespace

CFormatEMDlg::CFormatEMDlg(HWND parent) : CDialog(IDD_FORMAT_EM, parent), m_engine(Reader(), m_kind) {}

BOOL CFormatEMDlg::OnInitDialog()
{
    m_comboChipType.SubclassDlgItem(IDC_FMTEM_CHIPTYPE, m_hWnd);
    m_editPassword.SubclassDlgItem(IDC_FMTEM_PASSWORD, m_hWnd);
    m_editNewPassword.SubclassDlgItem(IDC_FMTEM_NEWPASSWORD, m_hWnd);
    m_editHexID.SubclassDlgItem(IDC_FMTEM_HEXID, m_hWnd);
    m_editDecID.SubclassDlgItem(IDC_FMTEM_DECID, m_hWnd);
    m_editDec3.SubclassDlgItem(IDC_FMTEM_DEC3, m_hWnd);
    m_editDec4.SubclassDlgItem(IDC_FMTEM_DEC4, m_hWnd);
    m_progress.SubclassDlgItem(IDC_FMTEM_PROGRESS, m_hWnd);
    m_listMsg.SubclassDlgItem(IDC_FMTEM_MSGLIST, m_hWnd);
    for (const wchar_t* chip : kChipTypes)
        m_comboChipType.AddString(chip);

    m_progress.SetPos(0);
    m_editHexID.SetByteLimit(kIdBytes);
    m_editPassword.SetByteLimit(kPasswordBytes);
    m_editNewPassword.SetByteLimit(kPasswordBytes);
    m_editDecID.SetLimitText(kDecimalIdChars);
    ShowMembers();
    return TRUE;
}

bool CFormatEMDlg::OnCommand(UINT id, UINT code)
{
    if (id == IDC_FMTEM_CHIPTYPE && code == CBN_SELCHANGE) {
        OnChipTypeChanged();
        return true;
    }
    if (id == IDC_FMTEM_DECID && code == EN_CHANGE) {
        OnDecimalIdChanged();
        return true;
    }
    if (id == IDC_FMTEM_MSGLIST && code == LBN_DBLCLK) {
        m_listMsg.ResetContent();
        return true;
    }
    if (code != BN_CLICKED)
        return false;
    switch (id) {
    case IDC_FMTEM_CHECK_PASSWORD:
        OnPassword();
        return true;
    case IDC_FMTEM_CHECK_CHANGEPW:
        OnChangePassword();
        return true;
    case IDC_FMTEM_CHECK_CONTINUOUS:
        OnContinuous();
        return true;
    case IDC_FMTEM_CHECK_INCREASE:
        OnIncrease();
        return true;
    case IDC_FMTEM_CHECK_FROMFILE:
        OnFromFile();
        return true;
    case IDC_FMTEM_READ:
        OnReadToggle();
        return true;
    case IDC_FMTEM_WRITE:
        OnWriteToggle();
        return true;
    default:
        return false;
    }
}

bool CFormatEMDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result)
{
    if (msg == WM_DESTROY) {
        // The page object outlives its window: a run must not survive the window.
        if (m_engine.Run() != BatchRun::None)
            KillTimer(BatchTimerId(m_engine.Run()));
        m_engine.Stop();
        return false;
    }
    return HandleBatchPageBackground(msg, wParam, lParam, m_listMsg.m_hWnd, result);
}

// Options

void CFormatEMDlg::ReadControls()
{
    m_nChipType = m_comboChipType.GetCurSel();
    for (const auto& [box, member] : kOptionBoxes)
        this->*member = IsDlgButtonChecked(box) == BST_CHECKED;
}

void CFormatEMDlg::ShowMembers()
{
    m_comboChipType.SetCurSel(m_nChipType);
    for (const auto& [box, member] : kOptionBoxes)
        CheckDlgButton(box, this->*member ? BST_CHECKED : BST_UNCHECKED);
}

void CFormatEMDlg::OnChipTypeChanged()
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

void CFormatEMDlg::OnPassword()
{
    ReadControls();
    if (!m_bPassword)
        m_bChangePW = FALSE;
    ShowMembers();
}

void CFormatEMDlg::OnChangePassword()
{
    ReadControls();
    if (m_bChangePW)
        m_bPassword = TRUE;
    ShowMembers();
}

void CFormatEMDlg::OnContinuous()
{
    ReadControls();
    if (m_bContinuous)
        m_bFromFile = FALSE;
    else
        m_bIncrease = FALSE;
    ShowMembers();
}

void CFormatEMDlg::OnIncrease()
{
    ReadControls();
    if (m_bIncrease) {
        m_bContinuous = TRUE;
        m_bFromFile = FALSE;
    }
    ShowMembers();
}

void CFormatEMDlg::OnFromFile()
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

void CFormatEMDlg::LoadIdList()
{
    const std::optional<std::wstring> path = AskIdListFile(m_hWnd);
    if (!path) {
        m_bFromFile = FALSE;
        ShowMembers();
        return;
    }
    std::optional<std::vector<std::string>> list = ReadIdList(*path, m_kind.ListLineLength());
    if (!list) {
        Warn(kFileOpenFailed, kBatchErrorCaption);
        return;
    }
    m_IDList = std::move(*list);
    m_nTotal = static_cast<long long>(m_IDList.size());
    if (m_nTotal == 0) {
        m_bFromFile = FALSE;
        ShowMembers();
    }
    m_progress.SetPos(0);
    // The bar's range is 16 bits wide.
    m_progress.SetRange(0, static_cast<WORD>(m_nTotal));
    AddLine(L"File: " + *path);
    AddLine(L"A total of " + std::to_wstring(static_cast<int>(m_nTotal)) + L" data.");
}

// Reading

void CFormatEMDlg::OnReadToggle()
{
    m_progress.SetPos(0);
    if (IsDlgButtonChecked(IDC_FMTEM_READ) != BST_CHECKED) {
        EnableControls(kReadRunControls, true);
        KillTimer(BatchTimerId(BatchRun::ContinuousRead));
        m_engine.Stop();
        AddLine(kReadStopped);
        return;
    }
    m_bIncrease = FALSE;
    m_bFromFile = FALSE;
    ShowMembers();
    if (!g_bConnected) {
        PopUp(IDC_FMTEM_READ);
        Warn(kBatchPortNotOpen, kBatchErrorCaption);
        return;
    }
    if (m_bContinuous)
        StartContinuousRead();
    else
        SingleRead();
}

void CFormatEMDlg::StartContinuousRead()
{
    EnableControls(kReadRunControls, false);
    m_engine.StartContinuousRead();
    SetTimer(BatchTimerId(BatchRun::ContinuousRead), BatchTimerInterval(BatchRun::ContinuousRead));
    ShowTip(kReadText);
    ReportResult(0, kResultSuccess, kReadText, kBatchRunning);
    RefreshLog();
}

void CFormatEMDlg::SingleRead()
{
    const SingleReadResult read = m_engine.ReadOnce();
    ShowTip(kReadText);
    if (read.status == 0) {
        ShowId(read.buffer.data() + 1);
        ReportResult(0, kResultSuccess, kReadText, kBatchSuccess);
    } else {
        ClearIdFields();
        ReportResult(0, kResultFailure, kReadText, FormatErrorCodeW(read.status));
    }
    RefreshLog();
    PopUp(IDC_FMTEM_READ);
}

// Writing

void CFormatEMDlg::OnWriteToggle()
{
    m_progress.SetPos(0);
    if (IsDlgButtonChecked(IDC_FMTEM_WRITE) != BST_CHECKED) {
        StopBatch();
        return;
    }
    if (!g_bConnected) {
        PopUp(IDC_FMTEM_WRITE);
        Warn(kBatchPortNotOpen, kBatchErrorCaption);
        return;
    }
    IdentityBytes id;
    if (!CaptureInputs(id)) {
        PopUp(IDC_FMTEM_WRITE);
        return;
    }
    if (m_bContinuous) {
        m_ID = id;
        StartBatch(BatchRun::ContinuousBatch);
    } else if (m_bFromFile) {
        StartBatch(BatchRun::FromFileBatch);
    } else {
        SingleWrite(id);
    }
}

void CFormatEMDlg::StopBatch()
{
    EnableAfterBatch();
    if (m_engine.Run() != BatchRun::None)
        KillTimer(BatchTimerId(m_engine.Run()));
    m_engine.Stop();
    AddLine(kBatchStopped);
}

// Takes the passwords and the ID the chosen way of writing needs; on the first
// missing input, says which and returns false. A "From File" batch takes its IDs
// from the list, which must not be empty.
bool CFormatEMDlg::CaptureInputs(IdentityBytes& id)
{
    if (m_bPassword && !CapturePassword(m_editPassword, m_Password))
        return false;
    if (m_bChangePW && !CapturePassword(m_editNewPassword, m_NewPassword))
        return false;
    if (m_bFromFile && !m_bContinuous) {
        if (m_IDList.empty()) {
            Warn(kBatchListEmpty, kBatchErrorCaption);
            return false;
        }
        id = m_kind.IdentityFromListEntry(m_IDList.front());
        return true;
    }
    if (m_editHexID.GetWindowText().size() != kIdDigits) {
        Warn(kIdInput, kIdCaption);
        return false;
    }
    id = m_editHexID.GetBytes();
    return true;
}

bool CFormatEMDlg::CapturePassword(const CHexEdit& field, std::array<unsigned char, 4>& password)
{
    if (field.GetWindowText().size() != kPasswordDigits) {
        Warn(kPasswordInput, kPasswordCaption);
        return false;
    }
    const std::vector<unsigned char> bytes = field.GetBytes();
    std::copy_n(bytes.begin(), password.size(), password.begin());
    return true;
}

WriteSettings CFormatEMDlg::Settings() const
{
    return {static_cast<ChipType>(m_nChipType), m_bPassword != FALSE, m_Password, m_bChangePW != FALSE, m_NewPassword};
}

void CFormatEMDlg::StartBatch(BatchRun run)
{
    EnableControls(kBatchRunControls, false);
    EnableControls(kPasswordControls, false);
    if (run == BatchRun::ContinuousBatch)
        m_engine.StartContinuousBatch(m_ID, Settings(), m_bIncrease != FALSE);
    else
        m_engine.StartFromFileBatch(m_IDList, Settings());
    SetTimer(BatchTimerId(run), BatchTimerInterval(run));
    ShowTip(kWriteText);
    ReportResult(0, kResultSuccess, kWriteText, kBatchRunning);
    RefreshLog();
}

void CFormatEMDlg::SingleWrite(const IdentityBytes& id)
{
    const int status = m_engine.WriteOnce(id, Settings());
    ShowTip(kWriteText);
    if (status == 0)
        ReportResult(0, kResultSuccess, kWriteText, kBatchSuccess);
    else
        ReportResult(0, kResultFailure, kWriteText, FormatErrorCodeW(status));
    RefreshLog();
    PopUp(IDC_FMTEM_WRITE);
}

// Timer ticks

void CFormatEMDlg::OnTimer(UINT_PTR id)
{
    const BatchRun run = m_engine.Run();
    if (run == BatchRun::None || id != BatchTimerId(run))
        return;
    // A "Continuous" batch's counter line ends with the ID field's text as it stands.
    const std::string suffix = run == BatchRun::ContinuousBatch ? WideToUtf8(m_editHexID.GetWindowText()) : std::string();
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
}

void CFormatEMDlg::OnContinuousReadTick(const TickResult& tick)
{
    if (tick.outcome != TickOutcome::Counted)
        return;
    ShowId(tick.readBuffer->data() + 1);
    AddMessageLines(m_listMsg, tick.lines);
}

void CFormatEMDlg::OnContinuousBatchTick(const TickResult& tick)
{
    if (tick.outcome != TickOutcome::Counted)
        return;
    AddMessageLines(m_listMsg, tick.lines);
    // The fields always show the ID due next.
    m_ID = m_engine.CurrentIdentity();
    ShowId(m_ID.data());
}

void CFormatEMDlg::OnFromFileTick(const TickResult& tick)
{
    if (tick.readBuffer)
        ShowId(tick.readBuffer->data() + 1);
    if (tick.outcome != TickOutcome::Counted && tick.outcome != TickOutcome::ListFinished)
        return;
    AddMessageLines(m_listMsg, tick.lines);
    m_progress.SetPos(static_cast<int>(tick.tagCounter));
    if (tick.outcome == TickOutcome::ListFinished)
        FinishList();
}

void CFormatEMDlg::FinishList()
{
    KillTimer(BatchTimerId(BatchRun::FromFileBatch));
    EnableAfterBatch();
    PopUp(IDC_FMTEM_WRITE);
    m_bFromFile = FALSE;
    CheckDlgButton(IDC_FMTEM_CHECK_FROMFILE, BST_UNCHECKED);
    AddLine(kListFinished);
}

// Decimal ID

// Converts only what the operator types: the page's own writes into the field
// happen while it does not have the focus.
void CFormatEMDlg::OnDecimalIdChanged()
{
    if (::GetFocus() != m_editDecID.m_hWnd)
        return;
    const std::wstring text = m_editDecID.GetWindowText();
    if (text.empty()) {
        m_editHexID.SetWindowText(L"");
        return;
    }
    const DecimalIdValue id = DecimalTextToNumber(WideToUtf8(text), kEm4001IdMax);
    if (id.tooLarge)
        Warn(kIdTooLarge, kBatchErrorCaption);
    const Em4001Id bytes = Em4001IdFromNumber(id.value);
    m_editHexID.SetBytes(bytes.data(), kIdBytes);
}

// Fields, list and controls

// 1112 and 1016 show the whole ID, 1150 its last four bytes and 1149 its last three.
void CFormatEMDlg::ShowId(const unsigned char* id)
{
    m_editHexID.SetBytes(id, kIdBytes);
    m_editDecID.SetBytes(id, kIdBytes);
    m_editDec4.SetBytes(id + 1, kIdBytes - 1);
    m_editDec3.SetBytes(id + 2, kIdBytes - 2);
}

void CFormatEMDlg::ClearIdFields()
{
    m_editDec3.SetWindowText(L"");
    m_editDec4.SetWindowText(L"");
    m_editHexID.SetWindowText(L"");
    m_editDecID.SetWindowText(L"");
}

void CFormatEMDlg::AddLine(const std::wstring& line)
{
    AddMessageLine(m_listMsg, line);
}

void CFormatEMDlg::EnableControls(std::initializer_list<int> ids, bool enable)
{
    EnableDlgItems(m_hWnd, ids, enable);
}

void CFormatEMDlg::EnableAfterBatch()
{
    EnableControls(kBatchRunControls, true);
    if (m_nChipType == static_cast<int>(ChipType::Em4305))
        EnableControls(kPasswordControls, true);
}

void CFormatEMDlg::PopUp(int toggle)
{
    CheckDlgButton(toggle, BST_UNCHECKED);
}

void CFormatEMDlg::Warn(const wchar_t* text, const wchar_t* caption)
{
    AppMessageBox(m_hWnd, text, caption, MB_OK | MB_ICONWARNING);
}
