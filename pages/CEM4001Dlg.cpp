/*
 * Reads an EM4001 tag when the read button is clicked and shows two parts of the answer in
 * hexadecimal fields. One status decides both what the fields show and what is reported.
 */
#include "pages/CEM4001Dlg.h"

#include "common/Conversions.h"
#include "common/Feedback.h"
#include "reader/CallReport.h"
#include "reader/Connection.h"
#include "reader/ReaderBufferSlack.h"
#include "reader/ReaderGate.h"
#include "res/resource.h"

namespace {

// ReadEM4001 fills 8 bytes: byte 1 is the customer code, bytes 2-5 the data item.
constexpr int kReadBufferSize = 8;
// For an answer of 01 12 34 56 78 9A, the customer field gets 12 and the data field 34 56 78 9A;
// byte 0 is not shown.
constexpr int kCustomerCodeOffset = 1;
constexpr int kCustomerCodeBytes = 1;
constexpr int kDataItemOffset = 2;
constexpr int kDataItemBytes = 4;

} // namespace

CEM4001Dlg::CEM4001Dlg(HWND parent) : CPage(IDD_EM4001, parent) {}

BOOL CEM4001Dlg::OnInitDialog()
{
    m_editCustomerCode.SubclassDlgItem(IDC_EM4001_CUSTOMER, m_hWnd);
    m_editDataItem.SubclassDlgItem(IDC_EM4001_DATA, m_hWnd);
    m_editCustomerCode.SetByteLimit(kCustomerCodeBytes);
    m_editDataItem.SetByteLimit(kDataItemBytes);
    return TRUE;
}

bool CEM4001Dlg::OnButtonClicked(UINT id)
{
    if (id != IDC_EM4001_READ)
        return false;
    OnRead();
    return true;
}

void CEM4001Dlg::OnRead()
{
    if (RefusedWhileDisconnected())
        return;
    unsigned char buffer[kReadBufferSize + kReaderBufferSlack] = {};
    const int status = Reader().ReadEM4001(0, buffer);
    if (status == 0) {
        m_editCustomerCode.SetBytes(buffer + kCustomerCodeOffset, kCustomerCodeBytes);
        m_editDataItem.SetBytes(buffer + kDataItemOffset, kDataItemBytes);
    } else {
        // Emptied so that the previous tag's values are not taken for this read's result.
        m_editCustomerCode.SetWindowText(L"");
        m_editDataItem.SetWindowText(L"");
    }
    ReportCall(status, {L"ReadEM4001", L"ReadEM4001 Success", L"Success", L"ReadEM4001 Fail"});
}
