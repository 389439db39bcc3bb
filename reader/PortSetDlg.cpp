#include "reader/PortSetDlg.h"

#include "common/Conversions.h"
#include "common/Feedback.h"
#include "reader/CallReport.h"
#include "reader/Connection.h"
#include "reader/ReaderBufferSlack.h"
#include "reader/ReaderGate.h"
#include "res/resource.h"

#include <algorithm>
#include <cwchar>
#include <string>

namespace {

constexpr int kModelBufferSize = 16;
constexpr int kDefaultBaudIndex = 2;
constexpr int kDefaultPortIndex = 3;

constexpr const wchar_t* kPorts[] = {L"COM0", L"COM1", L"COM2", L"COM3", L"COM4", L"COM5", L"COM6", L"COM7"};
constexpr const wchar_t* kBauds[] = {L"9600", L"14400", L"19200", L"28800", L"38400", L"57600", L"115200"};
constexpr const wchar_t* kEncoderRates[] = {L"0", L"1", L"2", L"3"};

// The tag families ticked together when the model names them.
constexpr int kT55x7Group[] = {IDC_PORT_CHECK_T5557, IDC_PORT_CHECK_ATA5567, IDC_PORT_CHECK_ATA5577, IDC_PORT_CHECK_ISO11784,
                               IDC_PORT_CHECK_EM4001};
constexpr int kEM4x05Group[] = {IDC_PORT_CHECK_EM4469, IDC_PORT_CHECK_EM4305, IDC_PORT_CHECK_EM4205, IDC_PORT_CHECK_ISO11784,
                                IDC_PORT_CHECK_EM4001};
constexpr int kHitagSGroup[] = {IDC_PORT_CHECK_HITAGS32, IDC_PORT_CHECK_HITAGS256, IDC_PORT_CHECK_HITAGS2048,
                                IDC_PORT_CHECK_ISO11784, IDC_PORT_CHECK_EM4001};

const std::wstring kSuccess = L"success!";
const std::wstring kFail = L"Fail!";

// One step of Connect in its row of the log; a failed step also ends the connection
// and says so in the tip. True when the step succeeded.
bool ConnectStep(int status, int row, const wchar_t* name, const wchar_t* failureTip)
{
    if (status == 0) {
        ReportResult(row, kResultSuccess, name, kSuccess);
        return true;
    }
    ShowTip(failureTip);
    ReportResult(row, kResultFailure, name, FormatErrorCodeW(status));
    MarkDisconnected();
    return false;
}

} // namespace

CPortSetDlg::CPortSetDlg(HWND parent) : CPage(IDD_PORTSET, parent) {}

BOOL CPortSetDlg::OnInitDialog()
{
    m_editModel.SubclassDlgItem(IDC_PORT_MODEL, m_hWnd);
    m_editDllVer.SubclassDlgItem(IDC_PORT_DLLVER, m_hWnd);
    m_comboPort.Attach(GetDlgItem(IDC_PORT_COMBO_PORT));
    m_comboBaud.Attach(GetDlgItem(IDC_PORT_COMBO_BAUD));
    for (const wchar_t* port : kPorts)
        m_comboPort.AddString(port);
    for (const wchar_t* baud : kBauds)
        m_comboBaud.AddString(baud);
    CComboBox encoderList(GetDlgItem(IDC_PORT_ENCODER_LIST));
    for (const wchar_t* rate : kEncoderRates)
        encoderList.AddString(rate);

    RefreshLog();
    ShowTip(L"");
    m_comboBaud.SetCurSel(kDefaultBaudIndex);
    m_comboPort.SetCurSel(kDefaultPortIndex);
    CenterWindow();
    return TRUE;
}

bool CPortSetDlg::OnButtonClicked(UINT id)
{
    switch (id) {
    case IDC_PORT_CONNECT:
        OnConnect();
        return true;
    case IDC_PORT_GET:
        OnGet();
        return true;
    case IDC_PORT_ANTENNA_ON:
        OnAntenna(1);
        return true;
    case IDC_PORT_ANTENNA_OFF:
        OnAntenna(0);
        return true;
    case IDC_PORT_BEEP:
        return true;
    default:
        return false;
    }
}

void CPortSetDlg::OnConnect()
{
    const std::wstring baud = m_comboBaud.GetWindowText();
    const int port = m_comboPort.GetCurSel();
    Reader().CloseComPort();
    const bool setUp =
        ConnectStep(Reader().OpenComPort(port, static_cast<int>(std::wcstol(baud.c_str(), nullptr, 10))), 0,
                    L"OpenComPort", L"OpenComPort  Fail") &&
        ConnectStep(Reader().SysSetCom(0), 1, L"SysSetCom", L"SysSetCom  Fail");
    if (setUp && Reader().SysBeep(0) == 0) {
        const std::wstring portName = L"COM" + std::to_wstring(port);
        ShowPort(portName);
        ShowBaud(baud);
        ShowTip(L"Connect success!");
        ReportResult(2, kResultSuccess, L"SysBeep", kSuccess);
        MarkConnected(portName);
    }
    RefreshLog();
}

void CPortSetDlg::OnGet()
{
    if (RefusedWhileDisconnected())
        return;
    unsigned char model[kModelBufferSize + kReaderBufferSlack] = {};
    unsigned char length = 0;
    if (Reader().SysGetModel(0, model, &length) != 0) {
        ReportResult(0, kResultFailure, L"SysGetModel", kFail);
    } else {
        // The model text is bytes 0 to L, cut at the end of the buffer.
        const int count = std::min(length + 1, kModelBufferSize);
        std::wstring text;
        for (int i = 0; i < count; ++i) {
            if (model[i] != 0)
                text += static_cast<wchar_t>(model[i]);
        }
        TickSupportedFamilies(model);
        m_editModel.SetWindowText(text);
        ReportResult(0, kResultSuccess, L"SysGetModel", kSuccess);
    }
    const int version = Reader().GetCOMDLLVersion();
    if (version != 0) {
        ReportResult(1, kResultSuccess, L"GetCOMDLLVersion", kSuccess);
        m_editDllVer.SetWindowText(std::to_wstring(version) + L".00");
    } else {
        ReportResult(1, kResultFailure, L"GetCOMDLLVersion", kFail);
        m_editDllVer.SetWindowText(L"");
    }
    RefreshLog();
}

void CPortSetDlg::TickSupportedFamilies(const unsigned char* model)
{
    const unsigned char generation = model[11];
    const unsigned char family = model[12];
    if (generation == '2') {
        if (family == 'T')
            Tick(kEM4x05Group);
        else if (family == 'H')
            Tick(kHitagSGroup);
        else
            Tick(kT55x7Group);
    } else if (generation == '3') {
        Tick(kT55x7Group);
        Tick(kEM4x05Group);
        if (family == 'T')
            Tick(kHitagSGroup);
    }
}

void CPortSetDlg::Tick(std::span<const int> boxes)
{
    for (const int box : boxes)
        CheckDlgButton(box, BST_CHECKED);
}

void CPortSetDlg::OnAntenna(int on)
{
    if (RefusedWhileDisconnected())
        return;
    const int status = Reader().SysAntennaSta(0, on);
    ReportCall(status, {L"SysAntennaSta", L"SysAntennaSta success!", kSuccess, L"SysAntennaSta Fail!"});
}
