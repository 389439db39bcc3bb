#pragma once
#include "batch/BatchEngine.h"
#include "batch/RecordFile.h"
#include "common/CHexEdit.h"
#include "framework/ComboBox.h"
#include "common/CPage.h"
#include "framework/ListBox.h"
#include "framework/ProgressCtrl.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What both batch writer pages do alike: the chip type and the options with their
// rules, the ID list, single and continuous reads, single writes and the two
// batches as timer-driven ticks of the batch engine, the message list and the
// progress bar. A page adds its identity kind, its identity fields and their
// validation, and its own texts.
class CBatchWriterDlg : public CPage {
public:
    // A warning the page shows about the operator's input or the reader.
    struct Warning {
        const wchar_t* text;
        const wchar_t* caption;
    };

    // The page's own texts and details.
    struct PageValues {
        int progressBar;              // control id of the progress bar
        const wchar_t* readText;      // tip and log operation name of a read
        const wchar_t* writeText;     // tip and log operation name of a write
        const wchar_t* readStopped;   // message-list line when a continuous read stops
        const wchar_t* batchStopped;  // message-list line when a batch is stopped
        const wchar_t* listFinished;  // message-list line when a "From File" batch ends
        const wchar_t* listTotalEnd;  // what follows the count in the list total line
        const wchar_t* fileOpenFailed;
        Warning fromFilePassword;     // the passwords a "From File" batch refuses
        Warning fromFileNewPassword;
        bool showsReadBacks;          // a "From File" batch shows every successful read-back
    };

    // Options, as the controls showed them when last read.
    int m_nChipType = 0;
    BOOL m_bPassword = FALSE;
    BOOL m_bChangePW = FALSE;
    BOOL m_bContinuous = FALSE;
    BOOL m_bIncrease = FALSE;
    BOOL m_bFromFile = FALSE;

    std::array<unsigned char, 4> m_Password{};
    std::array<unsigned char, 4> m_NewPassword{};
    // The identity due for the next tag of a "Continuous" batch.
    IdentityBytes m_Identity;
    std::vector<std::string> m_IDList;
    long long m_nTotal = 0;

    CComboBox m_comboChipType;
    CHexEdit m_editPassword;
    CHexEdit m_editNewPassword;
    CProgressCtrl m_progress;
    CListBox m_listMsg;

    const CBatchEngine& Engine() const { return m_engine; }

    // A running series goes only when the operator says so, and then stops as Write stops it.
    bool CanLeave() override;
    // A press of Write this soon after the one before is the same press bouncing (a double
    // click) and is ignored; tests that press faster than any operator set 0.
    void SetRepeatPressInterval(ULONGLONG milliseconds) { m_repeatPressMs = milliseconds; }

protected:
    // values must outlive the page.
    CBatchWriterDlg(UINT templateId, HWND parent, std::unique_ptr<CIdentityKind> kind, const PageValues& values);

    BOOL OnInitDialog() override;
    bool OnCommand(UINT id, UINT code) override;
    bool OnButtonClicked(UINT id) override;
    void OnTimer(UINT_PTR id) override;
    // The page object outlives its window: a run must not survive the window.
    void OnDestroy() override;
    // The message list stays white on the see-through page.
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

    // The identity of a "Continuous" batch and the passwords, from the fields into
    // the members; on the first bad input, warns and returns false.
    virtual bool CaptureContinuousInputs() = 0;
    // A single write that reached its read-back: the status and the identity written.
    struct SingleWriteResult {
        int status;
        IdentityBytes identity;
    };
    // Takes the inputs of a single write and writes one tag with its read-back; nothing
    // when an input was refused (the warning is shown).
    virtual std::optional<SingleWriteResult> WriteSingleTag() = 0;
    // Fills the identity fields from a whole read buffer of the page's kind. The
    // page's own fills never convert a decimal field (FillingFields).
    virtual void ShowTagRead(const unsigned char* buffer) = 0;
    // Shows the identity due next after a tag of a "Continuous" batch was counted.
    virtual void ShowNextIdentity(const IdentityBytes& identity) = 0;
    virtual void ClearIdentityFields() = 0;
    // The texts of the identity fields that end a "Continuous" batch's counter line.
    virtual std::wstring IdentityFieldsText() const = 0;

    // The passwords the options ask for, each exactly eight hexadecimal digits.
    bool CapturePasswords(const Warning& password, const Warning& newPassword);
    bool CapturePassword(const CHexEdit& field, std::array<unsigned char, 4>& password, const Warning& message);
    WriteSettings Settings() const;
    void Warn(const Warning& message);
    // True while the page itself fills the identity fields (a tag read, the identity
    // due next): their change handlers then leave them alone, and warn about nothing.
    bool FillingFields() const { return m_bFillingFields; }

private:
    void OnChipTypeChanged();
    void OnPassword();
    void OnChangePassword();
    void OnContinuous();
    void OnIncrease();
    void OnFromFile();
    void OnReadToggle();
    void OnWriteToggle();

    void LoadIdList();
    void StartContinuousRead();
    void SingleRead();
    void StopBatch();
    void FinishList();
    bool CaptureFromFileInputs();
    void StartBatch(BatchRun run);
    void SingleWrite();

    void OnContinuousReadTick(const TickResult& tick);
    void OnContinuousBatchTick(const TickResult& tick);
    void OnFromFileTick(const TickResult& tick);

    // The production record: checked before anything is written, a row for every tag
    // counted or singly written before it shows.
    bool RecordCanBeKept();
    std::optional<RecordFailure> Record(RecordRow row) const;
    void StopOnRecordFailure(const IdentityBytes& written, const RecordFailure& failure);
    void WarnRecordFailure(const IdentityBytes* written, bool batchStopped, const RecordFailure& failure);

    // Runs fill, which fills the identity fields, with their change handlers silenced.
    template <typename Fill>
    void FillSilently(Fill fill)
    {
        m_bFillingFields = true;
        fill();
        m_bFillingFields = false;
    }

    // Dialog data exchange of the six options.
    void ReadControls();
    void ShowMembers();

    void AddLine(const std::wstring& line);
    void EnableControls(std::initializer_list<int> ids, bool enable);
    void EnableAfterBatch();
    void PopUp(int toggle);

    const PageValues& m_values;
    std::unique_ptr<CIdentityKind> m_kind;
    // The record of the write or batch in progress, checked when it started.
    std::optional<CRecordFile> m_record;
    // The name of the loaded list file, as the record shows it.
    std::wstring m_strListName;
    bool m_bFillingFields = false;
    // A tick runs to its end before the next: a message box inside one does not start another.
    bool m_bInTick = false;
    ULONGLONG m_repeatPressMs = 500;
    ULONGLONG m_lastWritePress = 0;

protected:
    // Made after the kind it works with.
    CBatchEngine m_engine;
};
