/*
 * Holds the rules on issued identities that do not depend on how a ledger is stored. The two
 * look-ups over many identities ask the virtual Find once for each, and a ledger that can answer
 * them together may override them; IssuedAhead builds on IssuedAmong to find where a sequence is
 * first free.
 */
#include "ledger/Ledger.h"

#include <algorithm>

std::string_view StopNote(StopReason reason)
{
    switch (reason) {
    case StopReason::Stop:
        return "stop";
    case StopReason::Finish:
        return "finish";
    case StopReason::WindowClosed:
        return "window closed";
    case StopReason::PageLeft:
        return "page left";
    case StopReason::RecordFailure:
        return "record failure";
    }
    return {};
}

std::vector<std::size_t> CLedger::IssuedAmong(std::string_view kind, std::span<const std::string> identities) const
{
    std::vector<std::size_t> issued;
    for (std::size_t position = 0; position < identities.size(); ++position) {
        if (Find(kind, identities[position]))
            issued.push_back(position);
    }
    return issued;
}

// The run is not compared, so reservations left by earlier runs of the same station and port are
// found too.
std::vector<std::size_t> CLedger::ReservedAmong(std::string_view kind, std::span<const std::string> identities,
                                                std::string_view station, std::string_view port) const
{
    std::vector<std::size_t> reserved;
    for (std::size_t position = 0; position < identities.size(); ++position) {
        const std::optional<LedgerEntry> entry = Find(kind, identities[position]);
        if (entry && entry->state == EntryState::Reserved && entry->station == station && entry->port == port)
            reserved.push_back(position);
    }
    return reserved;
}

// With 40 identities issued, the first window of 16 is full, and the second, of 32, has its gap at
// position 24, which gives 16 + 24 = 40. By then next has been called 48 times, so its sequence
// stands beyond the answer. The loop ends only at a gap, so next must come to an identity not
// issued.
std::size_t IssuedAhead(const CLedger& ledger, std::string_view kind, const std::function<std::string()>& next)
{
    constexpr std::size_t kFirstWindow = 16, kLargestWindow = 1 << 16;
    std::size_t ahead = 0;
    for (std::size_t window = kFirstWindow;; window = std::min(2 * window, kLargestWindow)) {
        std::vector<std::string> identities(window);
        for (std::string& identity : identities)
            identity = next();
        const std::vector<std::size_t> issued = ledger.IssuedAmong(kind, identities);
        // The positions are in order: the first gap among them is the first identity not issued.
        for (std::size_t position = 0; position < window; ++position) {
            if (position >= issued.size() || issued[position] != position)
                return ahead + position;
        }
        ahead += window;
    }
}

// A counted identity is refused even to the run that counted it; in its other states that run may
// reserve it again. A released identity is free because Find returns nothing for it, not by a test
// here.
bool ReservationTaken(const std::optional<LedgerEntry>& held, const LedgerEntry& entry)
{
    if (!held)
        return false;
    const bool sameRun = held->station == entry.station && held->port == entry.port && held->run == entry.run;
    return held->state == EntryState::Counted || !sameRun;
}

// CJournalReader demands a page and an identity of these states, and CLedgerIndex stores only
// these by identity, so a new state of an identity must be added here.
bool IsIdentityState(EntryState state)
{
    return state == EntryState::Reserved || state == EntryState::Counted || state == EntryState::WrittenNotVerified ||
           state == EntryState::Released || state == EntryState::VerifiedNotLocked;
}
