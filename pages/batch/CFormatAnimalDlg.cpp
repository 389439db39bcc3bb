#include "pages/batch/CFormatAnimalDlg.h"

#include "batch/AnimalIdentityKind.h"
#include "pages/batch/BatchPageControls.h"
#include "batch/IdArithmetic.h"
#include "common/Utf8Text.h"
#include "common/EditFieldBytes.h"
#include "res/resource.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace {

using Warning = CBatchWriterDlg::Warning;

constexpr int kNationalBytes = static_cast<int>(CAnimalIdentityKind::kNationalBytes);
constexpr int kCountryBytes = static_cast<int>(CAnimalIdentityKind::kCountryBytes);
constexpr int kUserBytes = static_cast<int>(CAnimalIdentityKind::kUserBytes);
// Buffer positions of the codes in a ReadAnimalID answer.
constexpr std::size_t kNationalInBuffer = 1;
constexpr std::size_t kCountryInBuffer = 6;

// Each way of writing checks its fields in its own order and words its messages its
// own way: national code, country code, user data; then the passwords.
constexpr Warning kContinuousCodes[] = {
    {L"请输入10位16进制国内代码/Please input 10 National code in Hex!", L"国内代码错误/National Code Error"},
    {L"请输入4位16进制国家代码/Please input 4 country Code in Hex!", L"国家代码错误/Country Code Error"},
    {L"请输入6位16进制尾部代码/Please input 6 user data in Hex!", L"尾部代码错误/User Data Error"},
};
constexpr Warning kContinuousPassword{L"请输入8位16进制密码/Please input 8 password in Hex!", L"密码错误/Password Error"};
constexpr Warning kSingleWriteCodes[] = {
    {L"请输入10位16进制国内代码/please input 10 national ID in hex!", L"国内代码错误/Error national Code"},
    {L"请输入4位16进制国家代码/please input 4 country ID in hex!", L"国家代码错误/Error country Code"},
    {L"请输入6位16进制尾部代码/please input 6 user data in hex!", L"尾部代码错误/Error user data"},
};
constexpr Warning kSingleWritePassword{L"请输入8位16进制密码/Please input 8 password in hex!", L"密码错误/Error password"};
constexpr Warning kSingleWriteNewPassword{L"请输入8位16进制密码/please input 8 password in hex!", L"密码错误/Error password"};

constexpr CBatchWriterDlg::PageValues kPageValues{
    IDC_FMTAN_PROGRESS,
    L"读动物标签/Read tag",
    L"写动物标签/Format to ISO11784/85 mode",
    L"停止连续读标签/Stop Writting.",
    L"停止写标签/Stop Writting.",
    L"标签写完了/Finish Writting！",
    " data",
    L"不能打开文件/The file can't open!",
    {L"请输入8位16进制密码/please input 8 password in Hex!", L"密码错误/Error Password"},
    {L"请输入8位16进制密码/Please input 8 password in hex!", L"密码错误/Error Password"},
    false,
};

// A decimal field, the hexadecimal field it fills, and its largest value.
struct DecimalField {
    int decimal;
    int hex;
    int bytes;
    std::uint64_t largest;
    Warning tooLarge;
};
constexpr DecimalField kDecimalFields[] = {
    {IDC_FMTAN_DECNATIONAL, IDC_FMTAN_HEXNATIONAL, kNationalBytes, CAnimalIdentityKind::kNationalCodeMax,
     {L"国内代码不能大于274877906943/National Code can't greater than 274877906943!", kBatchErrorCaption}},
    {IDC_FMTAN_DECCOUNTRY, IDC_FMTAN_HEXCOUNTRY, kCountryBytes, CAnimalIdentityKind::kCountryCodeMax,
     {L"国家代码不能大于1023/Country Code can't greater than 1023!", kBatchErrorCaption}},
    {IDC_FMTAN_DECUSER, IDC_FMTAN_HEXUSER, kUserBytes, CAnimalIdentityKind::kUserDataMax,
     {L"尾数不能大于16777215/User data can't greater than 16777215!", kBatchErrorCaption}},
};
constexpr int kDecimalNationalChars = 12;
constexpr int kDecimalCountryChars = 4;
constexpr int kDecimalUserChars = 8;

} // namespace

CFormatAnimalDlg::CFormatAnimalDlg(HWND parent)
    : CBatchWriterDlg(IDD_FORMAT_ANIMAL, parent, std::make_unique<CAnimalIdentityKind>(), kPageValues)
{
}

BOOL CFormatAnimalDlg::OnInitDialog()
{
    CBatchWriterDlg::OnInitDialog();
    m_editHexNational.SubclassDlgItem(IDC_FMTAN_HEXNATIONAL, m_hWnd);
    m_editHexCountry.SubclassDlgItem(IDC_FMTAN_HEXCOUNTRY, m_hWnd);
    m_editHexUser.SubclassDlgItem(IDC_FMTAN_HEXUSER, m_hWnd);
    m_editDecNational.SubclassDlgItem(IDC_FMTAN_DECNATIONAL, m_hWnd);
    m_editDecCountry.SubclassDlgItem(IDC_FMTAN_DECCOUNTRY, m_hWnd);
    m_editDecUser.SubclassDlgItem(IDC_FMTAN_DECUSER, m_hWnd);

    m_editHexNational.SetByteLimit(kNationalBytes);
    m_editHexUser.SetByteLimit(kUserBytes);
    m_editHexCountry.SetByteLimit(kCountryBytes);
    m_editDecCountry.SetLimitText(kDecimalCountryChars);
    m_editDecUser.SetLimitText(kDecimalUserChars);
    m_editDecNational.SetLimitText(kDecimalNationalChars);
    // The operator starts with the national code; the focus given here must stay.
    ::SetFocus(m_editHexNational.m_hWnd);
    return FALSE;
}

bool CFormatAnimalDlg::OnCommand(UINT id, UINT code)
{
    if ((id == IDC_FMTAN_DECNATIONAL || id == IDC_FMTAN_DECCOUNTRY || id == IDC_FMTAN_DECUSER) && code == EN_CHANGE) {
        OnDecimalChanged(id);
        return true;
    }
    return CBatchWriterDlg::OnCommand(id, code);
}

// Writing

// The three codes first, then the passwords.
std::optional<IdentityBytes> CFormatAnimalDlg::CaptureContinuousInputs()
{
    IdentityBytes record;
    if (!CaptureRecord(kContinuousCodes, record) || !CapturePasswords(kContinuousPassword, kContinuousPassword))
        return std::nullopt;
    return record;
}

// An EM4305's passwords are taken from the fields as the writing reaches them, and
// the members keep theirs. A bad new password is found only after the record is
// written: the click then ends with neither password change nor read-back.
std::optional<CBatchWriterDlg::SingleWriteResult> CFormatAnimalDlg::WriteSingleTag()
{
    IdentityBytes record;
    if (!CaptureRecord(kSingleWriteCodes, record))
        return std::nullopt;
    WriteSettings settings;
    const SeriesOptions& options = m_series.Options();
    settings.chip = options.chip;
    const bool em4305 = settings.chip == ChipType::Em4305;
    if (em4305 && options.password) {
        if (!CapturePassword(m_editPassword, settings.password, kSingleWritePassword))
            return std::nullopt;
        settings.login = true;
    }
    if (!ReserveSingleWrite(record))
        return std::nullopt;
    m_series.Engine().WriteToTag(record, settings);
    if (em4305 && options.changePassword) {
        std::array<unsigned char, 4> newPassword{};
        if (!CapturePassword(m_editNewPassword, newPassword, kSingleWriteNewPassword))
            return std::nullopt;
        m_series.Engine().ChangeEm4305Password(newPassword);
    }
    const int status = m_series.Engine().VerifyWritten(record);
    return SingleWriteResult{status, record};
}

// National code, country code and user data, each exactly its digits; the record
// carries both flags set.
bool CFormatAnimalDlg::CaptureRecord(const Warning (&messages)[3], IdentityBytes& record)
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

// Decimal fields

// Converts only what the operator types: never the page's own fills (a tag read
// may carry a code above the field's largest value), and only while the field has
// the focus. Too large a value warns and is shown as the largest one; the typed
// text stays.
void CFormatAnimalDlg::OnDecimalChanged(UINT id)
{
    const auto field = std::find_if(std::begin(kDecimalFields), std::end(kDecimalFields),
                                    [id](const DecimalField& f) { return f.decimal == static_cast<int>(id); });
    if (FillingFields() || ::GetFocus() != GetDlgItem(field->decimal))
        return;
    const HWND hex = GetDlgItem(field->hex);
    const std::wstring text = GetDlgItemText(field->decimal);
    if (text.empty()) {
        ::SetWindowTextW(hex, L"");
        return;
    }
    const DecimalIdValue value = DecimalTextToNumber(WideToUtf8(text), field->largest);
    if (value.tooLarge)
        Warn(field->tooLarge);
    const Em4001Id bytes = Em4001IdFromNumber(value.value);
    SetBytes(hex, bytes.data() + bytes.size() - field->bytes, field->bytes);
}

// Fields

// The codes of a ReadAnimalID answer; user data only when its flag says it is there.
void CFormatAnimalDlg::ShowTagRead(const unsigned char* buffer)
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

// Only an increased national code changes the fields, to show the code due next.
void CFormatAnimalDlg::ShowNextIdentity(const IdentityBytes& identity)
{
    if (m_series.Options().increase)
        ShowNationalCode(identity.data());
}

void CFormatAnimalDlg::ClearIdentityFields()
{
    for (const int field : {IDC_FMTAN_HEXUSER, IDC_FMTAN_HEXNATIONAL, IDC_FMTAN_HEXCOUNTRY, IDC_FMTAN_DECNATIONAL,
                            IDC_FMTAN_DECCOUNTRY, IDC_FMTAN_DECUSER})
        ::SetDlgItemTextW(m_hWnd, field, L"");
}
