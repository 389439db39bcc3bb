#pragma once
// The scenario: what lies on the antenna over time, the reader's settings, latency and
// injected failures, parsed from the text format documented in docs/simulator.md.
#include "simulator/Em4100Frame.h"
#include "simulator/FdxbFrame.h"
#include "simulator/SimulatorControl.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// A tag as the scenario describes it; words in the byte order of the entry points.
struct TagDescription {
    std::string kind; // "EM4001", "EM4205", "EM4305", "T5557", "ATA5567", "ATA5577",
                      // "HITAG-S32", "HITAG-S256", "HITAG-S2048", "ANIMAL"
    Em4001Id id{};
    AnimalId animal;
    std::optional<Word> uid;
    std::optional<Word> password;
    std::optional<Word> config;
    bool increment = false; // feeder: each tag's ID (or national code) one above the last
    // Writable chips: laid as finished tags, already holding this EM4001 ID, and with every
    // lock bit set.
    std::optional<Em4001Id> em4001;
    bool locked = false;
};

struct Stage {
    enum class Kind { Tag, Feeder, Empty };
    Kind kind = Kind::Empty;
    TagDescription tag;
    int reads = 0; // reads a placement lasts: tag and empty 0 = for ever; feeder "every"
    int count = 0; // feeder: tags to lay, 0 = without end
};

struct Injection {
    enum class Kind { Fail, Remove, Reply };
    Kind kind = Kind::Fail;
    int entry = 0;     // index in kReaderEntryNames
    int every = 0;     // every n-th call of the entry, or
    double share = 0;  // this share of its calls, drawn from the scenario's seed
    int status = kStatusNoTag;
    // Reply: success, with these bytes in the named output buffers, as many as given.
    std::map<std::string, std::vector<std::uint8_t>> outputs;
};

struct Scenario {
    double latencyScale = 1.0;
    std::map<int, int> latencyMs; // per entry index: fixed duration of every call
    std::array<bool, 8> absentPorts{};
    std::string model = "SIMULATED  3T";
    int version = 1;
    std::size_t traceMemory = 100000;
    unsigned seed = 1;
    std::vector<Stage> stages;
    std::vector<Injection> injections;
};

// nullopt and *error "line N: ..." when the text is not a valid scenario.
std::optional<Scenario> ParseScenario(const std::string& text, std::string* error);

// What the DLL runs when no scenario file is found: blank T5577 tags from a feeder.
extern const char* const kDefaultScenario;

} // namespace sim
