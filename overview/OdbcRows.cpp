/*
 * Polls the issued_identities table and passes on the rows whose server time is new or was not
 * fully read before. The place reached is kept between calls as the latest server time seen,
 * together with keys for the rows already taken at that time. The connection is opened at the
 * first read, kept while reads succeed, and closed after a failed query so that the next call
 * opens it afresh.
 */
#include "overview/OdbcRows.h"

#include "ledger/OdbcLedger.h"

#include <tuple>
#include <vector>

namespace {

// The ledger's columns, then when the server last changed the row.
const std::string kSelect =
    "SELECT " + std::string(kIssuedIdentityColumns) + ", server_time FROM issued_identities";
// The server time is appended after the ledger's own columns, and result columns are numbered from
// one, hence one past their count.
constexpr int kServerTimeColumn = kIssuedIdentityColumnCount + 1;

// Compares the fields from year down to millisecond, the first difference deciding: 2026-12-31 is
// earlier than 2027-01-01 whatever the hours are.
bool Earlier(const RecordTime& a, const RecordTime& b)
{
    const auto fields = [](const RecordTime& t) {
        return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
    };
    return fields(a) < fields(b);
}

} // namespace

COdbcRows::COdbcRows(std::string connection) : m_connectionString(std::move(connection)) {}

// The driver's words, without any value of the connection string: not the server, database,
// account or data source either.
std::string COdbcRows::Failure(const OdbcError& error) const
{
    std::string text = error.text;
    for (const char* key : {"SERVER", "DATABASE", "UID", "USER", "DSN", "HOST", "PORT"}) {
        const std::optional<std::string> value = ConnectionValue(m_connectionString, key);
        // A key that is absent gives nothing to hide. A value of one character is passed over,
        // since that character may occur in ordinary words of the message.
        if (value && value->size() >= 2)
            HideText(text, *value);
    }
    return "ledger database: " + text;
}

// Passes on all the rows the query returns in one call, so the size limit has no name and no use
// here. The sink runs while the statement is still open.
bool COdbcRows::ReadSome(const Sink& sink, std::size_t, std::optional<std::string>& failure)
{
    failure.reset();
    if (!m_connection.IsOpen()) {
        if (const std::optional<OdbcError> error = m_connection.Open(m_connectionString)) {
            failure = Failure(*error);
            return false;
        }
    }
    std::optional<OdbcError> error;
    {
        // The inner block ends the statement's life before the connection may be closed below.
        COdbcStatement statement(m_connection);
        std::vector<OdbcValue> since;
        // The first read has no starting time and takes the whole table. Later reads bind the time
        // as a parameter.
        if (m_since)
            since.emplace_back(*m_since);
        // The comparison includes the last time itself, because more rows can appear with the same
        // server time after it was read. The ascending order lets the starting time move forward
        // row by row.
        error = statement.Execute(kSelect + (m_since ? " WHERE server_time >= ?" : "") +
                                      " ORDER BY server_time",
                                  since);
        while (!error && statement.Fetch(error)) {
            const LedgerEntry entry = EntryOfRow(statement);
            const RecordTime changed = statement.Time(kServerTimeColumn).value_or(RecordTime{});
            // Rows of the latest server time read come again: each is taken once.
            const std::string key = entry.kind + '\n' + entry.identity + '\n' + std::to_string(int(entry.state));
            if (m_since && changed == *m_since && m_readAtSince.contains(key))
                continue;
            // A later time makes the old keys needless. If A and B were read at 10:00, the next
            // query returns both again with a new C at 10:00, and C alone passes; a D at 10:01
            // then leaves just its own key in the set.
            if (!m_since || Earlier(*m_since, changed)) {
                m_since = changed;
                m_readAtSince.clear();
            }
            m_readAtSince.insert(key);
            sink(entry);
        }
    }
    if (error) {
        // The starting time and keys are kept, so rows passed on before the failure are not passed
        // on twice after reconnecting.
        m_connection.Close();
        failure = Failure(*error);
    }
    // False says there is no further slice to ask for, after a failure as well; the caller learns
    // of a failure from its text.
    return false;
}
