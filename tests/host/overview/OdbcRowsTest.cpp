// The overview over the ledger in a database server: the stations' rows as the server holds
// them, rows changed since the last look read again, and a server that cannot be reached,
// named without its address or password.
#include "../ledger/OdbcTestServer.h"
#include "ledger/OdbcLedger.h"
#include "ledger/OdbcStatement.h"
#include "overview/LocalTime.h"
#include "overview/OdbcRows.h"
#include "overview/Overview.h"

namespace {

class OverviewOnDatabase : public OnTestServer {
protected:
    LedgerEntry Entry(const std::string& identity, EntryState state, int second) const
    {
        LedgerEntry entry;
        entry.state = state;
        entry.kind = entry.page = m_kind;
        entry.identity = identity;
        entry.time = {2026, 12, 17, 9, 0, second, 0};
        entry.station = m_station;
        entry.port = "COM3";
        entry.chip = "T55X7";
        entry.run = 5;
        return entry;
    }
    nlohmann::json Station(const nlohmann::json& figures) const
    {
        for (const nlohmann::json& station : figures["stations"]) {
            if (station["computer"] == m_station)
                return station;
        }
        return {};
    }

    // Identities no other test uses: the search finds an identity whatever its kind.
    std::string Identity(int n) const
    {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08X%02X", m_prefix, n);
        return digits;
    }

    const std::string m_kind = UniqueKind();
    const std::string m_station = "PC-" + m_kind.substr(5);
    const unsigned m_prefix = std::random_device()();
};

} // namespace

TEST_F(OverviewOnDatabase, ShowsTheServersRowsAndWhatChangedSince)
{
    COdbcLedger ledger(m_connection);
    ASSERT_FALSE(ledger.Load());
    std::optional<LedgerFailure> failure;
    for (int i = 1; i <= 3; ++i) {
        const std::string identity = Identity(i);
        ASSERT_EQ(ledger.Reserve(Entry(identity, EntryState::Reserved, i), failure), Reservation::Reserved);
        ASSERT_FALSE(ledger.Record(Entry(identity, EntryState::Counted, i)));
    }
    ASSERT_EQ(ledger.Reserve(Entry(Identity(4), EntryState::Reserved, 4), failure), Reservation::Reserved);

    COverview overview(std::make_unique<COdbcRows>(m_connection), 10);
    overview.Refresh();
    const std::int64_t now = *ParseLocalTime("2026-12-17T09:05");
    nlohmann::json figures = overview.Figures(now);
    EXPECT_EQ(figures["ledger"]["readable"], true) << figures["ledger"];
    EXPECT_EQ(Station(figures)["tagsInRun"], 3) << figures.dump(2);
    EXPECT_EQ(Station(figures)["state"], "running");

    // The reservation is counted meanwhile: read again, once.
    ASSERT_FALSE(ledger.Record(Entry(Identity(4), EntryState::Counted, 5)));
    overview.Refresh();
    overview.Refresh();
    figures = overview.Figures(now);
    EXPECT_EQ(Station(figures)["tagsInRun"], 4) << figures.dump(2);
    EXPECT_EQ(Station(figures)["lastIdentity"], Identity(4));
    const nlohmann::json rows = overview.Search(Identity(4)).value()["rows"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["state"], "reserved");
    EXPECT_EQ(rows[1]["state"], "counted");
    EXPECT_EQ(overview.ExportJson({.computer = m_station})["tags"].size(), 4u);
}

TEST_F(OverviewOnDatabase, AServerThatCannotBeReachedIsNamedWithoutItsAddressOrPassword)
{
    const std::string unreachable =
        "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=secretdb;Uid=secretuser;Pwd=secretword";
    COverview overview(std::make_unique<COdbcRows>(unreachable), 10);
    overview.Refresh();
    const nlohmann::json ledger = overview.Figures(0)["ledger"];
    EXPECT_EQ(ledger["readable"], false);
    const std::string problem = ledger["problem"];
    EXPECT_TRUE(problem.starts_with("ledger database: ")) << problem;
    for (const char* secret : {"127.0.0.1", "secretdb", "secretuser", "secretword"})
        EXPECT_EQ(problem.find(secret), std::string::npos) << problem;
}

TEST_F(OverviewOnDatabase, AnAccountThatMayOnlyReadTheTableSuffices)
{
    COdbcLedger ledger(m_connection);
    ASSERT_FALSE(ledger.Load());
    std::optional<LedgerFailure> failure;
    ASSERT_EQ(ledger.Reserve(Entry(Identity(1), EntryState::Reserved, 1), failure), Reservation::Reserved);

    // The grant the guide gives, for an account of this test's own.
    const std::string account = "overview_" + m_kind.substr(5, 12);
    COdbcConnection administrator;
    ASSERT_FALSE(administrator.Open(m_connection));
    for (const std::string& sql : {"CREATE ROLE " + account + " LOGIN PASSWORD 'read-only'",
                                   "GRANT SELECT ON issued_identities TO " + account}) {
        COdbcStatement statement(administrator);
        ASSERT_FALSE(statement.Execute(sql)) << sql;
    }
    std::string reader = m_connection;
    reader.replace(reader.find("Uid="), std::string::npos, "Uid=" + account + ";Pwd=read-only");

    COverview overview(std::make_unique<COdbcRows>(reader), 10);
    overview.Refresh();
    const nlohmann::json figures = overview.Figures(0);
    EXPECT_EQ(figures["ledger"]["readable"], true) << figures["ledger"];
    EXPECT_EQ(overview.Search(Identity(1)).value()["rows"].size(), 1u);
    COdbcStatement drop(administrator);
    drop.Execute("DROP OWNED BY " + account);
    drop.Execute("DROP ROLE " + account);
}
