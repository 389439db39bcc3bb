#pragma once
#include "batch/BatchEngine.h"
#include "batch/Em4001IdentityKind.h"
#include "common/CDecEdit.h"
#include "common/CDisplayEdit.h"
#include "common/CHexEdit.h"
#include "framework/ComboBox.h"
#include "framework/Dialog.h"
#include "framework/ListBox.h"
#include "framework/ProgressCtrl.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

// The EM4001-ID batch writer: writes 40-bit EM4001 identifiers into EM4305,
// HITAG S or T55x7 chips, one tag or a series (one ID kept or increased, or IDs
// from a list file), verifying each by reading it back; also reads EM4001 IDs once
// or continuously. The runs are timer-driven ticks of the batch engine.
class CFormatEMDlg : public CDialog {
public:
    explicit CFormatEMDlg(HWND parent = nullptr);

    // Options, as the controls showed them when last read.
    int m_nChipType = 0;
    BOOL m_bPassword = FALSE;
    BOOL m_bChangePW = FALSE;
    BOOL m_bContinuous = FALSE;
    BOOL m_bIncrease = FALSE;
    BOOL m_bFromFile = FALSE;

    std::array<unsigned char, 4> m_Password{};
    std::array<unsigned char, 4> m_NewPassword{};
    // The ID due for the next tag of a "Continuous" batch.
    IdentityBytes m_ID;
    std::vector<std::string> m_IDList;
    long long m_nTotal = 0;

    CComboBox m_comboChipType;
    CHexEdit m_editPassword;
    CHexEdit m_editNewPassword;
    CHexEdit m_editHexID;
    CDecEdit m_editDecID;
    CDisplayEdit m_editDec3;
    CDisplayEdit m_editDec4;
    CProgressCtrl m_progress;
    CListBox m_listMsg;

    const CBatchEngine& Engine() const { return m_engine; }

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(UINT id, UINT code) override;
    void OnTimer(UINT_PTR id) override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    void OnChipTypeChanged();
    void OnPassword();
    void OnChangePassword();
    void OnContinuous();
    void OnIncrease();
    void OnFromFile();
    void OnReadToggle();
    void OnWriteToggle();
    void OnDecimalIdChanged();

    void LoadIdList();
    void StartContinuousRead();
    void SingleRead();
    void StopBatch();
    void FinishList();
    bool CaptureInputs(IdentityBytes& id);
    bool CapturePassword(const CHexEdit& field, std::array<unsigned char, 4>& password);
    void StartBatch(BatchRun run);
    void SingleWrite(const IdentityBytes& id);
    WriteSettings Settings() const;

    void OnContinuousReadTick(const TickResult& tick);
    void OnContinuousBatchTick(const TickResult& tick);
    void OnFromFileTick(const TickResult& tick);

    // Dialog data exchange of the six options.
    void ReadControls();
    void ShowMembers();

    void ShowId(const unsigned char* id);
    void ClearIdFields();
    void AddLine(const std::wstring& line);
    void EnableControls(std::initializer_list<int> ids, bool enable);
    void EnableAfterBatch();
    void PopUp(int toggle);
    void Warn(const wchar_t* text, const wchar_t* caption);

    CEm4001IdentityKind m_kind;
    CBatchEngine m_engine;
};
