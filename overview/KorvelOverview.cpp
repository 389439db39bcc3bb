// KorvelOverview: the line's production overview and the shipment export, served as one page
// over the ledger, which it reads and never writes.
#include "overview/JournalFolders.h"
#include "overview/LocalTime.h"
#include "overview/OdbcRows.h"
#include "overview/OverviewServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultPort = 8026;

// The command line's choices: main accepts them only with exactly one source, records or database,
// and an unset atUtcMs means the live clock.
struct Options {
    std::vector<fs::path> records;
    std::string database; // an ODBC connection string
    std::string address = "127.0.0.1";
    int port = kDefaultPort;
    int silentMinutes = 10;
    std::optional<std::int64_t> atUtcMs;
    bool open = false;
};

void Usage()
{
    std::cerr << "usage: KorvelOverview [--records FOLDER]... | --database CONNECTION\n"
                 "                      [--listen ADDRESS] [--port N] [--silent-minutes N] [--at YYYY-MM-DDTHH:MM] [--open]\n"
                 "  --records FOLDER    a records folder of the stations' journal files (more than one may be given)\n"
                 "  --database CONNECTION  the ledger's database, as an ODBC connection string (DSN=... keeps the\n"
                 "                      password out of the command line); an account that may only read suffices\n"
                 "  --listen ADDRESS    the address to answer on (default 127.0.0.1: this computer only)\n"
                 "  --port N            the port (default 8026)\n"
                 "  --silent-minutes N  a running station with no row for N minutes shows as silent (default 10)\n"
                 "  --at TIME           show the line as it stood at this UTC time (a past day)\n"
                 "  --open              open the page in the browser once it is served\n";
}

// Takes the text only if strtol consumes it whole and the value is in range, so "80x" and "" fail
// and number keeps its old value. A value too big for long comes back as the type's limit, which
// the ranges used here exclude.
bool Number(const char* text, int lowest, int highest, int& number)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < lowest || value > highest)
        return false;
    number = static_cast<int>(value);
    return true;
}

// Gives nothing at the first unknown name, missing value or bad value, and main then shows the
// usage. Repeated --records add up; for the other options with a value the last one wins.
std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--open") {
            options.open = true;
            continue;
        }
        // From here on a name needs the next argument as its value, so "--port" at the end of the
        // line fails here.
        if (i + 1 >= argc)
            return std::nullopt;
        const char* value = argv[++i];
        if (name == "--records")
            options.records.push_back(fs::u8path(value));
        else if (name == "--database")
            options.database = value;
        else if (name == "--listen")
            options.address = value;
        else if (name == "--port") {
            if (!Number(value, 1, 65535, options.port))
                return std::nullopt;
        } else if (name == "--silent-minutes") {
            if (!Number(value, 1, 24 * 60, options.silentMinutes))
                return std::nullopt;
        } else if (name == "--at") {
            if (!(options.atUtcMs = ParseLocalTime(value)))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Without --records: the folders an installed or a portable station keeps its records in.
std::vector<fs::path> StationRecordsFolders()
{
    // The folders are listed without checking that they exist, which CJournalFolders takes as
    // nothing written yet. Outside Windows the list stays empty and main ends with the usage.
    std::vector<fs::path> folders;
#ifdef _WIN32
    wchar_t program[MAX_PATH] = {};
    if (::GetModuleFileNameW(nullptr, program, MAX_PATH))
        folders.push_back(fs::path(program).parent_path() / L"records");
    if (const wchar_t* shared = _wgetenv(L"ProgramData"))
        folders.push_back(fs::path(shared) / L"KorvelEM4305" / L"records");
#endif
    return folders;
}

std::int64_t SystemNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

// Chooses the one ledger source, reads it on a thread of its own and serves until the server
// stops. The exit code is 2 for a bad command line, 1 when binding or listening fails, and 0 after
// a normal end.
int main(int argc, char** argv)
{
#ifdef _WIN32
    ::SetConsoleOutputCP(CP_UTF8);
#endif
    std::optional<Options> options = ParseOptions(argc, argv);
    if (options && options->records.empty() && options->database.empty())
        options->records = StationRecordsFolders();
    // The two sides are equal when both sources are missing and when both are given, so one test
    // turns away either case.
    if (!options || options->records.empty() == options->database.empty()) {
        Usage();
        return 2;
    }
    std::unique_ptr<CLedgerSource> source;
    if (options->database.empty())
        source = std::make_unique<CJournalFolders>(options->records);
    else
        source = std::make_unique<COdbcRows>(options->database);
    COverview overview(std::move(source), options->silentMinutes);
    const std::optional<std::int64_t> at = options->atUtcMs;
    // The ledger is read in the background: the page is served, and says so, while it loads.
    std::jthread reader([&overview](std::stop_token stop) {
        // A stop is seen only between rounds, so leaving main can wait for a running refresh and
        // the second of sleep. overview is declared before the thread and is therefore destroyed
        // after the thread has been joined.
        while (!stop.stop_requested()) {
            overview.Refresh();
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });

    httplib::Server server;
    // With --at the page's clock stands still at that moment; otherwise each call asks the system
    // clock.
    ServeOverview(server, overview, [at] { return at ? *at : SystemNow(); });
    if (!server.bind_to_port(options->address.c_str(), options->port)) {
        std::cerr << "KorvelOverview: cannot listen on " << options->address << " port " << options->port << "\n";
        return 1;
    }
    const std::string address = "http://" + (options->address == "0.0.0.0" ? std::string("127.0.0.1") : options->address) +
                                ":" + std::to_string(options->port) + "/";
    std::cout << "生产概览/Production overview: " << address << std::endl;
#ifdef _WIN32
    // This has to come before listen_after_bind, which does not return while the server runs.
    if (options->open)
        ::ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
#endif
    return server.listen_after_bind() ? 0 : 1;
}
