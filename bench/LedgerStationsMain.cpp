// Stations sharing one database ledger (the server named by KORVEL_TEST_ODBC; bench/run-ledger.sh
// starts one): four stations at 25 000 tags each with connections dropped at random; with
// "faults", four stations against replies lost by a relay, a hung server and a constraint that
// refuses, one after another; or, with "bench", what the ledger's round trips cost per tag next
// to the tag's own cycle.
//
//   ledger_stations_run [tags-per-station=25000]
//   ledger_stations_run faults [tags-per-station=2000]
//   ledger_stations_run bench [tags=2000]
#include "bench/BatchSoak.h"
#include "bench/LedgerFaults.h"
#include "bench/LedgerStations.h"
#include "ledger/OdbcConnection.h"

#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The stations' records folders, a fresh one for the run, gone after it.
class CRecordsFolder {
public:
    CRecordsFolder() : m_path(std::filesystem::temp_directory_path() / ("ledger-stations-" + std::to_string(FreshStart())))
    {
    }
    ~CRecordsFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Prints the run's figures and properties: the number of properties that failed.
int Report(const char* what, const LedgerStationsSetup& setup, const LedgerStationsFigures& figures)
{
    if (!figures.failure.empty()) {
        std::printf("the ledger database: %s\n", figures.failure.c_str());
        return 1;
    }
    std::printf("%s, %d stations x %lld tags: %lld written, %lld counted, %lld passed over, %lld connections dropped, "
                "%lld %s, %lld stops, %lld recorded gaps, %.1f s\n",
                what, setup.stations, setup.tagsPerStation, figures.written, figures.counted, figures.passedOver,
                figures.drops, figures.faults, what, figures.stops, figures.recordedGaps, figures.seconds);
    int passed = 0;
    int failed = 0;
    for (const LedgerStationsProperty& property : figures.properties) {
        std::printf("  %s %s", property.violations == 0 ? "passed" : "FAILED", property.name.c_str());
        if (property.violations != 0)
            std::printf(" (%lld)", property.violations);
        std::printf("\n");
        ++(property.violations == 0 ? passed : failed);
    }
    std::printf("%d passed, %d failed\n\n", passed, failed);
    return failed;
}

LedgerStationsSetup Setup(const std::string& connection, const CRecordsFolder& records, long long tags)
{
    LedgerStationsSetup setup;
    setup.connection = connection;
    setup.start = FreshStart();
    setup.records = records.Path();
    setup.tagsPerStation = tags;
    return setup;
}

int Stations(const std::string& connection, long long tags)
{
    const CRecordsFolder records;
    LedgerStationsSetup setup = Setup(connection, records, tags);
    setup.dropEveryMilliseconds = 500;
    return Report("dropped connections", setup, RunLedgerStations(setup)) == 0 ? 0 : 1;
}

// Each fault in a run of its own, with a timeout of 2 s: the hung server stays stopped for 3 s.
int Faults(const std::string& connection, long long tags)
{
    using namespace std::chrono_literals;
    int failed = 0;
    {
        const CRecordsFolder records;
        LedgerStationsSetup setup = Setup(connection, records, tags);
        setup.timeout = 2s;
        CReplyRelay relay(std::stoi(ConnectionValue(connection, "Port").value_or("5432")));
        setup.stationConnection = ThroughPort(connection, relay.Port());
        setup.fault = [&](const std::atomic<bool>& done) { return relay.Serve(done, 200ms, setup.seed); };
        failed += Report("replies lost", setup, RunLedgerStations(setup));
    }
    {
        const CRecordsFolder records;
        LedgerStationsSetup setup = Setup(connection, records, tags);
        setup.timeout = 2s;
        setup.fault = [&](const std::atomic<bool>& done) { return HangServer(connection, done, 4s, 3s, setup.seed); };
        failed += Report("server hangs", setup, RunLedgerStations(setup));
    }
    {
        const CRecordsFolder records;
        LedgerStationsSetup setup = Setup(connection, records, tags);
        setup.fault = [&](const std::atomic<bool>& done) {
            return RefuseSome(connection, StationsKindName(), done, 2s, 1s);
        };
        failed += Report("constraint refusals", setup, RunLedgerStations(setup));
    }
    return failed == 0 ? 0 : 1;
}

int Bench(const std::string& connection, long long tags)
{
    const CRecordsFolder records;
    LedgerStationsSetup setup = Setup(connection, records, tags);
    setup.stations = 1;
    const LedgerStationsFigures ledger = RunLedgerStations(setup);
    if (!ledger.failure.empty()) {
        std::printf("the ledger database: %s\n", ledger.failure.c_str());
        return 1;
    }
    SoakSetup cycle;
    cycle.tags = 10;
    cycle.modelledDurations = true;
    cycle.readFailures = cycle.writeFailures = cycle.removedMidWrite = 0;
    cycle.maxDwellTicks = 0;
    const SoakFigures tag = RunBatchSoak(cycle);
    const double n = static_cast<double>(tags);
    const double reserve = ledger.reserveMicroseconds / n / 1000;
    const double record = ledger.recordMicroseconds / n / 1000;
    const double tagCycle = 1000 * tag.seconds / static_cast<double>(cycle.tags);
    std::printf("per tag over %lld tags: reservation %.2f ms, counted record %.2f ms, together %.2f ms; "
                "the tag's cycle (%s, modelled reader calls) %.0f ms: %.2f %%\n",
                tags, reserve, record, reserve + record, SoakName(cycle).c_str(), tagCycle,
                100 * (reserve + record) / tagCycle);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* connection = std::getenv("KORVEL_TEST_ODBC");
    if (connection == nullptr || *connection == '\0') {
        std::printf("KORVEL_TEST_ODBC names no database (bash scripts/pg-cluster.sh start)\n");
        return 2;
    }
    if (argc > 1 && std::strcmp(argv[1], "bench") == 0)
        return Bench(connection, argc > 2 ? std::atoll(argv[2]) : 2000);
    if (argc > 1 && std::strcmp(argv[1], "faults") == 0)
        return Faults(connection, argc > 2 ? std::atoll(argv[2]) : 2000);
    return Stations(connection, argc > 1 ? std::atoll(argv[1]) : 25000);
}
