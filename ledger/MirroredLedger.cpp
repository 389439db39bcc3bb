#include "ledger/MirroredLedger.h"

#include "ledger/OdbcLedger.h"
#include "ledger/WaitedLedger.h"

#include <algorithm>

CMirroredLedger::CMirroredLedger(std::unique_ptr<CLedger> server, std::unique_ptr<CLedger> copy)
    : m_server(std::move(server)), m_copy(std::move(copy))
{
}

std::optional<LedgerFailure> CMirroredLedger::Load()
{
    if (auto failure = m_server->Load())
        return failure;
    return m_copy->Load();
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
    const Reservation reservation = m_server->Reserve(entry, failure);
    if (reservation != Reservation::Reserved)
        return reservation;
    // The copy may know the identity from files written before the server was set: then the
    // server's row stays as a reservation no tag took.
    return m_copy->Reserve(entry, failure);
}

std::optional<LedgerFailure> CMirroredLedger::Record(const LedgerEntry& entry)
{
    if (auto failure = m_server->Record(entry))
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

std::unique_ptr<CLedger> MakeLedger(std::string_view connection, std::unique_ptr<CLedger> recordsLedger, ServerWait wait)
{
    if (connection.empty())
        return recordsLedger;
    auto connect = [connection = std::string(connection), timeout = wait.timeout] {
        return std::make_unique<COdbcLedger>(connection, timeout);
    };
    auto server = std::make_unique<CWaitedLedger>(connect, ServerWhere(std::string(connection)), wait);
    return std::make_unique<CMirroredLedger>(std::move(server), std::move(recordsLedger));
}
