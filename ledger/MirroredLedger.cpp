#include "ledger/MirroredLedger.h"

#include "ledger/OdbcLedger.h"
#include "ledger/WaitedLedger.h"

#include <algorithm>
#include <map>
#include <mutex>

CMirroredLedger::CMirroredLedger(std::unique_ptr<CLedger> server, std::unique_ptr<CLedger> copy, Doubts doubts)
    : m_server(std::move(server)), m_copy(std::move(copy)), m_doubts(std::move(doubts))
{
}

namespace {

// The note of the release that corrects a reservation the server took though its reply was lost.
constexpr char kReplyLostReleased[] = "reply lost, nothing written";

// Whether row, the identity's state on the server, is entry as this station sent it.
bool SameEvent(const std::optional<LedgerEntry>& row, const LedgerEntry& entry)
{
    const bool thisRun = row && row->station == entry.station && row->port == entry.port && row->run == entry.run;
    // A released identity is found by none; the run's own reservation there means the release did not go through.
    if (entry.state == EntryState::Released)
        return !(thisRun && row->state == EntryState::Reserved);
    return thisRun && row->state == entry.state && row->time == entry.time;
}

} // namespace

std::optional<LedgerFailure> CMirroredLedger::Load()
{
    if (auto failure = m_server->Load())
        return failure;
    if (auto failure = m_copy->Load())
        return failure;
    return SettleDoubts();
}

std::optional<bool> CMirroredLedger::ReadBack(const LedgerEntry& entry) const
{
    const std::optional<LedgerEntry> row = m_server->Find(entry.kind, entry.identity);
    if (m_server->LookupFailure())
        return std::nullopt;
    return SameEvent(row, entry);
}

bool CMirroredLedger::HeldAsSent(const LedgerEntry& entry)
{
    if (!IsIdentityState(entry.state))
        return false;
    // A call given up unanswered may still reach the server: only a later Load can tell.
    std::optional<bool> held;
    if (!m_server->LookupFailure() && !m_server->Load())
        held = ReadBack(entry);
    if (!held)
        m_doubts->push_back(entry);
    return held.value_or(false);
}

std::optional<LedgerFailure> CMirroredLedger::SettleDoubts()
{
    for (auto doubt = m_doubts->begin(); doubt != m_doubts->end();) {
        const std::optional<bool> held = ReadBack(*doubt);
        if (!held)
            return m_server->LookupFailure();
        if (!*held) {
            ++doubt; // it may still come: a call given up can reach the server late
            continue;
        }
        std::optional<LedgerFailure> failure;
        if (doubt->state == EntryState::Reserved) {
            LedgerEntry released = *doubt;
            released.state = EntryState::Released;
            released.note = kReplyLostReleased;
            failure = m_server->Record(released);
            if (!failure && m_copy->Reserve(*doubt, failure) == Reservation::Reserved)
                failure = m_copy->Record(released);
        } else {
            failure = m_copy->Record(*doubt);
        }
        if (failure)
            return failure;
        doubt = m_doubts->erase(doubt);
    }
    return std::nullopt;
}

std::optional<LedgerEntry> CMirroredLedger::Find(std::string_view kind, std::string_view identity) const
{
    return m_server->Find(kind, identity);
}

std::optional<LedgerEntry> CMirroredLedger::FindChip(std::string_view chipSerial) const
{
    return m_server->FindChip(chipSerial);
}

long long CMirroredLedger::LastRun(std::string_view station, std::string_view port) const
{
    return std::max(m_server->LastRun(station, port), m_copy->LastRun(station, port));
}

std::optional<LedgerEntry> CMirroredLedger::LastCounted(std::string_view station, std::string_view port) const
{
    return m_server->LastCounted(station, port);
}

Reservation CMirroredLedger::Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure)
{
    Reservation reservation = m_server->Reserve(entry, failure);
    if (reservation == Reservation::Failed && HeldAsSent(entry)) {
        reservation = Reservation::Reserved;
        failure.reset();
    }
    if (reservation != Reservation::Reserved)
        return reservation;
    // The copy may know the identity from files written before the server was set: then the
    // server's row stays as a reservation no tag took.
    return m_copy->Reserve(entry, failure);
}

std::optional<LedgerFailure> CMirroredLedger::Record(const LedgerEntry& entry)
{
    if (auto failure = m_server->Record(entry); failure && !HeldAsSent(entry))
        return failure;
    return m_copy->Record(entry);
}

std::optional<LedgerFailure> CMirroredLedger::LookupFailure() const
{
    return m_server->LookupFailure();
}

std::vector<std::size_t> CMirroredLedger::IssuedAmong(std::string_view kind, std::span<const std::string> identities) const
{
    return m_server->IssuedAmong(kind, identities);
}

std::vector<std::size_t> CMirroredLedger::ReservedAmong(std::string_view kind, std::span<const std::string> identities,
                                                        std::string_view station, std::string_view port) const
{
    return m_server->ReservedAmong(kind, identities, station, port);
}

std::unique_ptr<CLedger> MakeLedger(std::string_view connection, std::unique_ptr<CLedger> recordsLedger, ServerWait wait)
{
    if (connection.empty())
        return recordsLedger;
    auto connect = [connection = std::string(connection), timeout = wait.timeout] {
        return std::make_unique<COdbcLedger>(connection, timeout);
    };
    auto server = std::make_unique<CWaitedLedger>(connect, ServerWhere(std::string(connection)), wait);
    static std::mutex sharing;
    static std::map<std::string, CMirroredLedger::Doubts, std::less<>> doubts;
    std::lock_guard lock(sharing);
    CMirroredLedger::Doubts& shared = doubts[std::string(connection)];
    if (!shared)
        shared = std::make_shared<std::vector<LedgerEntry>>();
    return std::make_unique<CMirroredLedger>(std::move(server), std::move(recordsLedger), shared);
}
