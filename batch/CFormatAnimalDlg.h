#pragma once
#include "batch/AnimalIdentityKind.h"
#include "batch/BatchEngine.h"
#include "common/CDecEdit.h"
#include "common/CHexEdit.h"
#include "framework/ComboBox.h"
#include "framework/Dialog.h"
#include "framework/ListBox.h"
#include "framework/ProgressCtrl.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

// The animal-ID batch writer: writes ISO 11784/85 animal identifications (national
// code, country code, user data) into EM4305, HITAG S or T55x7 chips, one tag or a
// series (one record, its national code kept or increased, or records from a list
// file), verifying each by reading it back; also reads animal tags once or
// continuously. The runs are timer-driven ticks of the batch engine.
class CFormatAnimalDlg : public CDialog {
public:
    explicit CFormatAnimalDlg(HWND parent = nullptr);

    // Options, as the controls showed them when last read.
    int m_nChipType = 0;
    BOOL m_bPassword = FALSE;
    BOOL m_bChangePW = FALSE;
    BOOL m_bContinuous = FALSE;
    BOOL m_bIncrease = FALSE;
    BOOL m_bFromFile = FALSE;

    std::array<unsigned char, 4> m_Password{};
    std::array<unsigned char, 4> m_NewPassword{};
    // The record due for the next tag of a "Continuous" batch.
    IdentityBytes m_Record;
    std::vector<std::string> m_IDList;
    long long m_nTotal = 0;

    CComboBox m_comboChipType;
    CHexEdit m_editPassword;
    CHexEdit m_editNewPassword;
    CHexEdit m_editHexNational;
    CHexEdit m_editHexCountry;
    CHexEdit m_editHexUser;
    CDecEdit m_editDecNational;
    CDecEdit m_editDecCountry;
    CDecEdit m_editDecUser;
    CProgressCtrl m_progress;
    CListBox m_listMsg;

    const CBatchEngine& Engine() const { return m_engine; }

    // A warning the page shows about the operator's input.
    struct InputMessage {
        const wchar_t* text;
        const wchar_t* caption;
    };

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
    void OnDecimalChanged(UINT id);

    void LoadIdList();
    void StartContinuousRead();
    void SingleRead();
    void StopBatch();
    void FinishList();
    bool CaptureContinuousInputs();
    bool CaptureFromFileInputs();
    bool CaptureRecord(const InputMessage (&messages)[3], IdentityBytes& record);
    bool CapturePassword(const CHexEdit& field, std::array<unsigned char, 4>& password, const InputMessage& message);
    void StartBatch(BatchRun run);
    void SingleWrite(const IdentityBytes& record);
    WriteSettings Settings() const;

    void OnContinuousReadTick(const TickResult& tick);
    void OnContinuousBatchTick(const TickResult& tick);
    void OnFromFileTick(const TickResult& tick);

    // Dialog data exchange of the six options.
    void ReadControls();
    void ShowMembers();

    void ShowRead(const unsigned char* buffer);
    void ShowNationalCode(const unsigned char* national);
    void ClearFields();
    void AddLine(const std::wstring& line);
    void EnableControls(std::initializer_list<int> ids, bool enable);
    void EnableAfterBatch();
    void PopUp(int toggle);
    void Warn(const InputMessage& message);

    CAnimalIdentityKind m_kind;
    CBatchEngine m_engine;
};
