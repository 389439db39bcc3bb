#pragma once
#include "ledger/Ledger.h"
#include "ledger/OdbcStatement.h"

#include <chrono>
#include <functional>
#include <span>
#include <string>

// The ledger in a database server that several stations share, reached through ODBC: the
// table issued_identities, one row per identity kind and identity holding its latest state, and
// beside it issued_identity_events, every reservation, later state and override as it came,
// never changed, added in the same transaction as the row's change.
// The table's key makes a reservation atomic: of two stations that insert the same identity,
// the server refuses the second; Load refuses a table without that key, or one the account
// may not read, insert into or update. A call that fails closes the connection until the next
// Load: a look-up then answers nothing and says so (LookupFailure), and the next reservation
// fails, so no tag is written on a ledger that is not there. A run's start and stop rows are
// the station's own record's business, not the server's.
// The columns of an issued_identities row that make a ledger entry, for a SELECT to name
// (readers may name more after them); EntryOfRow reads them back in this order.
inline constexpr std::string_view kIssuedIdentityColumns =
    "kind, identity_hex, state, station_utc, station, port, page, chip, chip_serial, run_number, tag_counter, "
    "list_line, list_file";
inline constexpr int kIssuedIdentityColumnCount = 13;
LedgerEntry EntryOfRow(COdbcStatement& statement);
// How the tables name an identity's state or an event ("counted", "override"); nothing for a
// run's entries, which the server does not keep.
std::optional<std::string_view> StateName(EntryState state);
// Where a failure says the ledger is: the data source, or the server and its database.
std::wstring ServerWhere(const std::string& connection);

class COdbcLedger final : public CLedger {
public:
    // connection: an ODBC connection string; it is kept for reconnecting, and shown nowhere.
    // timeout: how long the driver may wait for the server, where it can be told.
    explicit COdbcLedger(std::string connection, std::chrono::seconds timeout = std::chrono::seconds(5));

    // Connects (again, after a lost connection), creates the table when it is missing, and
    // checks that it can guard: its unique key, the account's rights.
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
    // What a statement gives when it ran: a row read, the rows changed, a failure of its own.
    using StatementResult = std::function<std::optional<OdbcError>(COdbcStatement&)>;

    std::optional<OdbcError> CreateTablesIfMissing();
    std::optional<OdbcError> CreateTableIfMissing(std::string_view table, std::string (*columns)(const std::string& time),
                                                  std::string_view index);
    // Why the table cannot guard the identities, in a DBA's words, or nothing.
    std::optional<OdbcError> CheckTable() const;
    // Runs sql with its values and hands the statement to result. A failure other than a
    // refused insert closes the connection (after the statement is gone), so that nothing
    // more goes onto a tag before the next Load connects again.
    std::optional<OdbcError> Run(std::string_view sql, std::span<const OdbcValue> values,
                                 const StatementResult& result = {}) const;
    // Run for a look-up: its failure is kept until the next Load.
    void Look(std::string_view sql, std::span<const OdbcValue> values, const StatementResult& result) const;
    // Runs change as one transaction, kept when change gives no error; a failure closes the
    // connection as Run's does.
    std::optional<OdbcError> InTransaction(const std::function<std::optional<OdbcError>()>& change);
    // Adds entry as an event of its identity.
    std::optional<OdbcError> Event(const LedgerEntry& entry) const;
    // Runs change, an INSERT or UPDATE of the identity's row with its values, and adds entry's
    // event when it changed a row; both are kept or neither. changed: the rows it changed.
    std::optional<OdbcError> ChangeRow(std::string_view change, std::vector<OdbcValue> values, const LedgerEntry& entry,
                                       long long& changed);
    LedgerFailure Failure(const OdbcError& error) const;
    // The positions, in order, of the identities that select (values bound to its first
    // parameters), completed by a condition on identity_hex, returns rows of.
    std::vector<std::size_t> PositionsAmong(std::string_view select, const std::vector<OdbcValue>& values,
                                            std::span<const std::string> identities) const;

    std::string m_connectionString;
    std::chrono::seconds m_timeout;
    std::wstring m_where; // the server or data source as the operator may see it
    mutable COdbcConnection m_connection;
    mutable std::optional<OdbcError> m_lookupFailure;
    bool m_oneStatement = false; // the server takes a row's change and its event in one statement
};
