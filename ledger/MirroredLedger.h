#pragma once
#include "ledger/Ledger.h"
#include "ledger/LedgerWait.h"

#include <memory>

// The ledger of a station whose identities are kept in a database server: the server decides
// what is issued, and the station's own journal in the records folder keeps its copy of every
// entry, with the run and override rows that are the station's alone. An entry goes to the
// server first; the copy follows only what the server took.
class CMirroredLedger final : public CLedger {
public:
    CMirroredLedger(std::unique_ptr<CLedger> server, std::unique_ptr<CLedger> copy);

    std::optional<LedgerFailure> Load() override;
    std::optional<LedgerEntry> Find(std::string_view kind, std::string_view identity) const override;
    std::optional<LedgerEntry> FindChip(std::string_view chipSerial) const override;
    long long LastRun(std::string_view station, std::string_view port) const override;
    std::optional<LedgerEntry> LastCounted(std::string_view station, std::string_view port) const override;
    Reservation Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure) override;
    std::optional<LedgerFailure> Record(const LedgerEntry& entry) override;
    std::optional<LedgerFailure> LookupFailure() const override;
    std::vector<std::size_t> IssuedAmong(std::string_view kind, std::span<const std::string> identities) const override;

private:
    std::unique_ptr<CLedger> m_server;
    std::unique_ptr<CLedger> m_copy;
};

// The ledger a series keeps: the records folder's (recordsLedger) when connection, the
// settings file's [Ledger] Connection, is empty; otherwise the database server it names,
// waited on as wait says, with recordsLedger as the station's copy.
std::unique_ptr<CLedger> MakeLedger(std::string_view connection, std::unique_ptr<CLedger> recordsLedger,
                                    ServerWait wait = {});
