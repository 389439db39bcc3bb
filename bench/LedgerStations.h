#pragma once
// Stations that share one database ledger, each a production series of its own on a simulated
// reader, all writing Increase from one shared start while the server's connections are
// dropped at random. A station whose series stops on a record failure sets the tag just
// written aside and starts again, as its operator would, from the first identity the ledger
// holds as not issued. Afterwards the tags, the table and each station's journal are checked
// against each other.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Something that befalls the server while the stations run, until done: returns how often.
using LedgerFault = std::function<long long(const std::atomic<bool>& done)>;

struct LedgerStationsSetup {
    std::string connection; // an ODBC connection string to a PostgreSQL database
    std::string stationConnection; // the stations' way to it (a relay in front); empty: connection
    std::chrono::seconds timeout{5}; // how long a station waits for the server
    int stations = 4;
    long long tagsPerStation = 25000;
    // The identity every station starts from; the run's identities stay below start + 2^24,
    // where no other run of the same table issues any.
    unsigned long long start = 0x0100000000;
    int dropEveryMilliseconds = 0; // the mean time between two dropped connections; 0: none
    unsigned seed = 1;
    std::filesystem::path records; // each station's records folder is a folder of its own in it
    LedgerFault fault; // besides the dropped connections; counted in the figures' faults
};

// A start no other run on the table shares, as setups of different runs need.
unsigned long long FreshStart();
// The kind the stations' identities are of, as the ledger's rows name it.
std::string StationsKindName();
// An EM4001 identity as the ledger keeps it: ten hexadecimal digits.
std::string IdentityText(unsigned long long identity);

struct LedgerStationsProperty {
    std::string name;
    long long violations = 0; // 0: the property holds
};

struct LedgerStationsFigures {
    long long written = 0;        // tags that carry an identity
    long long counted = 0;
    long long passedOver = 0;     // reservations the server refused: another station held the identity
    long long stops = 0;          // runs stopped on a record failure, then started again
    long long drops = 0;          // connections the server ended
    long long faults = 0;         // what the setup's fault did (replies lost, hangs, refusals)
    long long recordedGaps = 0;   // identities on the ledger that no station counted
    long long reserveMicroseconds = 0; // time the series waited for its reservations, all stations
    long long recordMicroseconds = 0;  // time the series waited for its counted rows, all stations
    double seconds = 0;
    std::string failure; // set when the run itself could not be made (no server)
    std::vector<LedgerStationsProperty> properties;
};

LedgerStationsFigures RunLedgerStations(const LedgerStationsSetup& setup);

// What one station did: the identities its tags carry at the end and those it counted, in order.
struct StationRun {
    std::vector<unsigned long long> written;
    std::vector<unsigned long long> counted;
    long long passedOver = 0;
    long long stops = 0;
    long long reserveMicroseconds = 0;
    long long recordMicroseconds = 0;
};

// One station (numbered from 0) of the setup, run in the calling thread: the same station may
// run in a process of its own, beside other processes.
StationRun RunStation(const LedgerStationsSetup& setup, int station);
// The figures and properties of the stations' runs, against the ledger's table and the
// stations' journals as they are now.
LedgerStationsFigures CheckStations(const LedgerStationsSetup& setup, const std::vector<StationRun>& runs);
// A station's run as text lines, and back; a process hands its run on to the check so.
std::string StationRunText(const StationRun& run);
StationRun StationRunOfText(const std::string& text);
