#pragma once
#include "ledger/Ledger.h"
#include "ledger/LedgerWait.h"

#include <memory>

// The ledger of a station whose identities are kept in a database server: the server decides
// what is issued, and the station's own journal in the records folder keeps its copy of every
// entry, with the run rows that are the station's alone. An entry goes to the server first; the
// copy follows only what the server took. A reply that was lost (the link dropped, no answer in
// time) is no answer: the station reads the identity's row back on a new connection before it
// says anything, and what the server took after all goes on as if the reply had come. When the
// server cannot tell, the entry stays in doubt and each Load asks again: a row the server holds
// goes onto the copy then, and a reservation it holds is released on both, since the series
// stopped before writing it.
class CMirroredLedger final : public CLedger {
public:
    // The entries in doubt: a station's ledger made anew at the next Write shares them with the
    // one that failed.
    using Doubts = std::shared_ptr<std::vector<LedgerEntry>>;
    CMirroredLedger(std::unique_ptr<CLedger> server, std::unique_ptr<CLedger> copy,
                    Doubts doubts = std::make_shared<std::vector<LedgerEntry>>());

    std::optional<LedgerFailure> Load() override;
    std::optional<LedgerEntry> Find(std::string_view kind, std::string_view identity) const override;
    std::optional<LedgerEntry> FindChip(std::string_view chipSerial) const override;
    long long LastRun(std::string_view station, std::string_view port) const override;
    std::optional<LedgerEntry> LastCounted(std::string_view station, std::string_view port) const override;
    Reservation Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure) override;
    std::optional<LedgerFailure> Record(const LedgerEntry& entry) override;
    std::optional<LedgerFailure> LookupFailure() const override;
    std::vector<std::size_t> IssuedAmong(std::string_view kind, std::span<const std::string> identities) const override;
    std::vector<std::size_t> ReservedAmong(std::string_view kind, std::span<const std::string> identities,
                                           std::string_view station, std::string_view port) const override;

private:
    // Whether the server holds entry, whose call failed, as sent; asked on a new connection.
    // When it cannot tell now (or the call was given up), entry is in doubt until a Load can ask.
    bool HeldAsSent(const LedgerEntry& entry);
    // The server's answer about entry: nothing when it cannot tell.
    std::optional<bool> ReadBack(const LedgerEntry& entry) const;
    // Makes the copy agree with what the server took of the entries in doubt.
    std::optional<LedgerFailure> SettleDoubts();

    std::unique_ptr<CLedger> m_server;
    std::unique_ptr<CLedger> m_copy;
    Doubts m_doubts;
};

// The ledger a series keeps: the records folder's (recordsLedger) when connection, the
// settings file's [Ledger] Connection, is empty; otherwise the database server it names,
// waited on as wait says, with recordsLedger as the station's copy. The ledgers of one process
// on one connection string share their entries in doubt: a process is one station.
std::unique_ptr<CLedger> MakeLedger(std::string_view connection, std::unique_ptr<CLedger> recordsLedger,
                                    ServerWait wait = {});
