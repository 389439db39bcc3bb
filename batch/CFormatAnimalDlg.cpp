#include "batch/CFormatAnimalDlg.h"

#include "app/ResultLog.h"
#include "batch/BatchPageControls.h"
#include "batch/IdArithmetic.h"
#include "batch/IdList.h"
#include "batch/Utf8Text.h"
#include "common/Conversions.h"
#include "framework/AppMessageBox.h"
#include "reader/Connection.h"
#include "reader/ReaderGate.h"
#include "res/resource.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

using InputMessage = CFormatAnimalDlg::InputMessage;

constexpr int kPasswordBytes = 4;
constexpr int kNationalBytes = static_cast<int>(CAnimalIdentityKind::kNationalBytes);
constexpr int kCountryBytes = static_cast<int>(CAnimalIdentityKind::kCountryBytes);
constexpr int kUserBytes = static_cast<int>(CAnimalIdentityKind::kUserBytes);
constexpr std::size_t kPasswordDigits = 2 * kPasswordBytes;
// Buffer positions of the codes in a ReadAnimalID answer.
constexpr std::size_t kNationalInBuffer = 1;
constexpr std::size_t kCountryInBuffer = 6;

// Added in this order; the sorted list shows them as EM4305, HITAG_S, T55X7,
// which are the indexes of ChipType.
constexpr const wchar_t* kChipTypes[] = {L"EM4305", L"T55X7", L"HITAG_S"};

// The option boxes and the members they are exchanged with.
constexpr std::pair<int, BOOL CFormatAnimalDlg::*> kOptionBoxes[] = {
    {IDC_FMTAN_CHECK_PASSWORD, &CFormatAnimalDlg::m_bPassword},
    {IDC_FMTAN_CHECK_CHANGEPW, &CFormatAnimalDlg::m_bChangePW},
    {IDC_FMTAN_CHECK_CONTINUOUS, &CFormatAnimalDlg::m_bContinuous},
    {IDC_FMTAN_CHECK_INCREASE, &CFormatAnimalDlg::m_bIncrease},
    {IDC_FMTAN_CHECK_FROMFILE, &CFormatAnimalDlg::m_bFromFile},
};

constexpr wchar_t kReadText[] = L"读动物标签/Read tag";
constexpr wchar_t kWriteText[] = L"写动物标签/Format to ISO11784/85 mode";
constexpr wchar_t kReadStopped[] = L"停止连续读标签/Stop Writting.";
constexpr wchar_t kBatchStopped[] = L"停止写标签/Stop Writting.";
constexpr wchar_t kListFinished[] = L"标签写完了/Finish Writting！";
constexpr InputMessage kFileOpenFailed{L"不能打开文件/The file can't open!", kBatchErrorCaption};
constexpr InputMessage kPortNotOpen{kBatchPortNotOpen, kBatchErrorCaption};
constexpr InputMessage kListEmpty{kBatchListEmpty, kBatchErrorCaption};

// Each way of writing checks its fields in its own order and words its messages its
// own way: national code, country code, user data; then the passwords.
constexpr InputMessage kContinuousCodes[] = {
    {L"请输入10位16进制国内代码/Please input 10 National code in Hex!", L"国内代码错误/National Code Error"},
    {L"请输入4位16进制国家代码/Please input 4 country Code in Hex!", L"国家代码错误/Country Code Error"},
    {L"请输入6位16进制尾部代码/Please input 6 user data in Hex!", L"尾部代码错误/User Data Error"},
};
constexpr InputMessage kContinuousPassword{L"请输入8位16进制密码/Please input 8 password in Hex!", L"密码错误/Password Error"};
constexpr InputMessage kFromFilePassword{L"请输入8位16进制密码/please input 8 password in Hex!", L"密码错误/Error Password"};
constexpr InputMessage kFromFileNewPassword{L"请输入8位16进制密码/Please input 8 password in hex!", L"密码错误/Error Password"};
constexpr InputMessage kSingleWriteCodes[] = {
    {L"请输入10位16进制国内代码/please input 10 national ID in hex!", L"国内代码错误/Error national Code"},
    {L"请输入4位16进制国家代码/please input 4 country ID in hex!", L"国家代码错误/Error country Code"},
    {L"请输入6位16进制尾部代码/please input 6 user data in hex!", L"尾部代码错误/Error user data"},
};
constexpr InputMessage kSingleWritePassword{L"请输入8位16进制密码/Please input 8 password in hex!", L"密码错误/Error password"};
constexpr InputMessage kSingleWriteNewPassword{L"请输入8位16进制密码/please input 8 password in hex!", L"密码错误/Error password"};

// A decimal field, the hexadecimal field it fills, and its largest value.
struct DecimalField {
    int decimal;
    CHexEdit CFormatAnimalDlg::*hex;
    int bytes;
    std::uint64_t largest;
    InputMessage tooLarge;
};
constexpr DecimalField kDecimalFields[] = {
    {IDC_FMTAN_DECNATIONAL, &CFormatAnimalDlg::m_editHexNational, kNationalBytes, CAnimalIdentityKind::kNationalCodeMax,
     {L"国内代码不能大于274877906943/National Code can't greater than 274877906943!", kBatchErrorCaption}},
    {IDC_FMTAN_DECCOUNTRY, &CFormatAnimalDlg::m_editHexCountry, kCountryBytes, CAnimalIdentityKind::kCountryCodeMax,
     {L"国家代码不能大于1023/Country Code can't greater than 1023!", kBatchErrorCaption}},
    {IDC_FMTAN_DECUSER, &CFormatAnimalDlg::m_editHexUser, kUserBytes, CAnimalIdentityKind::kUserDataMax,
     {L"尾数不能大于16777215/User data can't greater than 16777215!", kBatchErrorCaption}},
};
constexpr int kDecimalNationalChars = 12;
constexpr int kDecimalCountryChars = 4;
constexpr int kDecimalUserChars = 8;

// Controls switched off while a run lasts, besides the toggle that started it.
constexpr std::initializer_list<int> kReadRunControls = {IDC_FMTAN_WRITE, IDC_FMTAN_CHECK_CONTINUOUS,
                                                         IDC_FMTAN_CHECK_INCREASE, IDC_FMTAN_CHECK_FROMFILE};
constexpr std::initializer_list<int> kBatchRunControls = {IDC_FMTAN_CHIPTYPE, IDC_FMTAN_READ, IDC_FMTAN_CHECK_CONTINUOUS,
                                                          IDC_FMTAN_CHECK_INCREASE, IDC_FMTAN_CHECK_FROMFILE};
// The EM4305 password controls, for EM4305 chips only.
constexpr std::initializer_list<int> kPasswordControls = {IDC_FMTAN_CHECK_PASSWORD, IDC_FMTAN_PASSWORD,
                                                          IDC_FMTAN_CHECK_CHANGEPW, IDC_FMTAN_NEWPASSWORD};

} // namespace

CFormatAnimalDlg::CFormatAnimalDlg(HWND parent) : CDialog(IDD_FORMAT_ANIMAL, parent), m_engine(Reader(), m_kind) {}

BOOL CFormatAnimalDlg::OnInitDialog()
{
    m_comboChipType.SubclassDlgItem(IDC_FMTAN_CHIPTYPE, m_hWnd);
    m_editPassword.SubclassDlgItem(IDC_FMTAN_PASSWORD, m_hWnd);
    m_editNewPassword.SubclassDlgItem(IDC_FMTAN_NEWPASSWORD, m_hWnd);
    m_editHexNational.SubclassDlgItem(IDC_FMTAN_HEXNATIONAL, m_hWnd);
    m_editHexCountry.SubclassDlgItem(IDC_FMTAN_HEXCOUNTRY, m_hWnd);
    m_editHexUser.SubclassDlgItem(IDC_FMTAN_HEXUSER, m_hWnd);
    m_editDecNational.SubclassDlgItem(IDC_FMTAN_DECNATIONAL, m_hWnd);
    m_editDecCountry.SubclassDlgItem(IDC_FMTAN_DECCOUNTRY, m_hWnd);
    m_editDecUser.SubclassDlgItem(IDC_FMTAN_DECUSER, m_hWnd);
    m_progress.SubclassDlgItem(IDC_FMTAN_PROGRESS, m_hWnd);
    m_listMsg.SubclassDlgItem(IDC_FMTAN_MSGLIST, m_hWnd);
    for (const wchar_t* chip : kChipTypes)
        m_comboChipType.AddString(chip);
    ShowMembers();

    m_editHexNational.SetByteLimit(kNationalBytes);
    m_editHexUser.SetByteLimit(kUserBytes);
    m_editHexCountry.SetByteLimit(kCountryBytes);
    m_editPassword.SetByteLimit(kPasswordBytes);
    m_editNewPassword.SetByteLimit(kPasswordBytes);
    m_editDecCountry.SetLimitText(kDecimalCountryChars);
    m_editDecUser.SetLimitText(kDecimalUserChars);
    m_editDecNational.SetLimitText(kDecimalNationalChars);
    // The operator starts with the national code; the focus given here must stay.
    ::SetFocus(m_editHexNational.m_hWnd);
    return FALSE;
}

bool CFormatAnimalDlg::OnCommand(UINT id, UINT code)
{
    if (id == IDC_FMTAN_CHIPTYPE && code == CBN_SELCHANGE) {
        OnChipTypeChanged();
        return true;
    }
    if ((id == IDC_FMTAN_DECNATIONAL || id == IDC_FMTAN_DECCOUNTRY || id == IDC_FMTAN_DECUSER) && code == EN_CHANGE) {
        OnDecimalChanged(id);
        return true;
    }
    if (id == IDC_FMTAN_MSGLIST && code == LBN_DBLCLK) {
        m_listMsg.ResetContent();
        return true;
    }
    if (code != BN_CLICKED)
        return false;
    switch (id) {
    case IDC_FMTAN_CHECK_PASSWORD:
        OnPassword();
        return true;
    case IDC_FMTAN_CHECK_CHANGEPW:
        OnChangePassword();
        return true;
    case IDC_FMTAN_CHECK_CONTINUOUS:
        OnContinuous();
        return true;
    case IDC_FMTAN_CHECK_INCREASE:
        OnIncrease();
        return true;
    case IDC_FMTAN_CHECK_FROMFILE:
        OnFromFile();
        return true;
    case IDC_FMTAN_READ:
        OnReadToggle();
        return true;
    case IDC_FMTAN_WRITE:
        OnWriteToggle();
        return true;
    default:
        return false;
    }
}

bool CFormatAnimalDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result)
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

void CFormatAnimalDlg::ReadControls()
{
    m_nChipType = m_comboChipType.GetCurSel();
    for (const auto& [box, member] : kOptionBoxes)
        this->*member = IsDlgButtonChecked(box) == BST_CHECKED;
}

void CFormatAnimalDlg::ShowMembers()
{
    m_comboChipType.SetCurSel(m_nChipType);
    for (const auto& [box, member] : kOptionBoxes)
        CheckDlgButton(box, this->*member ? BST_CHECKED : BST_UNCHECKED);
}

void CFormatAnimalDlg::OnChipTypeChanged()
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

void CFormatAnimalDlg::OnPassword()
{
    ReadControls();
    if (!m_bPassword)
        m_bChangePW = FALSE;
    ShowMembers();
}

void CFormatAnimalDlg::OnChangePassword()
{
    ReadControls();
    if (m_bChangePW)
        m_bPassword = TRUE;
    ShowMembers();
}

void CFormatAnimalDlg::OnContinuous()
{
    ReadControls();
    if (m_bContinuous)
        m_bFromFile = FALSE;
    else
        m_bIncrease = FALSE;
    ShowMembers();
}

void CFormatAnimalDlg::OnIncrease()
{
    ReadControls();
    if (m_bIncrease) {
        m_bContinuous = TRUE;
        m_bFromFile = FALSE;
    }
    ShowMembers();
}

void CFormatAnimalDlg::OnFromFile()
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

void CFormatAnimalDlg::LoadIdList()
{
    const std::optional<std::wstring> path = AskIdListFile(m_hWnd);
    if (!path) {
        m_bFromFile = FALSE;
        ShowMembers();
        return;
    }
    std::optional<std::vector<std::string>> list = ReadIdList(*path, m_kind.ListLineLength());
    if (!list) {
        Warn(kFileOpenFailed);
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
    AddLine(L"A total of " + std::to_wstring(static_cast<int>(m_nTotal)) + L" data");
}

// Reading

void CFormatAnimalDlg::OnReadToggle()
{
    m_progress.SetPos(0);
    if (IsDlgButtonChecked(IDC_FMTAN_READ) != BST_CHECKED) {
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
        PopUp(IDC_FMTAN_READ);
        Warn(kPortNotOpen);
        return;
    }
    if (m_bContinuous)
        StartContinuousRead();
    else
        SingleRead();
}

void CFormatAnimalDlg::StartContinuousRead()
{
    EnableControls(kReadRunControls, false);
    m_engine.StartContinuousRead();
    SetTimer(BatchTimerId(BatchRun::ContinuousRead), BatchTimerInterval(BatchRun::ContinuousRead));
    ShowTip(kReadText);
    ReportResult(0, kResultSuccess, kReadText, kBatchRunning);
    RefreshLog();
}

void CFormatAnimalDlg::SingleRead()
{
    const SingleReadResult read = m_engine.ReadOnce();
    ShowTip(kReadText);
    if (read.status == 0) {
        ShowRead(read.buffer.data());
        ReportResult(0, kResultSuccess, kReadText, kBatchSuccess);
    } else {
        ClearFields();
        ReportResult(0, kResultFailure, kReadText, FormatErrorCodeW(read.status));
    }
    RefreshLog();
    PopUp(IDC_FMTAN_READ);
}

// Writing

void CFormatAnimalDlg::OnWriteToggle()
{
    m_progress.SetPos(0);
    if (IsDlgButtonChecked(IDC_FMTAN_WRITE) != BST_CHECKED) {
        StopBatch();
        return;
    }
    if (!g_bConnected) {
        PopUp(IDC_FMTAN_WRITE);
        Warn(kPortNotOpen);
        return;
    }
    if (m_bContinuous) {
        if (CaptureContinuousInputs())
            StartBatch(BatchRun::ContinuousBatch);
        else
            PopUp(IDC_FMTAN_WRITE);
    } else if (m_bFromFile) {
        if (CaptureFromFileInputs())
            StartBatch(BatchRun::FromFileBatch);
        else
            PopUp(IDC_FMTAN_WRITE);
    } else {
        IdentityBytes record;
        if (CaptureRecord(kSingleWriteCodes, record))
            SingleWrite(record);
        else
            PopUp(IDC_FMTAN_WRITE);
    }
}

void CFormatAnimalDlg::StopBatch()
{
    EnableAfterBatch();
    if (m_engine.Run() != BatchRun::None)
        KillTimer(BatchTimerId(m_engine.Run()));
    m_engine.Stop();
    AddLine(kBatchStopped);
}

// The three codes first, then the passwords.
bool CFormatAnimalDlg::CaptureContinuousInputs()
{
    IdentityBytes record;
    if (!CaptureRecord(kContinuousCodes, record))
        return false;
    if (m_bPassword && !CapturePassword(m_editPassword, m_Password, kContinuousPassword))
        return false;
    if (m_bChangePW && !CapturePassword(m_editNewPassword, m_NewPassword, kContinuousPassword))
        return false;
    m_Record = std::move(record);
    return true;
}

// The passwords; the records come from the list, which must not be empty.
bool CFormatAnimalDlg::CaptureFromFileInputs()
{
    if (m_bPassword && !CapturePassword(m_editPassword, m_Password, kFromFilePassword))
        return false;
    if (m_bChangePW && !CapturePassword(m_editNewPassword, m_NewPassword, kFromFileNewPassword))
        return false;
    if (m_IDList.empty()) {
        Warn(kListEmpty);
        return false;
    }
    return true;
}

// National code, country code and user data, each exactly its digits; the record
// carries both flags set.
bool CFormatAnimalDlg::CaptureRecord(const InputMessage (&messages)[3], IdentityBytes& record)
{
    const std::pair<const CHexEdit*, int> codes[] = {
        {&m_editHexNational, kNationalBytes}, {&m_editHexCountry, kCountryBytes}, {&m_editHexUser, kUserBytes}};
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        if (codes[i].first->GetWindowText().size() != 2 * static_cast<std::size_t>(codes[i].second)) {
            Warn(messages[i]);
            return false;
        }
    }
    record = CAnimalIdentityKind::Record(m_editHexNational.GetBytes(), m_editHexCountry.GetBytes(), m_editHexUser.GetBytes());
    return true;
}

bool CFormatAnimalDlg::CapturePassword(const CHexEdit& field, std::array<unsigned char, 4>& password, const InputMessage& message)
{
    if (field.GetWindowText().size() != kPasswordDigits) {
        Warn(message);
        return false;
    }
    const std::vector<unsigned char> bytes = field.GetBytes();
    std::copy_n(bytes.begin(), password.size(), password.begin());
    return true;
}

WriteSettings CFormatAnimalDlg::Settings() const
{
    return {static_cast<ChipType>(m_nChipType), m_bPassword != FALSE, m_Password, m_bChangePW != FALSE, m_NewPassword};
}

void CFormatAnimalDlg::StartBatch(BatchRun run)
{
    EnableControls(kBatchRunControls, false);
    EnableControls(kPasswordControls, false);
    if (run == BatchRun::ContinuousBatch)
        m_engine.StartContinuousBatch(m_Record, Settings(), m_bIncrease != FALSE);
    else
        m_engine.StartFromFileBatch(m_IDList, Settings());
    SetTimer(BatchTimerId(run), BatchTimerInterval(run));
    ShowTip(kWriteText);
    ReportResult(0, kResultSuccess, kWriteText, kBatchRunning);
    RefreshLog();
}

// An EM4305's passwords are taken from the fields as the writing reaches them, and
// the members keep theirs. A bad new password is found only after the record is
// written: the click then ends with neither password change nor read-back.
void CFormatAnimalDlg::SingleWrite(const IdentityBytes& record)
{
    WriteSettings settings;
    settings.chip = static_cast<ChipType>(m_nChipType);
    const bool em4305 = settings.chip == ChipType::Em4305;
    if (em4305 && m_bPassword) {
        if (!CapturePassword(m_editPassword, settings.password, kSingleWritePassword)) {
            PopUp(IDC_FMTAN_WRITE);
            return;
        }
        settings.login = true;
    }
    m_engine.WriteToTag(record, settings);
    if (em4305 && m_bChangePW) {
        std::array<unsigned char, 4> newPassword{};
        if (!CapturePassword(m_editNewPassword, newPassword, kSingleWriteNewPassword)) {
            PopUp(IDC_FMTAN_WRITE);
            return;
        }
        m_engine.ChangeEm4305Password(newPassword);
    }

    const int status = m_engine.VerifyWritten(record);
    ShowTip(kWriteText);
    if (status == 0)
        ReportResult(0, kResultSuccess, kWriteText, kBatchSuccess);
    else
        ReportResult(0, kResultFailure, kWriteText, FormatErrorCodeW(status));
    RefreshLog();
    PopUp(IDC_FMTAN_WRITE);
}

// Timer ticks

void CFormatAnimalDlg::OnTimer(UINT_PTR id)
{
    const BatchRun run = m_engine.Run();
    if (run == BatchRun::None || id != BatchTimerId(run))
        return;
    // A "Continuous" batch's counter line ends with the three code fields as they stand.
    std::string suffix;
    if (run == BatchRun::ContinuousBatch)
        suffix = WideToUtf8(m_editHexNational.GetWindowText() + m_editHexCountry.GetWindowText() + m_editHexUser.GetWindowText());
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

void CFormatAnimalDlg::OnContinuousReadTick(const TickResult& tick)
{
    if (tick.outcome != TickOutcome::Counted)
        return;
    ShowRead(tick.readBuffer->data());
    AddMessageLines(m_listMsg, tick.lines);
}

void CFormatAnimalDlg::OnContinuousBatchTick(const TickResult& tick)
{
    if (tick.outcome != TickOutcome::Counted)
        return;
    AddMessageLines(m_listMsg, tick.lines);
    m_Record = m_engine.CurrentIdentity();
    // Only an increased national code changes the fields, to show the code due next.
    if (m_bIncrease)
        ShowNationalCode(m_Record.data());
}

void CFormatAnimalDlg::OnFromFileTick(const TickResult& tick)
{
    if (tick.outcome != TickOutcome::Counted && tick.outcome != TickOutcome::ListFinished)
        return;
    AddMessageLines(m_listMsg, tick.lines);
    m_progress.SetPos(static_cast<int>(tick.tagCounter));
    if (tick.outcome == TickOutcome::ListFinished)
        FinishList();
}

void CFormatAnimalDlg::FinishList()
{
    KillTimer(BatchTimerId(BatchRun::FromFileBatch));
    EnableAfterBatch();
    PopUp(IDC_FMTAN_WRITE);
    m_bFromFile = FALSE;
    CheckDlgButton(IDC_FMTAN_CHECK_FROMFILE, BST_UNCHECKED);
    AddLine(kListFinished);
}

// Decimal fields

// Converts only what the operator types: the page's own writes into the field
// happen while it does not have the focus. Too large a value warns and is shown
// as the largest one; the typed text stays.
void CFormatAnimalDlg::OnDecimalChanged(UINT id)
{
    const auto field = std::find_if(std::begin(kDecimalFields), std::end(kDecimalFields),
                                    [id](const DecimalField& f) { return f.decimal == static_cast<int>(id); });
    if (::GetFocus() != GetDlgItem(field->decimal))
        return;
    CHexEdit& hex = this->*field->hex;
    const std::wstring text = GetDlgItemText(field->decimal);
    if (text.empty()) {
        hex.SetWindowText(L"");
        return;
    }
    const DecimalIdValue value = DecimalTextToNumber(WideToUtf8(text), field->largest);
    if (value.tooLarge)
        Warn(field->tooLarge);
    const Em4001Id bytes = Em4001IdFromNumber(value.value);
    hex.SetBytes(bytes.data() + bytes.size() - field->bytes, field->bytes);
}

// Fields, list and controls

// The codes of a ReadAnimalID answer; user data only when its flag says it is there.
void CFormatAnimalDlg::ShowRead(const unsigned char* buffer)
{
    ShowNationalCode(buffer + kNationalInBuffer);
    m_editHexCountry.SetBytes(buffer + kCountryInBuffer, kCountryBytes);
    m_editDecCountry.SetBytes(buffer + kCountryInBuffer, kCountryBytes);
    if (buffer[CAnimalIdentityKind::kDataBlockFlag] != 0) {
        m_editHexUser.SetBytes(buffer + CAnimalIdentityKind::kUserDataInBuffer, kUserBytes);
        m_editDecUser.SetBytes(buffer + CAnimalIdentityKind::kUserDataInBuffer, kUserBytes);
    } else {
        m_editHexUser.SetWindowText(L"");
        m_editDecUser.SetWindowText(L"");
    }
}

void CFormatAnimalDlg::ShowNationalCode(const unsigned char* national)
{
    m_editHexNational.SetBytes(national, kNationalBytes);
    m_editDecNational.SetBytes(national, kNationalBytes);
}

void CFormatAnimalDlg::ClearFields()
{
    for (const int field : {IDC_FMTAN_HEXUSER, IDC_FMTAN_HEXNATIONAL, IDC_FMTAN_HEXCOUNTRY, IDC_FMTAN_DECNATIONAL,
                            IDC_FMTAN_DECCOUNTRY, IDC_FMTAN_DECUSER})
        ::SetDlgItemTextW(m_hWnd, field, L"");
}

void CFormatAnimalDlg::AddLine(const std::wstring& line)
{
    AddMessageLine(m_listMsg, line);
}

void CFormatAnimalDlg::EnableControls(std::initializer_list<int> ids, bool enable)
{
    EnableDlgItems(m_hWnd, ids, enable);
}

void CFormatAnimalDlg::EnableAfterBatch()
{
    EnableControls(kBatchRunControls, true);
    if (m_nChipType == static_cast<int>(ChipType::Em4305))
        EnableControls(kPasswordControls, true);
}

void CFormatAnimalDlg::PopUp(int toggle)
{
    CheckDlgButton(toggle, BST_UNCHECKED);
}

void CFormatAnimalDlg::Warn(const InputMessage& message)
{
    AppMessageBox(m_hWnd, message.text, message.caption, MB_OK | MB_ICONWARNING);
}
