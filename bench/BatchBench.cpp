// Cost of the batch engine per tag, against the simulated reader: a "Continuous" batch
// with increase over fed blank T5577 tags. Prints the program's own time per tag next to
// the time spent in reader calls, first with instant calls, then with the simulator's
// default call durations; then the time to load a million-line ID list.
//
//   batch_bench [instant-tags=10000] [timed-tags=30] [list-lines=1000000]   (0 skips a part)
//
// Instructions per tag come from callgrind (bench/run-bench.sh).
#include "batch/BatchEngine.h"
#include "batch/DueIdentity.h"
#include "batch/Em4001IdentityKind.h"
#include "batch/IdList.h"
#include "bench/MeasuredReader.h"
#include "reader/ReaderGate.h"
#include "simulator/SimulatorControl.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration time)
{
    return std::chrono::duration<double, std::milli>(time).count();
}

struct BatchFigures {
    long long tags = 0;
    long long ticks = 0;
    Clock::duration tickTime{};
    std::chrono::nanoseconds readerTime{};
};

// Runs one batch until tags are counted; the feeder lays a new tag after six reads.
BatchFigures RunBatch(int tags, bool instant)
{
    std::string scenario = "trace-memory = 16\nfeeder t5577 every=6 count=" + std::to_string(tags) + "\n";
    if (instant)
        scenario = "latency-scale = 0\n" + scenario;
    std::string error;
    if (!sim::LoadScenario(scenario, &error)) {
        std::fprintf(stderr, "scenario: %s\n", error.c_str());
        std::exit(1);
    }
    static ReaderEntryTable simulator;
    sim::FillEntryTable(simulator);
    static ReaderEntryTable table;
    measured::FillEntryTable(table, simulator);
    CReaderGate reader(table);
    reader.OpenComPort(3, 19200);
    reader.SysSetCom(0);

    CEm4001IdentityKind kind;
    CBatchEngine engine(reader, kind);
    WriteSettings settings;
    settings.chip = ChipType::T55x7;
    CDueIdentity due(kind);
    due.StartFrom({0x01, 0x00, 0x00, 0x00, 0x00}, true);
    engine.StartBatch(BatchRun::ContinuousBatch, settings);

    measured::ResetReaderTime();
    BatchFigures figures;
    const long long tickLimit = 20LL * tags;
    while (engine.TagCounter() < tags && figures.ticks < tickLimit) {
        const auto start = Clock::now();
        if (engine.Tick(due.Identity(), "0100000000").outcome == TickOutcome::Counted)
            due.Next();
        figures.tickTime += Clock::now() - start;
        ++figures.ticks;
    }
    figures.tags = engine.TagCounter();
    figures.readerTime = measured::ReaderTime();
    return figures;
}

void Report(const char* title, const BatchFigures& figures)
{
    const double tags = static_cast<double>(figures.tags);
    const double cycle = Milliseconds(figures.tickTime) / tags;
    const double reader = Milliseconds(figures.readerTime) / tags;
    const double program = cycle - reader;
    std::printf("%s: %lld tags in %lld ticks\n", title, figures.tags, figures.ticks);
    std::printf("  per tag: cycle %.3f ms, reader calls %.3f ms, program %.1f us (%.3f%% of the cycle)\n", cycle,
                reader, program * 1000.0, cycle > 0 ? 100.0 * program / cycle : 0.0);
}

void ReportListLoad(int lines)
{
    const auto file = std::filesystem::temp_directory_path() / "batch-bench-idlist.txt";
    {
        std::ofstream out(file, std::ios::binary);
        char line[16];
        for (int i = 0; i < lines; ++i) {
            std::snprintf(line, sizeof line, "%010X\r\n", i);
            out << line;
        }
    }
    const auto start = Clock::now();
    const auto entries = ReadIdList(file, 10);
    const auto time = Clock::now() - start;
    std::filesystem::remove(file);
    std::printf("ID list of %d CR LF lines: %zu entries loaded in %.1f ms\n", lines, entries ? entries->size() : 0,
                Milliseconds(time));
}

} // namespace

int main(int argc, char** argv)
{
    const int instantTags = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int timedTags = argc > 2 ? std::atoi(argv[2]) : 30;
    const int listLines = argc > 3 ? std::atoi(argv[3]) : 1'000'000;
    if (instantTags > 0)
        Report("instant reader calls", RunBatch(instantTags, true));
    if (timedTags > 0)
        Report("default call durations", RunBatch(timedTags, false));
    if (listLines > 0)
        ReportListLoad(listLines);
    return 0;
}
