#pragma once
#include "batch/BatchEngine.h"
#include "batch/DueIdentity.h"
#include "batch/FinishedOnLedger.h"
#include "batch/IdList.h"
#include "batch/IdentityKind.h"
#include "batch/ProductionRecord.h"
#include "batch/SeriesStatus.h"
#include "batch/TagLock.h"
#include "ledger/Ledger.h"
#include "ledger/Station.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CLedger;
class CReaderGate;

// How the boxes name where a ledger or an entry of it is: a file, a server, a station.
inline constexpr wchar_t kWhereLabel[] = L"位置/Where: ";

// The options of a batch writer page, as its chip type list and option boxes show them.
struct SeriesOptions {
    ChipType chip = ChipType::Em4305;
    bool password = false;       // "Password"
    bool changePassword = false; // "Change PW"
    bool continuous = false;     // "Continuous"
    bool increase = false;       // "Increase ID"
    bool fromFile = false;       // "From File"
    bool lock = false;           // "Lock after verify": T55x7 and HITAG S only
    bool protect = false;        // "Password-protect after verify": T55x7 only
    bool operator==(const SeriesOptions&) const = default;
};

// What the tag after one whose read-back failed gets: the same identity (the tag written may
// not carry it), or the next one, so that an identity possibly on a tag never goes on another.
enum class AfterUnverified { SameIdentity, NextIdentity };

// The option the operator has just changed.
enum class SeriesOption { Chip, Password, ChangePassword, Continuous, Increase, FromFile, Lock, Protect };

// How a tick left the run.
enum class SeriesEnd {
    Running,      // still running, or no run at all
    ListFinished, // the list's last entry is counted and on record
    RecordFailed, // a counted tag could not be put on record, or the ledger refused a
                  // reservation: the run has stopped
    UnconfirmedLeft, // the list's other entries are done, its unconfirmed ones wait for the
                     // operator's word (DecideUnconfirmed); the run has not ended
};

// What one timer tick of a run did, for the page to show.
struct SeriesTick {
    TickOutcome outcome = TickOutcome::Idle;
    // Message-list lines to add, in order.
    std::vector<std::string> lines;
    // A whole read buffer to show in the identity fields: the new tag of a continuous read,
    // or a list batch's read-back.
    std::optional<std::vector<unsigned char>> tagRead;
    // A continuous batch after a count: the identity due next.
    std::optional<IdentityBytes> nextIdentity;
    // A list batch whose position moved: the entries done so far, counted or skipped.
    std::optional<long long> listPosition;
    // The identity a batch counted.
    IdentityBytes written;
    SeriesEnd end = SeriesEnd::Running;
    // The error box's text when the record failed.
    std::wstring failure;
};

// The note of the override that writes an unconfirmed identity.
inline constexpr char kUnconfirmedWrittenNote[] = "unconfirmed reservation written";

// What a list batch does with the entries the ledger held as issued when it started.
enum class IssuedEntries { Skip, WriteAgain };
// What a list batch does with its unconfirmed entries: reserved by a run that ended without a
// stop (a power failure, a kill), no tag known to carry them or not. Left ones go on the ledger
// as written but not verified (a tag may carry them), written ones with the operator's override;
// later ones are neither done nor written, and asked about again at the end of the list.
enum class UnconfirmedEntries { Leave, Write, Later };

// A production series of one batch writer page, without its window: the options and their
// rules, the passwords, the ID list, the runs of the batch engine, and the ledger kept before
// anything shows (a row for every counted tag lands before its counter line; a ledger that
// fails stops the run). Every entry is stamped by the station.
class CBatchSeries {
public:
    // All three must outlive the series. listTotalEnd ends the list's total line.
    CBatchSeries(CReaderGate& reader, const CIdentityKind& kind, const CStation& station, std::string_view listTotalEnd);

    const SeriesOptions& Options() const { return m_options; }
    // Takes the options as shown after the operator changed one, and applies their rules:
    // the passwords for EM4305 chips only, "Change PW" with "Password", "Increase ID" with
    // "Continuous", "From File" without either; locking for chips that can be locked (on
    // when such a chip is chosen and locking is the default), protection for T55x7 chips.
    void ChangeOptions(const SeriesOptions& shown, SeriesOption changed);
    // Whether "Lock after verify" comes on with a chip that can be locked; off unless set.
    void SetLockByDefault(bool on) { m_lockByDefault = on; }
    // A read neither increases nor takes identities from a list.
    void PrepareRead();

    void SetPassword(const std::array<unsigned char, 4>& password) { m_password = password; }
    void SetNewPassword(const std::array<unsigned char, 4>& password) { m_newPassword = password; }
    WriteSettings Settings() const;
    // The password "Password-protect after verify" writes: never shown, on the ledger only as
    // its KeyLabel.
    void SetProtectionPassword(const std::array<unsigned char, 4>& password) { m_protectionPassword = password; }
    // What a batch does to each tag once it has verified, as the options and the chip allow.
    LockSettings Locking() const;
    // The same identity unless set.
    void SetAfterUnverified(AfterUnverified after) { m_afterUnverified = after; }

    // The operator chose no list file: "From File" goes off.
    void CancelList();
    // Loads the ID list file: the lines to show after the file's name (the total, then what
    // the list holds that is not written or was issued before, as far as the ledger opened
    // knows), or nothing when it cannot be read. An empty list turns "From File" off.
    std::optional<std::vector<std::string>> LoadList(const std::filesystem::path& file);
    bool HasList() const { return !m_list.empty(); }
    long long ListTotal() const { return static_cast<long long>(m_list.size()); }
    IdListEntry ListEntry(std::size_t position) const { return {m_list.at(position), m_listLines.at(position)}; }
    // The positions in the list of the entries whose reservation at this reader nothing followed,
    // in list order.
    std::vector<std::size_t> UnconfirmedListEntries() const;
    // The positions in the list of the entries the ledger holds as issued, in list order; the
    // unconfirmed ones (UnconfirmedListEntries, asked once at Write) apart.
    std::vector<std::size_t> IssuedListEntries(const std::vector<std::size_t>& unconfirmed) const;
    // Whether the ledger holds identity reserved by this reader with nothing after: unconfirmed.
    bool Unconfirmed(const IdentityBytes& identity) const;
    // Whether entry is a reservation this reader left unconfirmed (a run that never ended).
    bool LeftUnconfirmed(const LedgerEntry& entry) const;
    // The identities this reader left unconfirmed from identity on, increasing, up to the first
    // not issued: those an increasing batch starting there would pass over.
    std::vector<IdentityBytes> UnconfirmedAhead(IdentityBytes identity) const;
    // The operator leaves an unconfirmed identity: on the ledger as possibly on a tag; the error
    // box's text when it cannot be.
    std::optional<std::wstring> LeaveUnconfirmed(const IdentityBytes& identity);

    // The error box's text when the records folder cannot be kept, as failure says.
    std::wstring RecordNotKeptText(const LedgerFailure& failure) const;
    // Takes the ledger of issued identities the batches reserve on, and reads it; the error
    // box's text when it cannot be read (nothing may be written). A batch or a single write
    // needs it. From then on a batch leaves alone every tag the ledger holds as finished, with
    // a line asking to take it away.
    std::optional<std::wstring> OpenLedger(std::unique_ptr<CLedger> ledger);
    // The ledger's latest entry of identity, when it was issued.
    std::optional<LedgerEntry> Issued(const IdentityBytes& identity) const;
    // The first identity from identity on, increasing, that the ledger holds as not issued.
    IdentityBytes NextNotIssued(IdentityBytes identity) const;
    // The operator chose to write identity although the ledger holds it as issued: the choice
    // goes on the ledger, note naming the warning overridden; the error box's text when it cannot.
    std::optional<std::wstring> RecordOverride(const IdentityBytes& identity, std::string_view note);
    // A single write reserves its identity before it writes: Taken when the ledger holds it as
    // issued (the operator's override may then stand for the reservation); Failed with the error
    // box's text in failureText.
    Reservation ReserveSingleWrite(const IdentityBytes& identity, std::wstring& failureText);
    // A single write goes on the ledger as counted when it verified, else as possibly on the tag;
    // the error box's text when it did not.
    std::optional<std::wstring> RecordSingleWrite(const IdentityBytes& identity, bool verified);

    void StartContinuousRead();
    // An increasing batch writes the unconfirmed identities it reaches in unconfirmedToWrite, each
    // with the operator's override on the ledger, where it would pass them over.
    void StartContinuousBatch(const IdentityBytes& first, const std::vector<IdentityBytes>& unconfirmedToWrite = {});
    // Writes the list's entries in order, each reserved on the ledger before its first write;
    // one issued elsewhere meanwhile is skipped with a line. issued (IssuedListEntries) are
    // skipped without a line, or written again with the operator's override on the ledger;
    // unconfirmed (UnconfirmedListEntries) left, or written with the override.
    void StartListBatch(const std::vector<std::size_t>& issued = {}, IssuedEntries what = IssuedEntries::Skip,
                        const std::vector<std::size_t>& unconfirmed = {},
                        UnconfirmedEntries unconfirmedWhat = UnconfirmedEntries::Leave);
    // The list batch that ended its pass with entries unconfirmed (SeriesEnd::UnconfirmedLeft)
    // writes them, each with the override on the ledger, or leaves them on the ledger as possibly
    // on a tag and finishes. Later: Stop ends the run, the entries still unconfirmed.
    SeriesTick DecideUnconfirmed(UnconfirmedEntries what);
    // The positions of the running list batch's entries left for later, in list order.
    std::vector<std::size_t> UndecidedListEntries() const;
    // Ends the run; a batch's end goes on the ledger with why it ended. The lines to show before
    // the stop's own: a tag whose read-back failed, still waiting to verify, is to be set aside.
    std::vector<std::string> Stop(StopReason reason = StopReason::Stop);
    // One tick of the running run. A continuous batch's counter line ends with the identity
    // the tick writes, as the record shows it.
    SeriesTick Tick();

    BatchRun Run() const { return m_engine.Run(); }
    // The identity a batch writes next.
    const IdentityBytes& DueIdentity() const { return m_due.Identity(); }
    // Where the batches stand: the last one's state, count, rate over the last minute, last
    // identity and list progress.
    SeriesStatus Status();
    CBatchEngine& Engine() { return m_engine; }

private:
    // One line for each finished tag laid on the antenna, not one for every tick it lies there.
    void AskToTakeAway(const TickResult& result, SeriesTick& tick);
    void TickContinuousBatch(TickResult& result, SeriesTick& tick);
    void TickListBatch(TickResult& result, SeriesTick& tick);
    // A tag in its state on the ledger.
    std::optional<LedgerFailure> RecordTag(LedgerEntry entry, EntryState state);
    // An unconfirmed identity the operator leaves, entry written but not verified: possibly on a tag.
    std::optional<LedgerFailure> RecordLeft(LedgerEntry entry);
    void StopOnRecordFailure(const LedgerFailure& failure, const IdentityBytes* written, SeriesTick& tick);
    bool StoppedOnLookupFailure(SeriesTick& tick);
    // A batch write whose read-back failed waits for its tag to verify on a later tick, or to
    // leave; false when the run stopped.
    bool SettleUnverified(const TickResult& result, SeriesTick& tick);
    // The tag whose read-back failed has left: its identity goes on the ledger as possibly on
    // that tag, and the operator is told to set it aside; false when the run stopped.
    bool NoteUnverified(SeriesTick& tick);
    // A tag that verified but is not locked: on the ledger as such, and set aside; false when
    // the run stopped.
    bool NoteNotLocked(const TickResult& result, SeriesTick& tick);
    void MoveOnAfterSetAside(SeriesTick& tick);
    std::string LockNote() const;
    // Reserves the identity due before its first write, passing over those issued elsewhere;
    // false when the run stopped or finished.
    bool ReserveDue(SeriesTick& tick);
    // A list entry the operator chose to write again; false when the run stopped.
    bool OverrideDue(SeriesTick& tick, const char* note);
    // An increasing batch: the identity due is not written, the next one is due.
    void PassOverDue(SeriesTick& tick);
    // The list entry due is done without a tag; false when it was the last.
    bool SkipDue(SeriesTick& tick);
    // The list moves to its next entry, the one due counted as done or not; false at its end.
    bool NextDue(SeriesTick& tick);
    // The list's pass is over: finished, or waiting for the operator's word on its unconfirmed entries.
    void EndOfList(SeriesTick& tick);
    void FinishList(SeriesTick& tick);
    // The list's entries as the ledger records them, in list order.
    std::vector<std::string> RecordedList() const;
    // The ledger's entry of identity in this state, stamped by the station.
    LedgerEntry Entry(const IdentityBytes& identity, EntryState state) const;
    // The entry of the identity due, with its list entry in a list batch.
    LedgerEntry DueEntry(EntryState state) const;
    // The entry of the list's entry at position, with its list columns.
    LedgerEntry ListedEntry(std::size_t position, EntryState state) const;
    LedgerEntry Entry(LedgerEntry entry, EntryState state) const;
    // A batch's start and end on the ledger, so that an interrupted run can be told from a finished one.
    void BeginRun();
    // Lines: a tag whose read-back failed, waiting to verify, to be set aside.
    void EndRun(StopReason reason, std::vector<std::string>& lines);
    LedgerEntry RunEntry(EntryState state) const;

    const CIdentityKind& m_kind;
    const CStation& m_station;
    std::unique_ptr<CLedger> m_ledger;
    std::unique_ptr<CFinishedOnLedger> m_finished; // while the ledger is open
    bool m_reserveDue = false; // the identity due is not yet on the ledger
    // The reservation of the identity due while no write of it may have reached a tag.
    std::optional<LedgerEntry> m_unwritten;
    // The identity last written with nothing answering on the antenna, until something answers.
    std::optional<IdentityBytes> m_silentWrite;
    // The entry of a write whose read-back failed while its tag may still verify, whether anything
    // answered since that write, and the ticks in a row since then with nothing answering.
    std::optional<LedgerEntry> m_unverified;
    bool m_unverifiedAnswered = false;
    int m_silentTicks = 0;
    long long m_runNumber = 0; // the batch's number with this station and port; 0 while none runs
    std::string m_listTotalEnd;
    SeriesOptions m_options;
    bool m_lockByDefault = false;
    AfterUnverified m_afterUnverified = AfterUnverified::SameIdentity;
    std::string m_takeAwayShown; // the finished tag last asked to be taken away, until a write
    std::array<unsigned char, 4> m_password{};
    std::array<unsigned char, 4> m_newPassword{};
    std::array<unsigned char, 4> m_protectionPassword{};
    std::vector<std::string> m_list;
    std::vector<long long> m_listLines; // the file's line number of each entry of m_list
    std::string m_listName; // the list file's name, as the record shows it
    // What the running list batch does with each entry, by list position, as the operator chose
    // for the entries issued or unconfirmed when it started; Done once counted or skipped.
    enum class EntryPlan { Reserve, Skip, WriteIssued, WriteUnconfirmed, Undecided, Done };
    std::vector<EntryPlan> m_listPlan;
    // The unconfirmed identities the running increasing batch writes with an override, as recorded.
    std::set<std::string> m_unconfirmedToWrite;
    CDueIdentity m_due;
    CBatchEngine m_engine;
    CSeriesStatus m_status;
};
