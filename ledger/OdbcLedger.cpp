#include "ledger/OdbcLedger.h"

#include "ledger/Utf16.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

namespace {

const std::string kSelectColumns = "SELECT " + std::string(kIssuedIdentityColumns) + " FROM issued_identities ";

constexpr std::array<std::pair<EntryState, std::string_view>, 6> kStateNames = {{
    {EntryState::Reserved, "reserved"},
    {EntryState::Counted, "counted"},
    {EntryState::WrittenNotVerified, "written-not-verified"},
    {EntryState::Released, "released"},
    {EntryState::VerifiedNotLocked, "verified-not-locked"},
    {EntryState::Override, "override"}, // an event, never an identity's state
}};

EntryState StateNamed(std::string_view name)
{
    for (const auto& [state, known] : kStateNames) {
        if (known == name)
            return state;
    }
    return EntryState::Reserved;
}

} // namespace

std::optional<std::string_view> StateName(EntryState state)
{
    for (const auto& [known, name] : kStateNames) {
        if (known == state)
            return name;
    }
    return std::nullopt;
}

// The row the statement stands on, in the order of kIssuedIdentityColumns.
LedgerEntry EntryOfRow(COdbcStatement& statement)
{
    LedgerEntry entry;
    entry.kind = statement.Text(1).value_or("");
    entry.identity = statement.Text(2).value_or("");
    entry.state = StateNamed(statement.Text(3).value_or(""));
    entry.time = statement.Time(4).value_or(RecordTime{});
    entry.station = statement.Text(5).value_or("");
    entry.port = statement.Text(6).value_or("");
    entry.page = statement.Text(7).value_or("");
    entry.chip = statement.Text(8).value_or("");
    entry.chipSerial = statement.Text(9).value_or("");
    entry.run = statement.Number(10).value_or(0);
    entry.counter = statement.Number(11);
    entry.listLine = statement.Number(12);
    entry.listFile = statement.Text(13).value_or("");
    return entry;
}

namespace {

// The entry's columns after its kind and identity, in the order the INSERT and UPDATE below name them.
std::vector<OdbcValue> EntryValues(const LedgerEntry& entry, std::string_view state)
{
    return {std::string(state), entry.time,    entry.station,  entry.port,     entry.page,
            entry.chip,         entry.chipSerial, entry.run,   entry.counter,  entry.listLine,
            entry.listFile};
}

constexpr std::string_view kInsert =
    "INSERT INTO issued_identities (kind, identity_hex, state, station_utc, station, port, page, chip, chip_serial, "
    "run_number, tag_counter, list_line, list_file) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

constexpr std::string_view kUpdate =
    "UPDATE issued_identities SET state = ?, station_utc = ?, station = ?, port = ?, page = ?, chip = ?, "
    "chip_serial = ?, run_number = ?, tag_counter = ?, list_line = ?, list_file = ?, server_time = CURRENT_TIMESTAMP "
    "WHERE kind = ? AND identity_hex = ?";

std::vector<OdbcValue> InsertValues(const LedgerEntry& entry, std::string_view state)
{
    std::vector<OdbcValue> values{entry.kind, entry.identity};
    for (OdbcValue& value : EntryValues(entry, state))
        values.push_back(std::move(value));
    return values;
}

// An event keeps what the entry says of its identity, and its note.
constexpr std::string_view kInsertEvent =
    "INSERT INTO issued_identity_events (kind, identity_hex, event, station_utc, station, port, page, chip, chip_serial, "
    "run_number, tag_counter, list_line, list_file, note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

std::vector<OdbcValue> EventValues(const LedgerEntry& entry, std::string_view event)
{
    std::vector<OdbcValue> values = InsertValues(entry, event);
    values.emplace_back(entry.note);
    return values;
}

std::vector<OdbcValue> UpdateValues(const LedgerEntry& entry, std::string_view state)
{
    std::vector<OdbcValue> values = EntryValues(entry, state);
    values.emplace_back(entry.kind);
    values.emplace_back(entry.identity);
    return values;
}

} // namespace

std::wstring ServerWhere(const std::string& connection)
{
    if (auto source = ConnectionValue(connection, "DSN"))
        return Utf8ToWideText(*source);
    std::string where = ConnectionValue(connection, "SERVER").value_or("");
    if (auto database = ConnectionValue(connection, "DATABASE"))
        where += (where.empty() ? "" : "/") + *database;
    return where.empty() ? L"ledger database" : Utf8ToWideText(where);
}

namespace {

// The table's key already holds the identity: the one refusal that means "issued elsewhere".
// Any other refusal (a CHECK a DBA added, a column too narrow) is a failure like any other.
bool Refused(const OdbcError& error)
{
    constexpr long kServerDuplicateKey = 2627, kServerDuplicateIndex = 2601; // SQL Server's numbers
    return error.state == "23505" ||
           (error.state == "23000" && (error.native == kServerDuplicateKey || error.native == kServerDuplicateIndex));
}

// The account lacks a right on the table.
bool Denied(const OdbcError& error)
{
    constexpr long kServerPermissionDenied = 229, kServerColumnPermissionDenied = 230;
    return error.state == "42501" || error.native == kServerPermissionDenied || error.native == kServerColumnPermissionDenied;
}

// The table is not there.
bool Missing(const OdbcError& error)
{
    return error.state == "42P01" || error.state == "42S02";
}

// The statements that need each right the station uses; none of them touches a row.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kRightProbes = {{
    {"SELECT COUNT(*) FROM issued_identities WHERE 1 = 0", "this account may not read issued_identities"},
    {"INSERT INTO issued_identities (kind, identity_hex, state, station_utc, station, port, page, chip, chip_serial, "
     "run_number, tag_counter, list_line, list_file) SELECT kind, identity_hex, state, station_utc, station, port, "
     "page, chip, chip_serial, run_number, tag_counter, list_line, list_file FROM issued_identities WHERE 1 = 0",
     "this account may not insert into issued_identities"},
    {"UPDATE issued_identities SET state = state, station_utc = station_utc, station = station, port = port, "
     "page = page, chip = chip, chip_serial = chip_serial, run_number = run_number, tag_counter = tag_counter, "
     "list_line = list_line, list_file = list_file, server_time = server_time WHERE 1 = 0",
     "this account may not update issued_identities"},
    {"SELECT COUNT(*) FROM issued_identity_events WHERE 1 = 0", "this account may not read issued_identity_events"},
    {"INSERT INTO issued_identity_events (kind, identity_hex, event, station_utc, station, port, page, chip, "
     "chip_serial, run_number, tag_counter, list_line, list_file, note) SELECT kind, identity_hex, event, station_utc, "
     "station, port, page, chip, chip_serial, run_number, tag_counter, list_line, list_file, note "
     "FROM issued_identity_events WHERE 1 = 0",
     "this account may not insert into issued_identity_events"},
}};

// The columns both tables have after an identity and its state or event; time: the server's own
// name for a date and time type (timestamp on one, datetime on another).
std::string EntryColumns(const std::string& time)
{
    return "station_utc " + time + " NOT NULL, server_time " + time + " DEFAULT CURRENT_TIMESTAMP NOT NULL, "
           "station NCHAR VARYING(64) NOT NULL, port NCHAR VARYING(32) NOT NULL, page NCHAR VARYING(64) NOT NULL, "
           "chip NCHAR VARYING(32) NOT NULL, chip_serial VARCHAR(32) NOT NULL, run_number BIGINT NOT NULL, "
           "tag_counter BIGINT, list_line BIGINT, list_file NCHAR VARYING(260) NOT NULL";
}

// The tables the station makes when they are missing: one row per identity, under the key that
// guards it, and beside it every event of every identity, kept as it came.
struct LedgerTable {
    std::string_view name;
    std::string (*columns)(const std::string& time);
    std::string_view index;
};
constexpr std::array<LedgerTable, 2> kTables = {{
    {"issued_identities",
     [](const std::string& time) {
         return "kind NCHAR VARYING(64) NOT NULL, identity_hex VARCHAR(32) NOT NULL, state VARCHAR(24) NOT NULL, " +
                EntryColumns(time) + ", PRIMARY KEY (kind, identity_hex)";
     },
     "CREATE INDEX issued_identities_chip ON issued_identities (chip_serial)"},
    {"issued_identity_events",
     [](const std::string& time) {
         return "kind NCHAR VARYING(64) NOT NULL, identity_hex VARCHAR(32) NOT NULL, event VARCHAR(24) NOT NULL, " +
                EntryColumns(time) + ", note NCHAR VARYING(1000) NOT NULL";
     },
     "CREATE INDEX issued_identity_events_identity ON issued_identity_events (kind, identity_hex)"},
}};

// Reads the statement's first row, when it has one, into found.
auto FirstRow(std::optional<LedgerEntry>& found)
{
    return [&found](COdbcStatement& statement) {
        std::optional<OdbcError> error;
        if (statement.Fetch(error))
            found = EntryOfRow(statement);
        return error;
    };
}

} // namespace

COdbcLedger::COdbcLedger(std::string connection, std::chrono::seconds timeout)
    : m_connectionString(std::move(connection)), m_timeout(timeout), m_where(ServerWhere(m_connectionString))
{
}

LedgerFailure COdbcLedger::Failure(const OdbcError& error) const
{
    return LedgerFailure{m_where, Utf8ToWideText(error.text), true};
}

std::optional<OdbcError> COdbcLedger::Run(std::string_view sql, std::span<const OdbcValue> values,
                                          const StatementResult& result) const
{
    std::optional<OdbcError> error;
    {
        COdbcStatement statement(m_connection);
        error = statement.Execute(sql, values);
        if (!error && result)
            error = result(statement);
    }
    if (error && !Refused(*error))
        m_connection.Close();
    return error;
}

void COdbcLedger::Look(std::string_view sql, std::span<const OdbcValue> values, const StatementResult& result) const
{
    if (std::optional<OdbcError> error = Run(sql, values, result); error && !m_lookupFailure)
        m_lookupFailure = error;
}

std::optional<LedgerFailure> COdbcLedger::LookupFailure() const
{
    if (m_lookupFailure)
        return Failure(*m_lookupFailure);
    return std::nullopt;
}

std::optional<LedgerFailure> COdbcLedger::Load()
{
    m_lookupFailure.reset();
    // A connection the server dropped while the station stood still shows it here; one new
    // connection then.
    if (m_connection.IsOpen() && !CheckTable())
        return std::nullopt;
    std::optional<OdbcError> error = m_connection.Open(m_connectionString, m_timeout);
    m_oneStatement = m_connection.ServerName() == "PostgreSQL";
    if (!error)
        error = CreateTablesIfMissing();
    if (!error)
        error = CheckTable();
    if (!error)
        return std::nullopt;
    m_connection.Close();
    return Failure(*error);
}

std::optional<OdbcError> COdbcLedger::CreateTablesIfMissing()
{
    for (const LedgerTable& table : kTables) {
        if (std::optional<OdbcError> error = CreateTableIfMissing(table.name, table.columns, table.index))
            return error;
    }
    return std::nullopt;
}

std::optional<OdbcError> COdbcLedger::CreateTableIfMissing(std::string_view table,
                                                           std::string (*columns)(const std::string& time),
                                                           std::string_view index)
{
    const std::string name(table);
    const std::string probe = "SELECT COUNT(*) FROM " + name + " WHERE 1 = 0";
    COdbcStatement statement(m_connection);
    const std::optional<OdbcError> absent = statement.Execute(probe);
    if (!absent || !Missing(*absent))
        return std::nullopt; // there, or not readable: the check says which
    std::optional<OdbcError> error;
    if (!SQL_SUCCEEDED(SQLGetTypeInfoW(statement.Handle(), SQL_TYPE_TIMESTAMP)) || !statement.Fetch(error))
        return error.value_or(statement.Diagnostic());
    const std::string time = statement.Text(1).value_or("TIMESTAMP");
    const std::optional<OdbcError> created = statement.Execute("CREATE TABLE " + name + " (" + columns(time) + ")");
    if (!created)
        return statement.Execute(index);
    // Another station may have created it in the meantime.
    if (!statement.Execute(probe))
        return std::nullopt;
    if (Denied(*created))
        return OdbcError{created->state, "the table " + name + " is missing and this account may not create it"};
    return created;
}

std::optional<OdbcError> COdbcLedger::CheckTable() const
{
    for (const auto& [sql, missingRight] : kRightProbes) {
        COdbcStatement statement(m_connection);
        if (std::optional<OdbcError> error = statement.Execute(sql))
            return Denied(*error) ? OdbcError{error->state, std::string(missingRight)} : *error;
    }
    // Without a unique key on exactly these two columns, two stations reserve one identity.
    COdbcStatement statement(m_connection);
    const std::u16string wide = u"issued_identities";
    OdbcText table(wide.begin(), wide.end());
    if (!SQL_SUCCEEDED(SQLStatisticsW(statement.Handle(), nullptr, 0, nullptr, 0, table.data(),
                                      static_cast<SQLSMALLINT>(table.size()), SQL_INDEX_UNIQUE, SQL_QUICK)))
        return statement.Diagnostic();
    std::map<std::string, std::set<std::string>> uniqueKeys; // index name -> its columns
    std::optional<OdbcError> error;
    while (statement.Fetch(error)) {
        const std::optional<long long> unique = statement.Number(4); // NON_UNIQUE: 0 for a unique index
        const std::optional<std::string> index = statement.Text(6);
        std::string column = statement.Text(9).value_or("");
        std::transform(column.begin(), column.end(), column.begin(), [](unsigned char c) { return std::tolower(c); });
        if (unique == 0 && index)
            uniqueKeys[*index].insert(column);
    }
    if (error)
        return error;
    const std::set<std::string> guard = {"identity_hex", "kind"};
    for (const auto& [index, columns] : uniqueKeys) {
        if (columns == guard)
            return std::nullopt;
    }
    return OdbcError{"42000", "the table has no unique key on kind and identity"};
}

std::optional<LedgerEntry> COdbcLedger::Find(std::string_view kind, std::string_view identity) const
{
    std::optional<LedgerEntry> found;
    const OdbcValue key[] = {std::string(kind), std::string(identity)};
    Look(kSelectColumns + "WHERE kind = ? AND identity_hex = ? AND state <> 'released'", key,
         FirstRow(found));
    return found;
}

namespace {

// Whether the server reads many identities from one array value (PostgreSQL does); others are
// given one parameter per identity.
bool ReadsArrays(const COdbcConnection& connection)
{
    SQLWCHAR name[32] = {};
    SQLSMALLINT bytes = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(connection.Handle(), SQL_DBMS_NAME, name, sizeof name, &bytes)))
        return false;
    return std::u16string(name, name + bytes / sizeof(SQLWCHAR)) == u"PostgreSQL";
}

} // namespace

// Each identity is bound, never written into the statement. One array value holds any number
// of them; one parameter each, a statement takes only so many (SQL Server some two thousand).
std::vector<std::size_t> COdbcLedger::PositionsAmong(std::string_view select, const std::vector<OdbcValue>& values,
                                                     std::span<const std::string> identities) const
{
    constexpr std::size_t kParameterSlice = 1000;
    const bool array = ReadsArrays(m_connection);
    const std::size_t slice = array ? std::max<std::size_t>(identities.size(), 1) : kParameterSlice;
    std::vector<std::size_t> found;
    std::unordered_map<std::string_view, std::vector<std::size_t>> positions; // an identity may stand at several
    for (std::size_t start = 0; start < identities.size(); start += slice) {
        const std::span<const std::string> part = identities.subspan(start, std::min(slice, identities.size() - start));
        std::string sql(select);
        std::vector<OdbcValue> partValues = values;
        positions.clear();
        for (std::size_t i = 0; i < part.size(); ++i)
            positions[part[i]].push_back(start + i);
        if (array) {
            // Recorded identities are hexadecimal digits: none needs quoting in the array's text.
            std::string list = "{";
            for (const std::string& identity : part)
                list.append(list.size() > 1 ? "," : "").append(identity);
            partValues.emplace_back(list + "}");
            // Behind a sub-select the server cannot count the array and plans one look into the
            // key's index per identity; counting a long one, it may read a table of some hundred
            // thousand rows whole instead, for every slice.
            sql += "identity_hex = ANY(CAST((SELECT ?) AS VARCHAR(32)[]))";
        } else {
            sql += "identity_hex IN (";
            for (std::size_t i = 0; i < part.size(); ++i)
                sql += i == 0 ? "?" : ", ?";
            sql += ")";
            partValues.insert(partValues.end(), part.begin(), part.end());
        }
        Look(sql, partValues, [&](COdbcStatement& statement) {
            std::optional<OdbcError> error;
            while (statement.Fetch(error)) {
                const auto at = positions.find(statement.Text(1).value_or(""));
                if (at != positions.end())
                    found.insert(found.end(), at->second.begin(), at->second.end());
            }
            return error;
        });
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::size_t> COdbcLedger::IssuedAmong(std::string_view kind, std::span<const std::string> identities) const
{
    return PositionsAmong("SELECT identity_hex FROM issued_identities WHERE kind = ? AND state <> 'released' AND ",
                          {std::string(kind)}, identities);
}

std::vector<std::size_t> COdbcLedger::ReservedAmong(std::string_view kind, std::span<const std::string> identities,
                                                    std::string_view station, std::string_view port) const
{
    return PositionsAmong("SELECT identity_hex FROM issued_identities WHERE kind = ? AND state = 'reserved' "
                          "AND station = ? AND port = ? AND ",
                          {std::string(kind), std::string(station), std::string(port)}, identities);
}

std::optional<LedgerEntry> COdbcLedger::FindChip(std::string_view chipSerial) const
{
    std::optional<LedgerEntry> found;
    if (chipSerial.empty())
        return found;
    const OdbcValue key[] = {std::string(chipSerial)};
    Look(kSelectColumns + "WHERE chip_serial = ? AND state = 'counted' ORDER BY station_utc DESC", key,
         FirstRow(found));
    return found;
}

long long COdbcLedger::LastRun(std::string_view station, std::string_view port) const
{
    long long last = 0;
    const OdbcValue key[] = {std::string(station), std::string(port)};
    Run("SELECT MAX(run_number) FROM issued_identities WHERE station = ? AND port = ?", key,
        [&](COdbcStatement& statement) {
            std::optional<OdbcError> error;
            if (statement.Fetch(error))
                last = statement.Number(1).value_or(0);
            return error;
        });
    return last;
}

std::optional<LedgerEntry> COdbcLedger::LastCounted(std::string_view station, std::string_view port) const
{
    std::optional<LedgerEntry> found;
    const OdbcValue key[] = {std::string(station), std::string(port)};
    Look(kSelectColumns + "WHERE station = ? AND port = ? AND state = 'counted' ORDER BY station_utc DESC",
         key, FirstRow(found));
    return found;
}

std::optional<OdbcError> COdbcLedger::InTransaction(const std::function<std::optional<OdbcError>()>& change)
{
    if (!m_connection.IsOpen())
        return OdbcError{"08003", "not connected to the database"};
    std::optional<OdbcError> error = m_connection.Begin();
    if (!error)
        error = change();
    if (!error)
        error = m_connection.Commit();
    else if (m_connection.IsOpen())
        m_connection.Rollback();
    if (error && !Refused(*error))
        m_connection.Close();
    return error;
}

std::optional<OdbcError> COdbcLedger::Event(const LedgerEntry& entry) const
{
    return Run(kInsertEvent, EventValues(entry, *StateName(entry.state)));
}

// PostgreSQL takes the row's change and its event as one statement, which is atomic by itself
// and costs one round trip; elsewhere they are two statements in a transaction.
std::optional<OdbcError> COdbcLedger::ChangeRow(std::string_view change, std::vector<OdbcValue> values,
                                                const LedgerEntry& entry, long long& changed)
{
    const auto count = [&](COdbcStatement& statement) {
        changed = statement.ChangedRows();
        return std::optional<OdbcError>();
    };
    if (m_oneStatement) {
        values.emplace_back(entry.note);
        return Run("WITH changed AS (" + std::string(change) + " RETURNING " + std::string(kIssuedIdentityColumns) +
                       ") INSERT INTO issued_identity_events (kind, identity_hex, event, station_utc, station, port, "
                       "page, chip, chip_serial, run_number, tag_counter, list_line, list_file, note) SELECT " +
                       std::string(kIssuedIdentityColumns) + ", ? FROM changed",
                   values, count);
    }
    return InTransaction([&] {
        std::optional<OdbcError> error = Run(change, values, count);
        return error || changed == 0 ? error : Event(entry);
    });
}

// A released identity's row is taken back by the one station whose update finds it still released.
Reservation COdbcLedger::Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure)
{
    LedgerEntry reserved = entry;
    reserved.state = EntryState::Reserved;
    long long changed = 0;
    std::optional<OdbcError> error = ChangeRow(kInsert, InsertValues(reserved, "reserved"), reserved, changed);
    if (!error)
        return Reservation::Reserved;
    if (Refused(*error)) {
        error = ChangeRow(std::string(kUpdate) + " AND state = 'released'", UpdateValues(reserved, "reserved"), reserved,
                          changed);
        if (!error)
            return changed == 0 ? Reservation::Taken : Reservation::Reserved;
    }
    failure = Failure(*error);
    return Reservation::Failed;
}

// An identity's later state changes its row and adds its event, together; an override is an
// event of its identity alone.
std::optional<LedgerFailure> COdbcLedger::Record(const LedgerEntry& entry)
{
    std::optional<OdbcError> error;
    if (entry.state == EntryState::Override) {
        error = Event(entry);
    } else if (IsIdentityState(entry.state)) {
        const std::string_view state = *StateName(entry.state);
        long long changed = 0;
        error = ChangeRow(kUpdate, UpdateValues(entry, state), entry, changed);
        // An identity recorded without a reservation before it.
        if (!error && changed == 0)
            error = ChangeRow(kInsert, InsertValues(entry, state), entry, changed);
    }
    if (error)
        return Failure(*error);
    return std::nullopt;
}
