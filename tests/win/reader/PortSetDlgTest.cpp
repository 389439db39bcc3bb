#include "reader/Connection.h"
#include "reader/PortSetDlg.h"
#include "res/resource.h"
#include "tests/win/support/ShellFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kRed = 0x0000FF;

const std::vector<int> kAllBoxes = {IDC_PORT_CHECK_T5557, IDC_PORT_CHECK_ATA5567, IDC_PORT_CHECK_ATA5577,
                                    IDC_PORT_CHECK_ISO11784, IDC_PORT_CHECK_EM4469, IDC_PORT_CHECK_EM4205,
                                    IDC_PORT_CHECK_EM4305, IDC_PORT_CHECK_EM4001, IDC_PORT_CHECK_HITAGS32,
                                    IDC_PORT_CHECK_HITAGS256, IDC_PORT_CHECK_HITAGS2048};

class PortSetDlgTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        ASSERT_TRUE(StartUp());
        ASSERT_NE(Script(), nullptr) << "the fake reader is not loaded";
        ASSERT_NE(dynamic_cast<CPortSetDlg*>(Page()), nullptr);
        ClearCalls();
    }

    FakeReaderState& Fake() const { return *Script(); }

    void Connect()
    {
        Click(IDC_PORT_CONNECT);
        ASSERT_TRUE(IsConnected());
        ClearCalls();
    }

    // The library's answer: the 16-byte model buffer (the bytes given, zeros after) and the length byte.
    void SetModel(std::string_view bytes, unsigned char length)
    {
        unsigned char* buffer = Fake().output[kFake_SysGetModel];
        std::memset(buffer, 0, 16);
        std::memcpy(buffer, bytes.data(), std::min<size_t>(bytes.size(), 16));
        Fake().outputLength[kFake_SysGetModel] = 16;
        Fake().lengthByte[kFake_SysGetModel] = length;
    }

    std::vector<int> Ticked() const
    {
        std::vector<int> ticked;
        for (const int box : kAllBoxes) {
            if (Page()->IsDlgButtonChecked(box) == BST_CHECKED)
                ticked.push_back(box);
        }
        return ticked;
    }

    void ExpectRow(int row, const std::wstring& name, const std::wstring& text) const
    {
        EXPECT_EQ(Log().Name(row), name) << "row " << row;
        EXPECT_EQ(Log().Text(row), text) << "row " << row;
    }
};

TEST_F(PortSetDlgTest, InitialPageOffersCom3At19200WithNothingTicked)
{
    EXPECT_EQ(Page()->GetDlgItemText(IDC_PORT_COMBO_PORT), L"COM3");
    EXPECT_EQ(Page()->GetDlgItemText(IDC_PORT_COMBO_BAUD), L"19200");
    EXPECT_EQ(::SendMessageW(Page()->GetDlgItem(IDC_PORT_COMBO_BAUD), CB_GETCOUNT, 0, 0), 7);
    EXPECT_EQ(::SendMessageW(Page()->GetDlgItem(IDC_PORT_COMBO_PORT), CB_GETCOUNT, 0, 0), 8);
    EXPECT_TRUE(Ticked().empty());
    EXPECT_EQ(Tip(), L"");
}

TEST_F(PortSetDlgTest, ConnectSuccessReportsThreeBlueRowsAndSetsTheFlag)
{
    Click(IDC_PORT_CONNECT);

    EXPECT_EQ(CallEntries(), (std::vector<int>{kFake_CloseComPort, kFake_OpenComPort, kFake_SysSetCom, kFake_SysBeep}));
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].ints[0], 3);
    EXPECT_EQ(calls[1].ints[1], 19200);
    EXPECT_EQ(calls[2].ints[0], 0);
    EXPECT_EQ(calls[3].ints[0], 0);

    EXPECT_EQ(Log().PaintedRows(), 3);
    ExpectRow(0, L"OpenComPort", L"success!");
    ExpectRow(1, L"SysSetCom", L"success!");
    ExpectRow(2, L"SysBeep", L"success!");
    EXPECT_EQ(Log().m_crResult, kBlue);
    EXPECT_EQ(Tip(), L"Connect success!");
    EXPECT_EQ(FieldText(ID_TB_PORT_VALUE), L"COM3");
    EXPECT_EQ(FieldText(ID_TB_BAUD_VALUE), L"19200");
    EXPECT_TRUE(IsConnected());
}

TEST_F(PortSetDlgTest, PortAndBaudReachTheLibraryAsIndexAndNumber)
{
    Select(IDC_PORT_COMBO_BAUD, L"115200");
    Select(IDC_PORT_COMBO_PORT, L"COM0");
    Click(IDC_PORT_CONNECT);
    const auto calls = Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1].entry, kFake_OpenComPort);
    EXPECT_EQ(calls[1].ints[0], 0);
    EXPECT_EQ(calls[1].ints[1], 115200);
    EXPECT_EQ(FieldText(ID_TB_PORT_VALUE), L"COM0");
    EXPECT_EQ(FieldText(ID_TB_BAUD_VALUE), L"115200");
}

TEST_F(PortSetDlgTest, OpenFailureReportsOneRedRowAndClearsTheFlag)
{
    MarkConnected(L"COM3");
    Fake().status[kFake_OpenComPort] = 0x105;
    Click(IDC_PORT_CONNECT);

    EXPECT_EQ(CallEntries(), (std::vector<int>{kFake_CloseComPort, kFake_OpenComPort}));
    EXPECT_EQ(Log().PaintedRows(), 1);
    ExpectRow(0, L"OpenComPort", L"Error code:0x05");
    EXPECT_EQ(Log().m_crResult, kRed);
    EXPECT_EQ(Tip(), L"OpenComPort  Fail");
    EXPECT_FALSE(IsConnected());
    EXPECT_EQ(FieldText(ID_TB_PORT_VALUE), L"COM3");
}

TEST_F(PortSetDlgTest, SetUpFailurePaintsTwoRowsBothRed)
{
    MarkConnected(L"COM3");
    Fake().status[kFake_SysSetCom] = 0x3A;
    Click(IDC_PORT_CONNECT);

    EXPECT_EQ(CallEntries(), (std::vector<int>{kFake_CloseComPort, kFake_OpenComPort, kFake_SysSetCom}));
    EXPECT_EQ(Log().PaintedRows(), 2);
    ExpectRow(0, L"OpenComPort", L"success!");
    ExpectRow(1, L"SysSetCom", L"Error code:0x3A");
    EXPECT_EQ(Log().m_crResult, kRed);
    EXPECT_EQ(Tip(), L"SysSetCom  Fail");
    EXPECT_FALSE(IsConnected());
}

TEST_F(PortSetDlgTest, BeepFailureLeavesFlagFieldsAndTipAsTheyWere)
{
    for (const bool before : {false, true}) {
        before ? MarkConnected(L"COM3") : MarkDisconnected();
        Select(IDC_PORT_COMBO_PORT, L"COM5");
        Fake().status[kFake_SysBeep] = 1;
        Click(IDC_PORT_CONNECT);
        EXPECT_EQ(IsConnected(), before);
        EXPECT_EQ(Log().PaintedRows(), 2);
        EXPECT_EQ(Log().m_crResult, kBlue);
        EXPECT_EQ(Tip(), L"");
        EXPECT_EQ(FieldText(ID_TB_PORT_VALUE), L"COM3");
    }
}

TEST_F(PortSetDlgTest, GetWhileDisconnectedOnlyShowsTheTip)
{
    Click(IDC_PORT_GET);
    EXPECT_EQ(Tip(), L"Serial is not open !");
    EXPECT_TRUE(CallEntries().empty());
    EXPECT_EQ(Log().PaintedRows(), 0);
}

TEST_F(PortSetDlgTest, ModelBytesTickTheirFamilyGroups)
{
    const std::vector<int> t55x7 = {IDC_PORT_CHECK_T5557, IDC_PORT_CHECK_ATA5567, IDC_PORT_CHECK_ATA5577,
                                    IDC_PORT_CHECK_ISO11784, IDC_PORT_CHECK_EM4001};
    const std::vector<int> em4x05 = {IDC_PORT_CHECK_ISO11784, IDC_PORT_CHECK_EM4469, IDC_PORT_CHECK_EM4205,
                                     IDC_PORT_CHECK_EM4305, IDC_PORT_CHECK_EM4001};
    const std::vector<int> hitag = {IDC_PORT_CHECK_ISO11784, IDC_PORT_CHECK_EM4001, IDC_PORT_CHECK_HITAGS32,
                                    IDC_PORT_CHECK_HITAGS256, IDC_PORT_CHECK_HITAGS2048};
    const std::vector<int> t55x7AndEm = {IDC_PORT_CHECK_T5557, IDC_PORT_CHECK_ATA5567, IDC_PORT_CHECK_ATA5577,
                                         IDC_PORT_CHECK_ISO11784, IDC_PORT_CHECK_EM4469, IDC_PORT_CHECK_EM4205,
                                         IDC_PORT_CHECK_EM4305, IDC_PORT_CHECK_EM4001};
    struct Case {
        const char* model;
        std::vector<int> ticked;
    };
    const Case cases[] = {
        {"KORVEL-RW-02H", hitag},      {"KORVEL-RW-02T", em4x05}, {"KORVEL-RW-02X", t55x7},
        {"KORVEL-RW-03T", kAllBoxes}, {"KORVEL-RW-03H", t55x7AndEm}, {"KORVEL-RW-04T", {}},
    };
    for (const Case& c : cases) {
        Command(ID_SET_PORT);
        MarkConnected(L"COM3");
        SetModel(c.model, 12);
        Click(IDC_PORT_GET);
        EXPECT_EQ(Ticked(), c.ticked) << c.model;
        EXPECT_EQ(Page()->GetDlgItemText(IDC_PORT_MODEL), std::wstring(c.model, c.model + 13)) << c.model;
    }
}

TEST_F(PortSetDlgTest, GetReportsModelAndVersionAndKeepsEarlierTicks)
{
    Connect();
    SetModel("KORVEL-RW-02H", 12);
    Fake().status[kFake_GetCOMDLLVersion] = 1;
    Click(IDC_PORT_GET);
    EXPECT_EQ(CallEntries(), (std::vector<int>{kFake_SysGetModel, kFake_GetCOMDLLVersion}));
    EXPECT_EQ(Calls()[0].ints[0], 0);
    EXPECT_EQ(Page()->GetDlgItemText(IDC_PORT_DLLVER), L"1.00");
    ExpectRow(0, L"SysGetModel", L"success!");
    ExpectRow(1, L"GetCOMDLLVersion", L"success!");
    EXPECT_EQ(Log().m_crResult, kBlue);
    EXPECT_EQ(Log().PaintedRows(), 2);

    // Another reader: its boxes are added to the first one's.
    SetModel("KORVEL-RW-02T", 12);
    Click(IDC_PORT_GET);
    EXPECT_EQ(Page()->IsDlgButtonChecked(IDC_PORT_CHECK_HITAGS32), BST_CHECKED);
    EXPECT_EQ(Page()->IsDlgButtonChecked(IDC_PORT_CHECK_EM4305), BST_CHECKED);
    EXPECT_EQ(Page()->IsDlgButtonChecked(IDC_PORT_CHECK_T5557), BST_UNCHECKED);
}

TEST_F(PortSetDlgTest, ModelLengthBeyondTheBufferIsCutAtSixteenBytes)
{
    Connect();
    SetModel("0123456789ABCDEF", 200);
    Fake().status[kFake_GetCOMDLLVersion] = 3;
    Click(IDC_PORT_GET);
    EXPECT_EQ(Page()->GetDlgItemText(IDC_PORT_MODEL), L"0123456789ABCDEF");

    // L counts from 0: L = 3 shows four bytes; zero bytes add nothing.
    SetModel(std::string_view("AB\0D", 4), 3);
    Click(IDC_PORT_GET);
    EXPECT_EQ(Page()->GetDlgItemText(IDC_PORT_MODEL), L"ABD");
}

TEST_F(PortSetDlgTest, GetFailuresReportFailAndEmptyTheVersion)
{
    Connect();
    Fake().status[kFake_GetCOMDLLVersion] = 2;
    Click(IDC_PORT_GET);
    ASSERT_EQ(Page()->GetDlgItemText(IDC_PORT_DLLVER), L"2.00");

    Fake().status[kFake_SysGetModel] = 0x10;
    Fake().status[kFake_GetCOMDLLVersion] = 0;
    Click(IDC_PORT_GET);
    ExpectRow(0, L"SysGetModel", L"Fail!");
    ExpectRow(1, L"GetCOMDLLVersion", L"Fail!");
    EXPECT_EQ(Log().m_crResult, kRed);
    EXPECT_EQ(Page()->GetDlgItemText(IDC_PORT_DLLVER), L"");
    EXPECT_EQ(Tip(), L"Connect success!");
}

TEST_F(PortSetDlgTest, AntennaButtonsSwitchTheAntenna)
{
    Click(IDC_PORT_ANTENNA_ON);
    EXPECT_EQ(Tip(), L"Serial is not open !");
    EXPECT_TRUE(CallEntries().empty());

    Connect();
    Click(IDC_PORT_ANTENNA_ON);
    Click(IDC_PORT_ANTENNA_OFF);
    EXPECT_EQ(CallEntries(), (std::vector<int>{kFake_SysAntennaSta, kFake_SysBeep, kFake_SysAntennaSta, kFake_SysBeep}));
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].ints[1], 1);
    EXPECT_EQ(calls[2].ints[1], 0);
    EXPECT_EQ(Tip(), L"SysAntennaSta success!");

    Fake().status[kFake_SysAntennaSta] = 0x22;
    Click(IDC_PORT_ANTENNA_OFF);
    EXPECT_EQ(Tip(), L"SysAntennaSta Fail!");
    ExpectRow(0, L"SysAntennaSta", L"Error code:0x22");
    EXPECT_EQ(Log().m_crResult, kRed);
}

TEST_F(PortSetDlgTest, DisconnectClosesThePortOnlyWhenConnected)
{
    boxes.Answer(IDOK);
    Command(ID_SET_DISCONNECT);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"Serial is not open!");
    EXPECT_EQ(boxes.Boxes()[0].caption, L"Vantreo300 Ferrolyn DEMO V1.01");
    EXPECT_TRUE(CallEntries().empty());

    Connect();
    Command(ID_SET_DISCONNECT);
    EXPECT_EQ(CallEntries(), std::vector<int>{kFake_CloseComPort});
    EXPECT_FALSE(IsConnected());
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(FieldText(ID_TB_PORT_VALUE), L"COM3");

    // Any operation now is refused.
    Click(IDC_PORT_GET);
    EXPECT_EQ(Tip(), L"Serial is not open !");
}

TEST_F(PortSetDlgTest, SwitchingPagesNeverUnloadsTheLibraryNorChangesTheConnection)
{
    Connect();
    const HMODULE library = ::GetModuleHandleW(L"KorvelRD.Dll");
    for (int i = 0; i < 25; ++i)
        Command(ID_SET_PORT);
    EXPECT_EQ(::GetModuleHandleW(L"KorvelRD.Dll"), library);
    EXPECT_TRUE(IsConnected());
    EXPECT_TRUE(CallEntries().empty());
    EXPECT_EQ(FieldText(ID_TB_ACTION_VALUE), L"Set Serial");
    // A fresh page: initial selections, whatever the connection.
    EXPECT_EQ(Page()->GetDlgItemText(IDC_PORT_COMBO_PORT), L"COM3");
    Click(IDC_PORT_GET);
    EXPECT_EQ(CallEntries(), (std::vector<int>{kFake_SysGetModel, kFake_GetCOMDLLVersion}));
}

} // namespace
