// The table a database administrator makes for the shared ledger, on a database of its own on
// the test server: the shipped script as printed, and tables or accounts that cannot guard the
// identities, which a station refuses in the words a DBA uses.
#include "OdbcTestServer.h"
#include "ledger/OdbcLedger.h"
#include "ledger/Utf16.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// The columns alone, without any unique key, so that a test can put different keys on them and see
// which ones a station accepts.
constexpr std::string_view kGuideColumns =
    "kind VARCHAR(64) NOT NULL, identity_hex VARCHAR(32) NOT NULL, state VARCHAR(24) NOT NULL, "
    "station_utc TIMESTAMP WITH TIME ZONE NOT NULL, server_time TIMESTAMP WITH TIME ZONE DEFAULT CURRENT_TIMESTAMP NOT NULL, "
    "station VARCHAR(64) NOT NULL, port VARCHAR(32) NOT NULL, page VARCHAR(64) NOT NULL, chip VARCHAR(32) NOT NULL, "
    "chip_serial VARCHAR(32) NOT NULL, run_number BIGINT NOT NULL, tag_counter BIGINT, list_line BIGINT, "
    "list_file VARCHAR(260) NOT NULL";
// Has event in place of state, and a note at the end. One identity gets several rows here, so
// there is no unique key on kind and identity to ask for.
constexpr std::string_view kGuideEventColumns =
    "kind VARCHAR(64) NOT NULL, identity_hex VARCHAR(32) NOT NULL, event VARCHAR(24) NOT NULL, "
    "station_utc TIMESTAMP WITH TIME ZONE NOT NULL, server_time TIMESTAMP WITH TIME ZONE DEFAULT CURRENT_TIMESTAMP NOT NULL, "
    "station VARCHAR(64) NOT NULL, port VARCHAR(32) NOT NULL, page VARCHAR(64) NOT NULL, chip VARCHAR(32) NOT NULL, "
    "chip_serial VARCHAR(32) NOT NULL, run_number BIGINT NOT NULL, tag_counter BIGINT, list_line BIGINT, "
    "list_file VARCHAR(260) NOT NULL, note VARCHAR(1000) NOT NULL";

// A database made for one test and dropped after it, with the logins the test made.
class OdbcTable : public OnTestServer {
protected:
    void SetUp() override
    {
        OnTestServer::SetUp();
        // A skip in the base SetUp returns from that function alone, so the derived one has to
        // check for it before it touches the server.
        if (IsSkipped())
            return;
        m_database = "korvel_table_" + std::to_string(std::random_device()());
        // m_server stays connected to the test server's usual database, because PostgreSQL does
        // not let a session drop the database it is connected to. m_owner works inside the new
        // one.
        ASSERT_FALSE(m_server.Open(m_connection));
        Run(m_server, "CREATE DATABASE " + m_database);
        ASSERT_FALSE(m_owner.Open(Connection("korvel", ConnectionValue(m_connection, "Pwd").value_or(""))));
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped or failed SetUp as well. Without a server
        // connection there is nothing to drop.
        if (!m_server.IsOpen())
            return;
        m_owner.Close();
        // FORCE ends sessions that are still open in the database. It has to go before the roles,
        // because PostgreSQL refuses to drop a role that still holds rights on objects, and those
        // rights vanish with the tables.
        Run(m_server, "DROP DATABASE " + m_database + " WITH (FORCE)");
        for (const std::string& role : m_roles)
            Run(m_server, "DROP ROLE " + role);
    }

    static void Run(const COdbcConnection& connection, const std::string& sql)
    {
        COdbcStatement statement(connection);
        // Reports a failing statement with its SQL and the server's text but lets the caller go
        // on, so one failed DROP in TearDown does not keep the others from running.
        const std::optional<OdbcError> error = statement.Execute(sql);
        EXPECT_FALSE(error) << sql << ": " << (error ? error->text : "");
    }
    // The short form runs inside the test's own database, as the account that made the connection
    // m_owner.
    void Run(const std::string& sql) { Run(m_owner, sql); }

    std::string Connection(const std::string& user, const std::string& password) const
    {
        return "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + ConnectionValue(m_connection, "Port").value_or("") +
               ";Database=" + m_database + ";Uid=" + user + ";Pwd=" + password;
    }
    // A new login, a member of the roles named; its connection string.
    std::string Login(const std::string& roles = "")
    {
        // The name is noted for TearDown before the role is created. It is also the last in
        // m_roles from here on, which the tests use to grant rights to the newest login.
        const std::string name = m_roles.emplace_back("station_" + std::to_string(std::random_device()()));
        Run(m_server, "CREATE ROLE " + name + " LOGIN PASSWORD 'pw-" + name + "'" + (roles.empty() ? "" : " IN ROLE " + roles));
        return Connection(name, "pw-" + name);
    }
    std::wstring LoadFailure(const std::string& connection)
    {
        // Empty text means that Load succeeded, so a test can compare one string for both
        // outcomes.
        const std::optional<LedgerFailure> failure = COdbcLedger(connection).Load();
        return failure ? failure->reason : L"";
    }

    std::string m_database;
    COdbcConnection m_server, m_owner;
    std::vector<std::string> m_roles;
};

// Leaves the state at its default; the test sets Counted on a second entry for the same identity.
LedgerEntry Reserved(const std::string& identity)
{
    LedgerEntry entry;
    entry.kind = entry.page = "EM4001 batch";
    entry.identity = identity;
    entry.time = RecordTime{2026, 12, 17, 9, 0, 0, 0};
    entry.station = "STATION-1";
    entry.port = "COM3";
    return entry;
}

} // namespace

TEST_F(OdbcTable, TheShippedScriptRunsAsPrintedAndGivesAStationAndAReaderTheirRights)
{
    std::ifstream file(KORVEL_SOURCE_DIR "/release/ledger-postgresql.sql");
    ASSERT_TRUE(file);
    std::stringstream text;
    text << file.rdbuf();
    Run(text.str()); // the whole file as one batch, as psql -f would run it
    // Roles belong to the whole PostgreSQL server and outlive the database, so the two that come
    // from the script are listed here for TearDown to drop.
    m_roles.insert(m_roles.end(), {"korvel_station", "korvel_reader"});

    COdbcLedger station(Login("korvel_station"));
    ASSERT_FALSE(station.Load());
    std::optional<LedgerFailure> failure;
    EXPECT_EQ(station.Reserve(Reserved("01"), failure), Reservation::Reserved);
    EXPECT_EQ(station.Reserve(Reserved("01"), failure), Reservation::Taken);
    LedgerEntry counted = Reserved("01");
    counted.state = EntryState::Counted;
    EXPECT_FALSE(station.Record(counted));
    COdbcStatement events(m_owner);
    // Read through the owner's connection. Finding counted directly behind reserved also shows
    // that the refused second reservation left no event between them.
    ASSERT_FALSE(events.Execute("SELECT event FROM issued_identity_events WHERE identity_hex = '01' ORDER BY server_time"));
    std::optional<OdbcError> error;
    for (const char* event : {"reserved", "counted"}) {
        ASSERT_TRUE(events.Fetch(error));
        EXPECT_EQ(events.Text(1), event);
    }

    // Load turns this account away for want of the insert right, although it may read, so the lack
    // shows at the start and not at the first reservation.
    EXPECT_EQ(LoadFailure(Login("korvel_reader")), L"this account may not insert into issued_identities");
}

TEST_F(OdbcTable, AStationRefusesATableWithoutTheKeyOrAnAccountWithoutItsRights)
{
    // The primary key is on id alone. It makes rows unique but would let the same kind and
    // identity in twice, which is what a station has to refuse.
    Run("CREATE TABLE issued_identities (id BIGSERIAL PRIMARY KEY, " + std::string(kGuideColumns) + ")");
    Run("CREATE TABLE issued_identity_events (" + std::string(kGuideEventColumns) + ")");
    const std::string station = Login();
    Run("GRANT SELECT, INSERT, UPDATE ON issued_identities TO " + m_roles.back());
    Run("GRANT SELECT, INSERT ON issued_identity_events TO " + m_roles.back());
    // A BIGSERIAL column draws its default from a sequence, and inserting with that default needs
    // a right on the sequence besides the one on the table.
    Run("GRANT USAGE ON SEQUENCE issued_identities_id_seq TO " + m_roles.back());
    EXPECT_EQ(LoadFailure(station), L"the table has no unique key on kind and identity");
    Run("CREATE UNIQUE INDEX issued_identities_identity ON issued_identities (identity_hex)");
    EXPECT_EQ(LoadFailure(station), L"the table has no unique key on kind and identity") << "one column of the two";
    // The columns stand in the opposite order to the message. The order makes no difference to
    // uniqueness, so this key is accepted.
    Run("CREATE UNIQUE INDEX issued_identities_key ON issued_identities (identity_hex, kind)");
    EXPECT_EQ(LoadFailure(station), L"");

    // The first three accounts lack something on the identities table, the next two on the events
    // table, and the last has all that is needed. Where several rights are missing, the first is
    // named, in the order read, insert, update.
    const struct {
        const char* rights;
        const char* eventRights;
        const wchar_t* missing;
    } accounts[] = {
        {"", "SELECT, INSERT", L"this account may not read issued_identities"},
        {"SELECT", "SELECT, INSERT", L"this account may not insert into issued_identities"},
        {"SELECT, INSERT", "SELECT, INSERT", L"this account may not update issued_identities"},
        {"SELECT, INSERT, UPDATE", "", L"this account may not read issued_identity_events"},
        {"SELECT, INSERT, UPDATE", "SELECT", L"this account may not insert into issued_identity_events"},
        {"SELECT, INSERT, UPDATE", "SELECT, INSERT", L""},
    };
    for (const auto& account : accounts) {
        const std::string connection = Login();
        // GRANT with an empty list is not valid SQL, so an account without rights simply gets no
        // grant.
        if (*account.rights)
            Run(std::string("GRANT ") + account.rights + " ON issued_identities TO " + m_roles.back());
        if (*account.eventRights)
            Run(std::string("GRANT ") + account.eventRights + " ON issued_identity_events TO " + m_roles.back());
        EXPECT_EQ(LoadFailure(connection), account.missing) << account.rights << " / " << account.eventRights;
    }
}

TEST_F(OdbcTable, AnAccountThatMayNotCreateTheMissingTableIsToldSo)
{
    // The new database holds no tables yet. Load makes a missing table where the account may do
    // so; this login was given no role, and the reason has to name both the missing table and the
    // missing right.
    EXPECT_EQ(LoadFailure(Login()), L"the table issued_identities is missing and this account may not create it");
}
