#include "pages/batch/CFormatEMDlg.h"

#include "pages/batch/BatchPageControls.h"
#include "batch/Em4001IdentityKind.h"
#include "batch/IdArithmetic.h"
#include "common/Utf8Text.h"
#include "res/resource.h"

#include <memory>

namespace {

constexpr int kIdBytes = static_cast<int>(CEm4001IdentityKind::kIdSize);
constexpr std::size_t kIdDigits = 2 * kIdBytes;
constexpr int kDecimalIdChars = 13;

constexpr CBatchWriterDlg::Warning kPasswordInput{L"请输入8位16进制密码/Please input 8 password in hex!",
                                                  L"密码错误/Error password"};
constexpr CBatchWriterDlg::Warning kIdInput{L"请输入10位16进制ID号/Please input 10 ID in hex!", L"ID号错误/Error ID"};
constexpr CBatchWriterDlg::Warning kIdTooLarge{L"卡号不能大于1099511627775/ID can't be greater than 1099511627775!",
                                               kBatchErrorCaption};

constexpr CBatchWriterDlg::PageValues kPageValues{
    IDC_FMTEM_PROGRESS,
    L"读ID卡/Read ID card",
    L"写ID卡/Format to ID mode",
    L"停止连续读标签。/Stop reading.",
    L"停止写标签。/Stop writting",
    L"标签写完了/Finish Writting!",
    " data.",
    L"不能打开文件/This file can't open!",
    kPasswordInput,
    kPasswordInput,
    true,
};

} // namespace

CFormatEMDlg::CFormatEMDlg(HWND parent)
    : CBatchWriterDlg(IDD_FORMAT_EM, parent, std::make_unique<CEm4001IdentityKind>(), kPageValues)
{
}

BOOL CFormatEMDlg::OnInitDialog()
{
    CBatchWriterDlg::OnInitDialog();
    m_editHexID.SubclassDlgItem(IDC_FMTEM_HEXID, m_hWnd);
    m_editDecID.SubclassDlgItem(IDC_FMTEM_DECID, m_hWnd);
    m_editDec3.SubclassDlgItem(IDC_FMTEM_DEC3, m_hWnd);
    m_editDec4.SubclassDlgItem(IDC_FMTEM_DEC4, m_hWnd);
    m_editHexID.SetByteLimit(kIdBytes);
    m_editDecID.SetLimitText(kDecimalIdChars);
    return TRUE;
}

bool CFormatEMDlg::OnCommand(UINT id, UINT code)
{
    if (id == IDC_FMTEM_DECID && code == EN_CHANGE) {
        OnDecimalIdChanged();
        return true;
    }
    return CBatchWriterDlg::OnCommand(id, code);
}

// Writing: the passwords first, then the ID.

std::optional<IdentityBytes> CFormatEMDlg::CaptureContinuousInputs()
{
    IdentityBytes id;
    if (!CapturePasswords(kPasswordInput, kPasswordInput) || !CaptureId(id))
        return std::nullopt;
    return id;
}

std::optional<CBatchWriterDlg::SingleWriteResult> CFormatEMDlg::WriteSingleTag()
{
    IdentityBytes id;
    if (!CapturePasswords(kPasswordInput, kPasswordInput) || !CaptureId(id) || !ReserveSingleWrite(id))
        return std::nullopt;
    const int status = m_series.Engine().WriteOnce(id, m_series.Settings());
    return SingleWriteResult{status, id};
}

bool CFormatEMDlg::CaptureId(IdentityBytes& id)
{
    if (m_editHexID.GetWindowText().size() != kIdDigits) {
        Warn(kIdInput);
        return false;
    }
    id = m_editHexID.GetBytes();
    return true;
}

// Decimal ID

// Converts only what the operator types: never the page's own fills, and only while
// the field has the focus.
void CFormatEMDlg::OnDecimalIdChanged()
{
    if (FillingFields() || ::GetFocus() != m_editDecID.m_hWnd)
        return;
    const std::wstring text = m_editDecID.GetWindowText();
    if (text.empty()) {
        m_editHexID.SetWindowText(L"");
        return;
    }
    const DecimalIdValue id = DecimalTextToNumber(WideToUtf8(text), kEm4001IdMax);
    if (id.tooLarge)
        Warn(kIdTooLarge);
    const Em4001Id bytes = Em4001IdFromNumber(id.value);
    m_editHexID.SetBytes(bytes.data(), kIdBytes);
}

// Fields

// A ReadEM4001 answer carries the ID after its first byte.
void CFormatEMDlg::ShowTagRead(const unsigned char* buffer)
{
    ShowId(buffer + 1);
}

// The fields always show the ID due next.
void CFormatEMDlg::ShowNextIdentity(const IdentityBytes& identity)
{
    ShowId(identity.data());
}

// 1112 and 1016 show the whole ID, 1150 its last four bytes and 1149 its last three.
void CFormatEMDlg::ShowId(const unsigned char* id)
{
    m_editHexID.SetBytes(id, kIdBytes);
    m_editDecID.SetBytes(id, kIdBytes);
    m_editDec4.SetBytes(id + 1, kIdBytes - 1);
    m_editDec3.SetBytes(id + 2, kIdBytes - 2);
}

void CFormatEMDlg::ClearIdentityFields()
{
    m_editDec3.SetWindowText(L"");
    m_editDec4.SetWindowText(L"");
    m_editHexID.SetWindowText(L"");
    m_editDecID.SetWindowText(L"");
}
