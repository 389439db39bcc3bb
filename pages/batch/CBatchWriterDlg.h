#pragma once
#include "batch/BatchSeries.h"
#include "common/CHexEdit.h"
#include "common/CPage.h"
#include "framework/ComboBox.h"
#include "framework/GdiObject.h"
#include "framework/ListBox.h"
#include "framework/ProgressCtrl.h"
#include "ledger/ComputerStation.h"
#include "ledger/RecordFile.h"
#include "pages/batch/PageLedgerWait.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What both batch writer pages do alike with their windows: the chip type and option
// controls, the ID list's file dialog, single and continuous reads, single writes and the
// two batches as timer ticks of the page's series, the message list and the progress bar.
// A page adds its identity kind, its identity fields and their validation, and its own texts.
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
        const char* listTotalEnd;     // what follows the count in the list total line
        const wchar_t* fileOpenFailed;
        Warning fromFilePassword;     // the passwords a "From File" batch refuses
        Warning fromFileNewPassword;
        bool showsReadBacks;          // a "From File" batch shows every successful read-back
    };

    const CBatchSeries& Series() const { return m_series; }

    // A running series goes only when the operator says so, and then stops as Write stops it.
    bool CanLeave(Leaving why) override;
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

    // The passwords into the series and the identity of a "Continuous" batch from the
    // fields; on the first bad input, warns and returns nothing.
    virtual std::optional<IdentityBytes> CaptureContinuousInputs() = 0;
    // A single write that reached its read-back: the status and the identity written.
    struct SingleWriteResult {
        int status;
        IdentityBytes identity;
    };
    // Takes the inputs of a single write and writes one tag with its read-back; nothing
    // when an input was refused (the warning is shown).
    virtual std::optional<SingleWriteResult> WriteSingleTag() = 0;
    // A single write's identity reserved on the ledger, or one issued before written at the
    // operator's word; false when nothing may be written (the box was shown).
    bool ReserveSingleWrite(const IdentityBytes& identity);
    // Fills the identity fields from a whole read buffer of the page's kind. The
    // page's own fills never convert a decimal field (FillingFields).
    virtual void ShowTagRead(const unsigned char* buffer) = 0;
    // Shows the identity due next after a tag of a "Continuous" batch was counted.
    virtual void ShowNextIdentity(const IdentityBytes& identity) = 0;
    virtual void ClearIdentityFields() = 0;

    // The passwords the options ask for, each exactly eight hexadecimal digits, into the series.
    bool CapturePasswords(const Warning& password, const Warning& newPassword);
    bool CapturePassword(const CHexEdit& field, std::array<unsigned char, 4>& password, const Warning& message);
    void Warn(const Warning& message);
    // True while the page itself fills the identity fields (a tag read, the identity
    // due next): their change handlers then leave them alone, and warn about nothing.
    bool FillingFields() const { return m_bFillingFields; }

    CHexEdit m_editPassword;
    CHexEdit m_editNewPassword;

private:
    void OnOption(SeriesOption option);
    void OnReadToggle();
    void OnWriteToggle();

    void LoadIdList();
    void StartContinuousRead();
    void SingleRead();
    bool CaptureFromFileInputs();
    bool AcceptIdentity(const IdentityBytes& identity);
    bool StartBatch();
    bool ConfirmLocking();
    bool OpenLedger();
    std::optional<std::wstring> OpenSeriesLedger();
    // unconfirmedToWrite: the identities reserved and never confirmed the operator chose to write.
    bool ConfirmIssuedStart(IdentityBytes& first, std::vector<IdentityBytes>& unconfirmedToWrite);
    bool ConfirmUnconfirmedStart(IdentityBytes& first, const std::vector<IdentityBytes>& unconfirmed,
                                 std::vector<IdentityBytes>& unconfirmedToWrite);
    UnconfirmedEntries AskAboutUnconfirmedEntries(const std::vector<std::size_t>& unconfirmed);
    std::optional<IssuedEntries> AskAboutIssuedEntries(const std::vector<std::size_t>& issued);
    std::wstring NamedListEntries(const std::vector<std::size_t>& positions,
                                  const std::function<std::wstring(const IdListEntry&)>& detail) const;
    void SingleWrite();
    void ShowTick(BatchRun run, const SeriesTick& tick);
    void StopBatch(BatchRun run, StopReason reason = StopReason::Stop);
    void FinishList();

    // Runs fill, which fills the identity fields, with their change handlers silenced.
    template <typename Fill>
    void FillSilently(Fill fill)
    {
        m_bFillingFields = true;
        fill();
        m_bFillingFields = false;
    }

    void ShowOptions();

    // The status line above the progress bar: the series' state, count, rate and last identity.
    void CreateStatusLine();
    void ShowStatus();

    void EnableAfterBatch();
    void PopUp(int toggle);
    void ShowError(const std::wstring& text);

    const PageValues& m_values;
    std::unique_ptr<CIdentityKind> m_kind;
    CComboBox m_comboChipType;
    CProgressCtrl m_progress;
    CListBox m_listMsg;
    CComputerStation m_station;
    // The records folder the series' ledger reads and writes; outlives that ledger.
    std::optional<CRecordFile> m_records;
    bool m_bFillingFields = false;
    // A tick runs to its end before the next: a message box inside one does not start another.
    bool m_bInTick = false;
    HWND m_statusLine = nullptr;
    CPageLedgerWait m_ledgerWait;
    CFont m_statusFont;
    ULONGLONG m_repeatPressMs = 500;
    ULONGLONG m_lastRunToggle = 0; // when a press last started or stopped a series

protected:
    // Made after the kind and the station it works with.
    CBatchSeries m_series;
};
