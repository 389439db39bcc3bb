#pragma once
// Control of the simulated reader from inside the process: host tests and the batch
// engine's tests drive the 33 entry points through FillEntryTable, set the world up
// with a scenario text and inspect the trace and every tag afterwards.
#include "reader/ReaderEntries.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Statuses of the simulated reader (0 is success; GetCOMDLLVersion returns the version).
constexpr int kStatusOk = 0x00;
constexpr int kStatusPortClosed = 0x01;  // no port open
constexpr int kStatusBadArgument = 0x02; // null pointer, reader address, number out of range
constexpr int kStatusNoTag = 0x03;       // no tag answered, or its answer could not be decoded
constexpr int kStatusRefused = 0x04;     // the tag refused: protected, locked, login or password
constexpr int kStatusPortAbsent = 0x05;  // OpenComPort on a port that does not exist
constexpr int kStatusNotSetUp = 0x06;    // port open but SysSetCom not yet done
constexpr int kStatusOverlap = 0x07;     // the call overlapped another one and was not carried out
constexpr int kStatusInternal = 0x08;    // the simulator itself failed (out of memory)

// An ISO 11784/85 identification as a tag emits it.
struct AnimalId {
    std::uint64_t national = 0; // 38 bits
    std::uint16_t country = 0;  // 10 bits
    bool dataBlock = false;     // user data present
    bool animal = false;        // animal application flag
    std::uint32_t userData = 0; // 24 bits
    bool operator==(const AnimalId&) const = default;
};

// A tag that has lain on the antenna since the scenario was loaded, as it is now.
struct LaidTag {
    int number = 0;      // 1 for the first tag laid, in the order of laying
    std::string kind;    // "EM4001", "EM4205", "EM4305", "T5557", "ATA5567", "ATA5577",
                         // "HITAG-S32", "HITAG-S256", "HITAG-S2048", "ANIMAL"
    bool onAntenna = false;
    // Words (EM4x05), page 0 blocks 0-7 (T55x7), pages (HITAG S) in the byte order the
    // entry points use; for the read-only EM4001 and animal tags, the frame they emit.
    std::vector<std::array<std::uint8_t, 4>> memory;
    // For each word of memory, whether its lock or protection bit is set (it refuses
    // writes for good); empty for the read-only tags.
    std::vector<bool> locked;
    std::optional<std::array<std::uint8_t, 5>> decodedEM4001; // what ReadEM4001 would return
    std::optional<AnimalId> decodedAnimal;                    // what ReadAnimalID would return
};

// Points every member of the table at the simulator's 33 entry functions.
void FillEntryTable(ReaderEntryTable& table);

// Replaces the whole simulated world (reader closed, antenna stages, latency, failures)
// and empties the trace. On a syntax error returns false, sets *error to "line N: ..."
// and leaves the previous world in place. "latency-scale = 0" makes every call instant.
bool LoadScenario(const std::string& text, std::string* error);

// Also writes every trace line to this file (truncated first); an empty path stops it.
bool OpenTraceFile(const std::filesystem::path& path);

// Adds the line "# <text>" to the trace.
void TraceNote(const std::string& text);

// Runs once, before the first entry call is carried out (the DLL loads its scenario
// and opens its trace file there, outside the loader lock).
void SetWorldLoader(void (*loader)());

// The trace lines kept in memory (the most recent "trace-memory" lines, default 100000).
std::vector<std::string> TraceLines();

// Every tag laid so far, in order, with its memory now and what it decodes as.
std::vector<LaidTag> LaidTags();

// The operator takes the tag away from the antenna; the next stage or fed tag follows.
void TakeTagAway();
// The number of the tag on the antenna (as LaidTag::number), 0 when none lies there.
int TagOnAntenna();

int BeepCount();  // SysBeep calls that succeeded since the scenario was loaded
int FaultCount(); // overlapping calls detected since the scenario was loaded

class CSimulator;

// While it lives, the entry calls and the functions above reach, from the thread that made
// it, a world of that thread's own in place of the process's: several simulated stations in
// one process, a thread each, every one with its reader and antenna.
class CThreadWorld {
public:
    CThreadWorld();
    ~CThreadWorld();
    CThreadWorld(const CThreadWorld&) = delete;
    CThreadWorld& operator=(const CThreadWorld&) = delete;

private:
    std::unique_ptr<CSimulator> m_world;
};

} // namespace sim
