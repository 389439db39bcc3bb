// How long the production overview takes to answer over a ledger of a million rows: the
// first load, then, as the page asks every few seconds, the figures, a search, a journal that
// grew by a few rows, and a list's shipment export, each over HTTP as the browser asks.
//   overview_bench [rows]     (default 1000000 rows: 10 stations on 3 days, 30 files)
#include "ledger/Journal.h"
#include "overview/LocalTime.h"
#include "overview/JournalFolders.h"
#include "overview/OverviewServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

constexpr int kStations = 10;
constexpr int kDays = 3;
const fs::path kFolder = fs::temp_directory_path() / "overview-bench";

// A row of the station's journal on day (0-2, from 2026-12-15) at second of the day.
std::string Row(int station, int day, long long second, const char* kind, long long identity, long long entry)
{
    char clock[48], hex[24] = "", number[24] = "", line[512];
    std::snprintf(clock, sizeof clock, "2026-12-%02dT%02lld:%02lld:%02lld.000", 15 + day, second / 3600 % 24,
                  second / 60 % 60, second % 60);
    if (identity >= 0)
        std::snprintf(hex, sizeof hex, "%010llX", identity);
    if (entry >= 0)
        std::snprintf(number, sizeof number, "%lld", entry);
    std::snprintf(line, sizeof line,
                  "%sZ,STATION-%d,COM3,Write EM4001 Format,T55X7,%s,,,,%s,order-%d.txt,%d,1.0.1,,%s,%s+00:00,%s,\r\n",
                  clock, station, hex, number, station, day + 1, number, clock, kind);
    return line;
}

fs::path FileOf(int station, int day)
{
    return kFolder / ("production-2026-12-" + std::to_string(15 + day) + "-STATION-" + std::to_string(station) + "-COM3.csv");
}

// Each station's run of the day: its start, then each list entry reserved and counted.
void WriteLedger(long long rows)
{
    fs::remove_all(kFolder);
    fs::create_directories(kFolder);
    const long long perFile = rows / (kStations * kDays) / 2;
    for (int day = 0; day < kDays; ++day) {
        for (int station = 0; station < kStations; ++station) {
            std::ofstream out(FileOf(station, day), std::ios::binary);
            out << JournalHeaderLine() << Row(station, day, 0, "run start", -1, -1);
            for (long long entry = 0; entry < perFile; ++entry) {
                const long long identity = (static_cast<long long>(station) << 32) + day * perFile + entry;
                const long long second = entry * 86000 / perFile;
                out << Row(station, day, second, "reserved", identity, day * perFile + entry + 1)
                    << Row(station, day, second, "counted", identity, day * perFile + entry + 1);
            }
        }
    }
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The best and the median of n answers to target, in milliseconds, and the last body's size.
void Time(httplib::Client& client, const std::string& what, const std::string& target, int n = 20)
{
    std::vector<double> times;
    std::size_t bytes = 0;
    for (int i = 0; i < n; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const httplib::Result answer = client.Get(target);
        times.push_back(Since(start));
        if (!answer || answer->status != 200) {
            std::printf("%s: no answer\n", what.c_str());
            std::exit(1);
        }
        bytes = answer->body.size();
    }
    std::sort(times.begin(), times.end());
    std::printf("%-44s best %7.1f ms, median %7.1f ms (%zu bytes)\n", what.c_str(), times.front(), times[n / 2], bytes);
}

} // namespace

int main(int argc, char** argv)
{
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    WriteLedger(rows);
    std::uintmax_t bytes = 0;
    for (const auto& file : fs::directory_iterator(kFolder))
        bytes += file.file_size();
    std::printf("ledger: %lld rows in %d files, %.0f MB\n", rows, kStations * kDays, bytes / 1e6);

    COverview overview(std::make_unique<CJournalFolders>(std::vector{kFolder}), 10);
    auto start = std::chrono::steady_clock::now();
    overview.Refresh();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%-44s %7.1f ms, %ld MB held\n", "first load", Since(start), usage.ru_maxrss / 1024);

    httplib::Server server;
    ServeOverview(server, overview, [] { return *ParseLocalTime("2026-12-17T23:50"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);

    Time(client, "figures (/api/overview)", "/api/overview");
    Time(client, "search of one identity", "/api/search?identity=0500000010");
    // A station adds ten rows; the background reader takes them, then the page asks.
    std::vector<double> grown;
    for (int i = 0; i < 20; ++i) {
        {
            std::ofstream out(FileOf(3, 2), std::ios::binary | std::ios::app);
            for (int row = 0; row < 10; ++row)
                out << Row(3, 2, 86300, "counted", 0x7000000000LL + i * 10 + row, -1);
        }
        start = std::chrono::steady_clock::now();
        overview.Refresh();
        client.Get("/api/overview");
        grown.push_back(Since(start));
    }
    std::sort(grown.begin(), grown.end());
    std::printf("%-44s best %7.1f ms, median %7.1f ms\n", "10 rows more: read, then the figures", grown.front(),
                grown[grown.size() / 2]);
    Time(client, "export of one list, CSV (1/10 of the rows)", "/api/export?list=order-4.txt", 5);
    Time(client, "export of one station's run, JSON", "/api/export?format=json&computer=STATION-4&port=COM3&run=3", 5);
    server.stop();
    serving.join();
    fs::remove_all(kFolder);
}
