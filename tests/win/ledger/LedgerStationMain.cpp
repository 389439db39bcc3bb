// One station of a shared database ledger in a process of its own, or the check of several
// such stations afterwards, against the server KORVEL_TEST_ODBC names; each station keeps its
// records in a folder of its own in the current folder:
//   win_ledger_station run <start> <tags> <station> <file>    writes the station's run to file
//   win_ledger_station check <start> <tags> <file>...         ends with "N passed, N failed"
#include "bench/LedgerStations.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int Run(const LedgerStationsSetup& setup, int station, const char* file)
{
    std::ofstream(file) << StationRunText(RunStation(setup, station));
    return 0;
}

int Check(const LedgerStationsSetup& setup, int files, char** names)
{
    std::vector<StationRun> runs;
    for (int i = 0; i < files; ++i) {
        std::ostringstream text;
        text << std::ifstream(names[i]).rdbuf();
        runs.push_back(StationRunOfText(text.str()));
    }
    const LedgerStationsFigures figures = CheckStations(setup, runs);
    std::printf("%d stations: %lld written, %lld counted, %lld passed over%s%s\n", files, figures.written,
                figures.counted, figures.passedOver, figures.failure.empty() ? "" : "; ", figures.failure.c_str());
    int passed = 0;
    int failed = 0;
    for (const LedgerStationsProperty& property : figures.properties) {
        std::printf("  %s %s (%lld)\n", property.violations == 0 ? "passed" : "FAILED", property.name.c_str(),
                    property.violations);
        ++(property.violations == 0 ? passed : failed);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && figures.failure.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const char* connection = std::getenv("KORVEL_TEST_ODBC");
    if (connection == nullptr || argc < 5)
        return 2;
    LedgerStationsSetup setup;
    setup.connection = connection;
    setup.start = std::strtoull(argv[2], nullptr, 16);
    setup.records = "records";
    const std::string mode = argv[1];
    setup.tagsPerStation = std::atoll(argv[3]);
    if (mode == "run" && argc == 6)
        return Run(setup, std::atoi(argv[4]), argv[5]);
    if (mode == "check")
        return Check(setup, argc - 4, argv + 4);
    return 2;
}
