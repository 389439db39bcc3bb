#pragma once
#include "ledger/OdbcConnection.h"
#include "overview/LedgerSource.h"

#include <set>
#include <string>

// The ledger in a database server, read through ODBC with an account that may only read it:
// the table holds each identity's latest state, and each time the server changed a row (its
// server time) the overview reads it again as that identity's newest row. The table keeps no
// run rows nor the stations' UTC offsets: on a database the stations show as running or
// silent, and times are UTC.
class COdbcRows final : public CLedgerSource {
public:
    // connection: an ODBC connection string; kept for reconnecting, and shown nowhere.
    explicit COdbcRows(std::string connection);

    bool ReadSome(const Sink& sink, std::size_t maxBytes, std::optional<std::string>& failure) override;
    long long UnreadableRows() const override { return 0; }

private:
    std::string Failure(const OdbcError& error) const;

    const std::string m_connectionString;
    COdbcConnection m_connection;
    std::optional<RecordTime> m_since;  // the latest server time read
    std::set<std::string> m_readAtSince; // the rows read with that server time
};
