#pragma once
#include "ledger/RecordTime.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The ledger of issued identities: every identity a station reserved, wrote or counted,
// on every day and every station that shares it. A series reads it when it starts and
// puts each identity on it before the identity goes onto a tag, so that no identity is
// ever issued twice.

// What an entry says. Reserved, Counted, WrittenNotVerified, Released and VerifiedNotLocked are
// an identity's states (the latest entry of an identity is its state); the others mark a run's
// course and an operator's decision. New kinds of entry are added at the end.
enum class EntryState {
    Reserved,           // about to be written: issued, whether or not a tag ends up with it
    Counted,            // written, verified and counted
    WrittenNotVerified, // the write succeeded but no read-back confirmed it: the tag may carry it
    RunStart,
    RunStop,  // note: why (see StopReason)
    Override, // note: the warning the operator overrode; identity: the one it concerned
    Released, // reserved, then given back unwritten: no tag carries it, it may be issued again
    VerifiedNotLocked, // written and verified, but not locked as the series asked: set aside,
                       // not counted; note: why
};
// Whether entries in this state are an identity's state (and name the identity).
bool IsIdentityState(EntryState state);

// Why a run stopped, as its stop entry's note says it.
enum class StopReason { Stop, Finish, WindowClosed, PageLeft, RecordFailure };
std::string_view StopNote(StopReason reason);

// One entry, as a station puts it on the ledger and its journal shows it: the one row of
// the production record. Texts are UTF-8.
struct LedgerEntry {
    EntryState state = EntryState::Reserved;
    std::string kind;     // the identity's kind: the name of the page that writes it (the record's Page)
    std::string identity; // hexadecimal digits, as recorded; empty on a run's entries
    std::string countryCode, nationalCode; // an animal identity's codes in decimal; empty otherwise
    RecordTime time;      // the station's clock, UTC
    int utcOffsetMinutes = 0; // the station's local time less UTC, when the entry was made
    std::string station;  // the computer's name
    std::string port;     // the reader's, as "COM3"
    std::string page;     // the same as kind on the batch pages
    std::string chip;       // the chip type, as the chip type list names it
    std::string chipSerial; // the chip's own serial in hexadecimal; empty when the chip has none
    long long run = 0;      // the station's run number (see CLedger::LastRun)
    std::optional<long long> counter;
    std::optional<long long> listEntry; // the list's entry number, from 1
    std::optional<long long> listLine;  // the list file's line number, from 1
    std::string listFile;
    std::string note;
};

// Whether a reservation of entry's identity must be refused, held being the identity's latest
// state on the ledger: it was counted, or issued other than by this very run (a run may write
// again an identity it reserved).
bool ReservationTaken(const std::optional<LedgerEntry>& held, const LedgerEntry& entry);

// Why the ledger or the records folder cannot be read or written, in the system's words.
struct LedgerFailure {
    std::wstring where; // the file or the server
    std::wstring reason;
    bool server = false; // where names a ledger server, not a file or folder
};

enum class Reservation {
    Reserved, // on the ledger before Reserve returned
    Taken,    // the ledger already holds the identity: it was issued, here or elsewhere
    Failed,   // the ledger cannot be written: nothing may be written onto a tag
};

class CLedger {
public:
    virtual ~CLedger() = default;

    // Brings the ledger's view up to date; a series reads it when it starts. A failure
    // keeps the series from starting.
    virtual std::optional<LedgerFailure> Load() = 0;
    // The latest state of an identity (when, where, by which run), or nothing when it was
    // never issued or its reservation was released. An animal identity's codes are not kept:
    // they are in its digits.
    virtual std::optional<LedgerEntry> Find(std::string_view kind, std::string_view identity) const = 0;
    // The counted entry of the chip with this serial, or nothing.
    virtual std::optional<LedgerEntry> FindChip(std::string_view chipSerial) const = 0;
    // The highest run number the station has used with this reader port, 0 before its first run.
    virtual long long LastRun(std::string_view station, std::string_view port) const = 0;
    // The counted entry of the tag the station counted last with this reader port, or nothing:
    // that tag may still lie on the antenna when a run starts.
    virtual std::optional<LedgerEntry> LastCounted(std::string_view station, std::string_view port) const = 0;
    // Reserves entry.identity before it is first written; the entry is kept (flushed,
    // committed) before this returns. failure says why when Failed.
    virtual Reservation Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure) = 0;
    // Puts any other entry on the ledger: an identity's later state (a release only of an
    // identity this station reserved and did not write), a run's start or stop, an override.
    virtual std::optional<LedgerFailure> Record(const LedgerEntry& entry) = 0;
    // Why a look-up (Find, FindChip, LastCounted) since the last Load could not be answered:
    // its "nothing" then means nothing, and no tag may be written on it. Nothing while every
    // look-up answered.
    virtual std::optional<LedgerFailure> LookupFailure() const { return std::nullopt; }
    // The positions, in order, of the identities (all of one kind) that Find would find: a
    // list's issued entries. A ledger on a server asks about many at once; a failure is a
    // look-up failure, as Find's.
    virtual std::vector<std::size_t> IssuedAmong(std::string_view kind, std::span<const std::string> identities) const;
    // The positions, in order, of the identities (all of one kind) whose latest state is a
    // reservation made at station with this reader port: asked as IssuedAmong is.
    virtual std::vector<std::size_t> ReservedAmong(std::string_view kind, std::span<const std::string> identities,
                                                   std::string_view station, std::string_view port) const;
};

// How many identities of a sequence, from its first, the ledger holds as issued before the
// first it does not; next gives the sequence's identities one after another. Asked in growing
// windows, so that a start behind a long run of issued identities costs a few questions.
std::size_t IssuedAhead(const CLedger& ledger, std::string_view kind, const std::function<std::string()>& next);
