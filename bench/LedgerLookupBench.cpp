// How long a series waits for the ledger's answers about many identities at once: a list's
// issued entries when the list is loaded and again at Write, and the next identity not issued
// behind a long run of issued ones, on the database beside the records folder's journals.
//   ledger_lookup_bench [connection]   (default: KORVEL_TEST_ODBC)
// Every list entry is issued (the worst case for the question); each figure is what the page
// asks of the series at that step, timed natively, both ledgers in one run.
#include "batch/BatchSeries.h"
#include "batch/Em4001IdentityKind.h"
#include "bench/LedgerStations.h"
#include "ledger/FileLedger.h"
#include "ledger/FixedStation.h"
#include "ledger/Journal.h"
#include "ledger/MirroredLedger.h"
#include "ledger/OdbcLedger.h"
#include "ledger/OdbcStatement.h"
#include "ledger/PlainRecordFolder.h"
#include "reader/ReaderGate.h"
#include "simulator/SimulatorControl.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

const CEm4001IdentityKind kKind;

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// count identities from start, counted: as journal rows in folder, and as rows on the server.
void Issue(unsigned long long start, long long count, const fs::path& folder, const std::string& connection)
{
    LedgerEntry entry;
    entry.kind = entry.page = std::string(kKind.RecordPageName());
    entry.state = EntryState::Counted;
    entry.station = "BENCH";
    entry.port = "COM9";
    entry.chip = "EM4305";
    entry.time = RecordTime{2026, 12, 18, 4, 0, 0, 0};
    std::ofstream journal(folder / JournalFileName(entry.time, entry.station, entry.port), std::ios::binary);
    journal << JournalHeaderLine();
    for (long long i = 0; i < count; ++i) {
        entry.identity = IdentityText(start + i);
        journal << JournalLine(entry, "bench");
    }
    COdbcConnection server;
    if (auto error = server.Open(connection)) {
        std::fprintf(stderr, "no server: %s\n", error->text.c_str());
        std::exit(1);
    }
    COdbcStatement statement(server);
    const OdbcValue values[] = {entry.kind, static_cast<long long>(start), static_cast<long long>(start + count - 1)};
    if (auto error = statement.Execute(
            "INSERT INTO issued_identities (kind, identity_hex, state, station_utc, station, port, page, chip, "
            "chip_serial, run_number, list_file) SELECT ?, lpad(upper(to_hex(n)), 10, '0'), 'counted', "
            "CURRENT_TIMESTAMP, 'BENCH', 'COM9', 'p', 'EM4305', '', 1, '' FROM generate_series(?::bigint, ?::bigint) AS n",
            values)) {
        std::fprintf(stderr, "insert: %s\n", error->text.c_str());
        std::exit(1);
    }
    // The statistics the server's own autovacuum keeps for a table that grew over months: without
    // them a table grown at once looks empty and is read whole for every question.
    statement.Execute("ANALYZE issued_identities");
}

struct Figures {
    double open = 0, listLoad = 0, write = 0, resume = 0;
};

Figures Measure(std::unique_ptr<CLedger> ledger, const fs::path& list, unsigned long long start, long long count)
{
    ReaderEntryTable table;
    sim::FillEntryTable(table);
    CReaderGate gate(table);
    CFixedStation station("BENCH-2", "COM3", RecordTime{2026, 12, 18, 4, 30, 0, 0});
    CBatchSeries series(gate, kKind, station, " data.");
    Figures figures;
    figures.open = Seconds([&] { series.OpenLedger(std::move(ledger)); });
    figures.listLoad = Seconds([&] { series.LoadList(list); });
    std::size_t issued = 0;
    figures.write = Seconds([&] { issued = series.IssuedListEntries(series.UnconfirmedListEntries()).size(); });
    IdentityBytes next{};
    figures.resume = Seconds([&] { next = series.NextNotIssued(kKind.IdentityFromListEntry(IdentityText(start))); });
    if (static_cast<long long>(issued) != count || kKind.Recorded(next).hex != IdentityText(start + count))
        std::fprintf(stderr, "wrong answer: %zu issued, next %s\n", issued, kKind.Recorded(next).hex.c_str());
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const char* connection = argc > 1 ? argv[1] : std::getenv("KORVEL_TEST_ODBC");
    if (connection == nullptr || *connection == '\0') {
        std::fprintf(stderr, "usage: ledger_lookup_bench connection (or KORVEL_TEST_ODBC)\n");
        return 2;
    }
    {
        COdbcLedger table(connection); // makes the table when it is missing
        table.Load();
    }
    std::printf("| entries | ledger | open | list load | Write | next not issued |\n|---|---|---|---|---|---|\n");
    for (const long long count : {10000LL, 100000LL}) {
        const unsigned long long start = FreshStart();
        const fs::path folder = fs::temp_directory_path() / ("ledger-lookup-bench-" + IdentityText(start));
        fs::create_directories(folder / "issued");
        fs::create_directories(folder / "copy");
        Issue(start, count, folder / "issued", connection);
        const fs::path list = folder / "list.txt";
        {
            std::ofstream out(list, std::ios::binary);
            for (long long i = 0; i < count; ++i)
                out << IdentityText(start + i) << "\r\n";
        }
        CPlainRecordFolder files(folder / "issued"), copy(folder / "copy");
        const Figures onFiles = Measure(std::make_unique<CFileLedger>(folder / "issued", files, "bench"), list, start, count);
        const Figures onServer = Measure(MakeLedger(connection, std::make_unique<CFileLedger>(folder / "copy", copy, "bench")),
                                         list, start, count);
        for (const auto& [name, figures] : {std::pair{"records folder", onFiles}, std::pair{"database", onServer}})
            std::printf("| %lld | %s | %.2f s | %.2f s | %.2f s | %.2f s |\n", count, name, figures.open, figures.listLoad,
                        figures.write, figures.resume);
        fs::remove_all(folder);
    }
    // The server's rows go too: other runs on the same table count its identities of this kind.
    COdbcConnection server;
    if (!server.Open(connection)) {
        COdbcStatement statement(server);
        statement.Execute("DELETE FROM issued_identities WHERE station IN ('BENCH', 'BENCH-2')");
        statement.Execute("VACUUM issued_identities"); // a run after this one finds no dead rows to step over
    }
    return 0;
}
