// How long a series waits for the ledger when it starts, and how much memory the ledger
// takes: a records folder of many days is written (or found from an earlier run), then read
// as a station reads it with its own index: cold (the index made from the journals), warm
// (the index current), and after a day's rows were appended.
//   ledger_bench [identities] [files] [folder]   (default 500000 identities in 30 files)
// Each identity is reserved, then counted: two rows. The index is kept beside the folder.
#include "ledger/FileLedger.h"
#include "ledger/PlainRecordFolder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;

namespace {

LedgerEntry Row(long long identity, int day)
{
    static char digits[24] = {};
    LedgerEntry entry;
    entry.kind = entry.page = "Write AnimalID Format";
    entry.port = "COM3";
    entry.chip = "EM4305";
    entry.countryCode = "900";
    entry.run = day + 1;
    entry.time = {2026 + day / 336, 1 + day / 28 % 12, 1 + day % 28, 8, 0, 0, 0};
    entry.station = "STATION-1";
    std::snprintf(digits, sizeof digits, "%010llX0384000000", identity);
    entry.identity = digits;
    entry.nationalCode = std::to_string(identity);
    entry.chipSerial = std::string(digits + 2, 8);
    entry.counter = identity + 1;
    return entry;
}

// Identities [from, to) written on one day, in its own file.
void WriteDay(const fs::path& folder, long long from, long long to, int day)
{
    LedgerEntry entry = Row(from, day);
    std::ofstream out(folder / JournalFileName(entry.time, entry.station, entry.port), std::ios::binary | std::ios::app);
    out << JournalHeaderLine();
    for (long long identity = from; identity < to; ++identity) {
        entry = Row(identity, day);
        for (const EntryState state : {EntryState::Reserved, EntryState::Counted}) {
            entry.state = state;
            out << JournalLine(entry, "1.0.1");
        }
    }
}

double PeakMegabytes()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize / 1e6;
#else
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1e3;
#endif
}

struct Started {
    double seconds = 0;
    double processor = 0;
    bool right = false;
};

// A series' start: the ledger loaded from the folder and its index, then a few look-ups.
Started Start(const fs::path& folder, const fs::path& index, long long identities, bool showProgress)
{
    CPlainRecordFolder writer(folder);
    CFileLedger ledger(folder, writer, "1.0.1", index);
    int shown = 0;
    if (showProgress) {
        ledger.OnProgress([&](std::uintmax_t read, std::uintmax_t total) {
            for (; shown < int(10 * read / total); ++shown)
                std::printf("  read %d%%\n", 10 * (shown + 1)), std::fflush(stdout);
        });
    }
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t startCpu = std::clock();
    const std::optional<LedgerFailure> failure = ledger.Load();
    Started started;
    started.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    started.processor = double(std::clock() - startCpu) / CLOCKS_PER_SEC;
    const LedgerEntry first = Row(0, 0), last = Row(identities - 1, 0);
    const std::optional<LedgerEntry> found = ledger.Find(first.kind, last.identity);
    started.right = !failure && found && found->state == EntryState::Counted && found->counter == identities &&
                    ledger.FindChip(first.chipSerial) && ledger.LastCounted(first.station, first.port) &&
                    !ledger.Find(first.kind, Row(10 * identities + 7, 0).identity);
    return started;
}

void Report(const char* what, const Started& started)
{
    std::printf("%-34s %8.3f s (processor %.3f s)%s\n", what, started.seconds, started.processor,
                started.right ? "" : " (WRONG ANSWERS)");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const long long identities = argc > 1 ? std::atoll(argv[1]) : 500000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 30;
    const fs::path folder = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "ledger-bench";
    const fs::path index = fs::path(folder).concat("-index.sqlite");
    // The folder of an earlier run with the same figures is read again as it is.
    const fs::path marker = folder / ("bench-" + std::to_string(identities) + "-" + std::to_string(files));
    if (!fs::exists(marker)) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        const auto start = std::chrono::steady_clock::now();
        for (int day = 0; day < files; ++day)
            WriteDay(folder, identities * day / files, identities * (day + 1) / files, day);
        std::ofstream(marker).put('\n');
        std::printf("written in %.1f s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Today's file is the one a day's rows go to; an earlier run may have left them there.
    const fs::path today = folder / JournalFileName(Row(0, files).time, "STATION-1", "COM3");
    fs::remove(today);
    std::uintmax_t bytes = 0;
    for (const auto& file : fs::directory_iterator(folder))
        bytes += file.file_size();
    std::printf("%lld identities, %lld rows in %d files (%.1f MB)\n", identities, 2 * identities, files, bytes / 1e6);

    CLedgerIndex::Remove(index);
    const Started cold = Start(folder, index, identities, true);
    Report("start, index made from journals:", cold);
    const Started warm = Start(folder, index, identities, false);
    Report("start, index current:", warm);
    // A day's rows of a station writing all year.
    WriteDay(folder, identities, identities + identities / 365, files);
    const Started appended = Start(folder, index, identities, false);
    Report("start, after a day's rows:", appended);
    std::printf("index %.1f MB; peak memory of the process %.1f MB\n", fs::file_size(index) / 1e6, PeakMegabytes());
    fs::remove(today);
    return cold.right && warm.right && appended.right ? 0 : 1;
}
