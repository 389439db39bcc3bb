#pragma once
#include "batch/FinishedTags.h"
#include "batch/IdentityKind.h"
#include "batch/LastTagCheck.h"
#include "batch/TagLock.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CReaderGate;

// Status a single write reports when its read-back did not verify, whatever the write returned.
constexpr int kVerifyFailedStatus = 0x16;

// Chip type and the EM4305 password options, used by every write.
struct WriteSettings {
    ChipType chip = ChipType::Em4305;
    bool login = false;                        // "Password": EM4305Login before writing
    std::array<unsigned char, 4> password{};   // first byte first, as entered
    bool changePassword = false;               // "Change PW": configuration word 4, then password word 2
    std::array<unsigned char, 4> newPassword{};
};

enum class TickOutcome {
    Idle,           // no run is going
    NoTag,          // continuous read: nothing was read
    SameTag,        // the tag counted or written last is still on the antenna
    Unanswered,     // nothing read, and the chip did not say whether it is the tag just
                    // written: nothing written, asked again on the next tick
    FinishedTag,    // the tag carries an identity finished before, or is a chip counted
                    // before: nothing written
    ReadBackFailed, // written, but no read-back succeeded; the same tag may still verify
    UnverifiedTagGone, // the tag whose read-back failed is no longer there (another tag answers,
                       // or, when no tag is retried unseen, none can be told): nothing written
    WriteFailed,    // the write was refused and no read-back succeeded: no tag took it
    Mismatch,       // written, but the tag reads back another identity
    Counted,        // verified (or, in a continuous read, new) and counted
    ListFinished,   // the last list entry was counted; the run has ended
    VerifiedNotLocked, // verified, but the lock or the protection did not take or does not show:
                       // not counted, and not written again while it lies there
    LockedTag,      // the write was not taken by a tag locked with another identity
};

// What one timer tick did, for the page to show.
struct TickResult {
    TickOutcome outcome = TickOutcome::Idle;
    // Message-list lines to add, in order: the counter line, and after every
    // hundredth tag of a continuous read the separator line.
    std::vector<std::string> lines;
    // The whole buffer of the read that decided the tick: the new tag of a
    // continuous read, or a successful read-back (also when it did not match).
    std::optional<std::vector<unsigned char>> readBuffer;
    // The identity a batch wrote and verified (Counted, ListFinished of a batch).
    IdentityBytes written;
    // The tag counter after the tick.
    long long tagCounter = 0;
    // The chip's own serial, where the last-tag check read it: of the tag counted, or of the
    // tag whose read-back failed.
    std::optional<ChipSignature> chip;
    // FinishedTag, LockedTag: the identity the tag was finished or locked with, as recorded.
    std::string finished;
    // VerifiedNotLocked: why the tag is not locked.
    std::string lockFailure;
    // A batch tick: whether anything on the antenna answered (a probe, the chip, a read-back).
    // A write after which nothing answered most likely went to an empty antenna.
    bool answered = false;
};

struct SingleReadResult {
    int status = 0;                    // 0: a tag was read
    std::vector<unsigned char> buffer; // the kind's whole read buffer
};

// The batch writing cycle for one identity kind: single read and write, the
// continuous read and the two batches, tick by tick. It calls the reader and
// beeps; a batch writes the identity it is told is due; the page turns the results
// into lines, field texts and timer changes.
class CBatchEngine {
public:
    static constexpr std::string_view kHundredLine = "===============";

    // Both must outlive the engine.
    CBatchEngine(CReaderGate& reader, const CIdentityKind& kind);

    // One read; beeps when a tag was read.
    SingleReadResult ReadOnce();
    // Writes identity, reads back once and verifies; beeps and returns 0 when
    // verified, kVerifyFailedStatus otherwise.
    int WriteOnce(const IdentityBytes& identity, const WriteSettings& settings);
    // The write sequence alone: login, write entry, configuration and new password; the write
    // entry's status.
    int WriteToTag(const IdentityBytes& identity, const WriteSettings& settings);
    // EM4305 only: the kind's configuration word 4, then newPassword into word 2.
    void ChangeEm4305Password(const std::array<unsigned char, 4>& newPassword);
    // One read-back after a write; beeps and returns 0 when the tag carries
    // identity, kVerifyFailedStatus otherwise.
    int VerifyWritten(const IdentityBytes& identity);

    void StartContinuousRead();
    // A continuous or list batch. Its counter lines go on from counted: the tags a list run
    // counted before it stopped at the end of its list to ask about entries left unconfirmed.
    void StartBatch(BatchRun run, const WriteSettings& settings, long long counted = 0);
    void Stop();
    // Whether the batches that start from now on ask the chip itself whether it is the tag
    // just written when no probe read succeeds (on unless turned off).
    void SetLastTagCheck(bool on) { m_lastTagCheckOn = on; }
    // What the batches that start from now on ask before writing a tag; null: nothing. With it,
    // the chip is asked from the batch's first tag on, not only once a tag was counted.
    void SetFinishedTags(const CFinishedTags* finished) { m_finished = finished; }
    // What the batches that start from now on do to each tag once it has verified, before it is
    // counted: lock it, protect it with a password, both, or neither (unless set).
    void SetLocking(const LockSettings& locking) { m_locking = locking; }

    // One tick of the running run. A batch writes due, and a count's line ends with lineSuffix
    // (a continuous batch's identity field texts, a list's entry); counting the batch's last
    // tag (lastTag: a list's last entry) ends the run. A continuous read ignores them.
    TickResult Tick(const IdentityBytes& due = {}, std::string_view lineSuffix = {}, bool lastTag = false);

    BatchRun Run() const { return m_run; }
    long long TagCounter() const { return m_tagCounter; }
    // After a write whose read-back failed, whether a tag that can be told neither from that one
    // nor from another (no identity read, no chip serial to compare) gets the same identity again
    // (on unless turned off), or is taken for another tag.
    void SetRetryUntoldTag(bool retry) { m_retryUntoldTag = retry; }
    // The tag whose read-back failed was settled elsewhere (the antenna stayed silent): a tag
    // that answers from now on is not compared with it.
    void ForgetUnverifiedTag() { m_unverified.reset(); }

private:
    // A result with nothing but the outcome and the tag counter.
    TickResult Result(TickOutcome outcome) const;
    TickResult TickContinuousRead();
    // The tag a write went to whose read-back failed, as far as it can be told from another:
    // what it read before the write, its chip's serial.
    struct UnverifiedTag {
        IdentityBytes written;
        std::optional<IdentityBytes> before;
        std::optional<ChipSignature> chip;
    };

    TickResult TickBatch(const IdentityBytes& due, std::string_view lineSuffix, bool lastTag);
    std::optional<TickOutcome> LeaveTag(const IdentityBytes& due, std::vector<unsigned char>& buffer, TickResult& result,
                                        std::optional<IdentityBytes>& onTag);
    // Whether a tag reading identity is the one written last (before the batch's first count: a
    // tag reading as all zeros).
    bool LastWritten(const IdentityBytes& identity) const;
    bool UnverifiedTagGone(const IdentityBytes* read, const std::optional<ChipSignature>& chip) const;
    void RememberUnverified(const IdentityBytes& due, const std::optional<IdentityBytes>& before,
                            const std::optional<ChipSignature>& chip);
    bool Locks() const { return m_locking.lock || m_locking.password.has_value(); }
    std::optional<std::string> LockVerifiedTag(const IdentityBytes& due);
    bool ReadUpTo(int attempts, std::vector<unsigned char>& buffer);
    bool Verifies(const std::vector<unsigned char>& buffer, const IdentityBytes& identity) const;

    CReaderGate& m_reader;
    const CIdentityKind& m_kind;
    BatchRun m_run = BatchRun::None;
    WriteSettings m_settings;
    IdentityBytes m_lastWritten; // empty before the batch's first count
    // The tag set aside as verified, not locked, while it may still lie there: m_lastWritten
    // names it until another tag gets a write, then names the tag counted last again.
    std::optional<IdentityBytes> m_countedBeforeSetAside;
    std::vector<unsigned char> m_lastRead;
    long long m_tagCounter = 0;
    bool m_lastTagCheckOn = true;
    const CFinishedTags* m_finished = nullptr;
    CLastTagCheck m_lastTagCheck;
    std::optional<UnverifiedTag> m_unverified;
    bool m_retryUntoldTag = true;
    LockSettings m_locking;
};
