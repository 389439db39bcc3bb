// How long a series waits for the ledger when it starts: a records folder of many days
// and stations is written, then read as a station reads it.
//   ledger_bench [rows] [files]     (default 1000000 rows in 30 files)
#include "ledger/FileLedger.h"
#include "ledger/PlainRecordFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 30;
    const fs::path folder = fs::temp_directory_path() / "ledger-bench";
    fs::remove_all(folder);
    fs::create_directories(folder);

    // Each identity is reserved, then counted, as a production run puts it on record.
    LedgerEntry entry;
    entry.kind = entry.page = "Write AnimalID Format";
    entry.port = "COM3";
    entry.chip = "EM4305";
    entry.countryCode = "900";
    entry.run = 1;
    char digits[24] = {};
    for (int file = 0; file < files; ++file) {
        entry.time = {2026, 11, 1 + file % 28, 8, 0, 0, 0};
        entry.station = "STATION-" + std::to_string(file / 28 + 1);
        std::ofstream out(folder / JournalFileName(entry.time, entry.station, entry.port), std::ios::binary);
        out << JournalHeaderLine();
        for (long long row = file; row < rows; row += 2LL * files) {
            std::snprintf(digits, sizeof digits, "%010llX0384000000", row / 2);
            entry.identity = digits;
            entry.nationalCode = std::to_string(row / 2);
            entry.chipSerial = digits + 2;
            entry.chipSerial.resize(8);
            for (const EntryState state : {EntryState::Reserved, EntryState::Counted}) {
                entry.state = state;
                entry.counter = row / 2 + 1;
                out << JournalLine(entry, "1.0.1");
            }
        }
    }
    std::uintmax_t bytes = 0;
    for (const auto& file : fs::directory_iterator(folder))
        bytes += file.file_size();

    CPlainRecordFolder writer(folder);
    CFileLedger ledger(folder, writer, "1.0.1");
    // Processor time beside the time on the clock: on a busy machine the clock tells more
    // about the other processes than about the load. The best of three loads.
    double elapsed = 1e9;
    double cpu = 1e9;
    std::optional<LedgerFailure> failure;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t startCpu = std::clock();
        failure = ledger.Load();
        cpu = std::min(cpu, double(std::clock() - startCpu) / CLOCKS_PER_SEC);
        elapsed = std::min(elapsed, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const bool found = ledger.Find(entry.kind, entry.identity).has_value();
    std::printf("ledger load: %lld rows in %d files (%.1f MB): %.3f s (processor %.3f s)%s\n", rows, files,
                bytes / 1e6, elapsed, cpu,
                failure || !found ? " (FAILED)" : "");
    fs::remove_all(folder);
    return failure || !found ? 1 : 0;
}
