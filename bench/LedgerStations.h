#pragma once
// Stations that share one database ledger, each in a thread of its own, all writing Increase
// from one shared start while the server's connections are dropped at random. A station whose
// reservation or record fails stops, as its series would, and starts again from the ledger.
// Afterwards the table and what each station wrote and counted are checked against each other.
#include <string>
#include <vector>

struct LedgerStationsSetup {
    std::string connection;       // an ODBC connection string to a PostgreSQL database
    std::string kind;             // the identity kind the stations issue; one the table does not hold yet
    int stations = 4;
    long long tagsPerStation = 25000;
    unsigned long long start = 0x1000000000; // the identity every station starts from
    int dropEveryMilliseconds = 0;           // the mean time between two dropped connections; 0: none
    unsigned seed = 1;
};

struct LedgerStationsProperty {
    std::string name;
    long long violations = 0; // 0: the property holds
};

struct LedgerStationsFigures {
    long long written = 0;        // tags that got an identity
    long long counted = 0;
    long long passedOver = 0;     // reservations the server refused: another station held the identity
    long long stops = 0;          // reservations or records that failed: the station stopped and started again
    long long drops = 0;          // connections the server ended
    long long recordedGaps = 0;   // identities on the ledger that no station counted
    long long reserveMicroseconds = 0; // time in Reserve, all stations
    long long recordMicroseconds = 0;  // time in Record, all stations
    double seconds = 0;
    std::string failure; // set when the run itself could not be made (no server)
    std::vector<LedgerStationsProperty> properties;
};

LedgerStationsFigures RunLedgerStations(const LedgerStationsSetup& setup);

// What one station did: the identities it wrote onto tags and those it counted, in order.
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
// The figures and properties of the stations' runs, against the ledger's table as it is now.
LedgerStationsFigures CheckStations(const LedgerStationsSetup& setup, const std::vector<StationRun>& runs);
// A station's run as text lines, and back; a process hands its run on to the check so.
std::string StationRunText(const StationRun& run);
StationRun StationRunOfText(const std::string& text);
