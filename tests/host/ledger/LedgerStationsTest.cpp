// Four stations sharing the test server's ledger at once, each a production series on a
// simulated reader, a few hundred tags each, with their connections dropped at random; the
// full count is the bench (ledger_stations_run).
#include "OdbcTestServer.h"
#include "bench/LedgerStations.h"

#include <gtest/gtest.h>

#include <filesystem>

class LedgerStations : public OnTestServer {};

TEST_F(LedgerStations, StationsFromOneStartIssueEveryIdentityOnceThroughDroppedConnections)
{
    LedgerStationsSetup setup;
    setup.connection = m_connection;
    setup.start = FreshStart();
    setup.records = std::filesystem::temp_directory_path() / ("ledger-stations-" + std::to_string(setup.start));
    setup.tagsPerStation = 500;
    setup.dropEveryMilliseconds = 300;
    const LedgerStationsFigures figures = RunLedgerStations(setup);
    std::filesystem::remove_all(setup.records);
    ASSERT_EQ(figures.failure, "");
    for (const LedgerStationsProperty& property : figures.properties)
        EXPECT_EQ(property.violations, 0) << property.name;
    EXPECT_EQ(figures.counted, 4 * setup.tagsPerStation);
    EXPECT_GT(figures.drops, 0);
    EXPECT_GT(figures.stops, 0) << "the stations met a dropped connection";
    EXPECT_GT(figures.passedOver, 0) << "the stations met each other's identities";
}
