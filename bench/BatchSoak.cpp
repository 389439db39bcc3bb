#include "bench/BatchSoak.h"

#include "batch/AnimalIdentityKind.h"
#include "batch/BatchSeries.h"
#include "batch/Em4001IdentityKind.h"
#include "batch/ProductionRecord.h"
#include "reader/ReaderGate.h"
#include "simulator/SimulatorControl.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

// A feeder that never lays the next tag by itself: the soak takes each tag away.
constexpr const char* kFeederEvery = " every=1000000000\n";
// A run that needs more ticks than this per tag has stalled.
constexpr long long kTicksPerTagLimit = 200;

// A call of the identity read or the format write, as the soak saw it.
struct ReaderEvent {
    bool write = false;
    int status = 0;
    int tag = 0;            // the tag on the antenna when the call began
    IdentityBytes identity; // written, or read (on success)
};

using ByteEntry = int(READER_CALL*)(int, unsigned char*);

ReaderEntryTable g_simulator;
const CIdentityKind* g_kind = nullptr;
std::size_t g_identitySize = 0;
std::vector<ReaderEvent> g_tickEvents;
long long g_readerCalls = 0;
// The simulated reader's encoder rate as the settings it took left it (it starts at 5), and
// whether it refused the last one.
int g_encoderRate = 5;
bool g_encoderSetRefused = false;

#define SOAK_COUNTED_ENTRY(name, params, args) \
    int READER_CALL Counted##name params       \
    {                                          \
        ++g_readerCalls;                       \
        return g_simulator.name args;          \
    }
READER_ENTRY_POINTS(SOAK_COUNTED_ENTRY)
#undef SOAK_COUNTED_ENTRY

template <ByteEntry ReaderEntryTable::*Entry>
int READER_CALL ObservedRead(int reader, unsigned char* buffer)
{
    ++g_readerCalls;
    const int tag = sim::TagOnAntenna();
    const int status = (g_simulator.*Entry)(reader, buffer);
    g_tickEvents.push_back({false, status, tag, status == 0 ? g_kind->IdentityInBuffer(buffer) : IdentityBytes{}});
    return status;
}

template <ByteEntry ReaderEntryTable::*Entry>
int READER_CALL ObservedWrite(int reader, unsigned char* identity)
{
    ++g_readerCalls;
    const int tag = sim::TagOnAntenna();
    const int status = (g_simulator.*Entry)(reader, identity);
    g_tickEvents.push_back({true, status, tag, IdentityBytes(identity, identity + g_identitySize)});
    return status;
}

int READER_CALL ObservedEncoderRate(int reader, int rate)
{
    ++g_readerCalls;
    const int status = g_simulator.SysSetEncoderRate(reader, rate);
    g_encoderSetRefused = status != 0;
    if (status == 0)
        g_encoderRate = rate;
    return status;
}

// The simulated reader, its calls counted and the identity reads and format writes observed.
ReaderEntryTable ObservedTable()
{
    sim::FillEntryTable(g_simulator);
    ReaderEntryTable table;
#define SOAK_COUNTED_MEMBER(name, params, args) table.name = Counted##name;
    READER_ENTRY_POINTS(SOAK_COUNTED_MEMBER)
#undef SOAK_COUNTED_MEMBER
    table.ReadEM4001 = ObservedRead<&ReaderEntryTable::ReadEM4001>;
    table.ReadAnimalID = ObservedRead<&ReaderEntryTable::ReadAnimalID>;
    table.WriteEM4001 = ObservedWrite<&ReaderEntryTable::WriteEM4001>;
    table.WriteAnimalID = ObservedWrite<&ReaderEntryTable::WriteAnimalID>;
    table.ATA5567_WriteEM4001 = ObservedWrite<&ReaderEntryTable::ATA5567_WriteEM4001>;
    table.ATA5567_WriteAnimalID = ObservedWrite<&ReaderEntryTable::ATA5567_WriteAnimalID>;
    table.HITAG_EM4001 = ObservedWrite<&ReaderEntryTable::HITAG_EM4001>;
    table.HITAG_AnimalTag = ObservedWrite<&ReaderEntryTable::HITAG_AnimalTag>;
    table.SysSetEncoderRate = ObservedEncoderRate;
    return table;
}

// The tag a count rests on: the write of this tick and, after it, a successful read-back
// of the identity counted from the same tag. 0 when there is none.
int VerifiedTag(const std::vector<ReaderEvent>& events, const IdentityBytes& counted)
{
    const auto write = std::find_if(events.rbegin(), events.rend(), [](const ReaderEvent& e) { return e.write; });
    if (write == events.rend() || write == events.rbegin() || write->identity != counted)
        return 0;
    const ReaderEvent& readBack = events.back();
    if (readBack.write || readBack.status != 0 || readBack.identity != counted || readBack.tag != write->tag)
        return 0;
    return readBack.tag;
}

struct ChipEntries {
    const char* feeder;
    const char* chipRead;
    const char* chipCommand; // the other call of the chip's own reads, if any
    const char* writeEm4001;
    const char* writeAnimal;
};

ChipEntries EntriesOf(ChipType chip)
{
    switch (chip) {
    case ChipType::Em4305:
        return {"em4305", "EM4305Read", "SysSetEncoderRate", "WriteEM4001", "WriteAnimalID"};
    case ChipType::HitagS:
        return {"hitag-s256", "HITAG_Request", nullptr, "HITAG_EM4001", "HITAG_AnimalTag"};
    case ChipType::T55x7:
        break;
    }
    return {"t5577", "T55x7_Read", "Direct_Access", "ATA5567_WriteEM4001", "ATA5567_WriteAnimalID"};
}

std::string Share(const char* directive, const char* entry, double share)
{
    return share > 0 && entry != nullptr ? std::string(directive) + " " + entry + " share=" + std::to_string(share) + "\n" : std::string();
}

std::string ScenarioOf(const SoakSetup& setup)
{
    const ChipEntries chip = EntriesOf(setup.chip);
    const bool em4001 = setup.identity == SoakIdentity::Em4001;
    const char* write = em4001 ? chip.writeEm4001 : chip.writeAnimal;
    return std::string(setup.modelledDurations ? "" : "latency-scale = 0\n") + "trace-memory = 0\nseed = " + std::to_string(setup.seed) + "\nfeeder " + chip.feeder +
           kFeederEvery + Share("fail", em4001 ? "ReadEM4001" : "ReadAnimalID", setup.readFailures) +
           Share("fail", chip.chipRead, setup.readFailures) +
           Share("fail", chip.chipCommand, setup.readFailures) +
           Share("fail", write, setup.writeFailures) +
           Share("remove", write, setup.removedMidWrite);
}

// The identity a tag carries at the end, laid out as the kind writes it.
std::optional<IdentityBytes> CarriedIdentity(const sim::LaidTag& tag, SoakIdentity identity)
{
    if (identity == SoakIdentity::Em4001) {
        if (!tag.decodedEM4001)
            return std::nullopt;
        return IdentityBytes(tag.decodedEM4001->begin(), tag.decodedEM4001->end());
    }
    if (!tag.decodedAnimal)
        return std::nullopt;
    const sim::AnimalId& animal = *tag.decodedAnimal;
    IdentityBytes record;
    for (int shift = 32; shift >= 0; shift -= 8)
        record.push_back(static_cast<unsigned char>(animal.national >> shift));
    record.push_back(static_cast<unsigned char>(animal.country >> 8));
    record.push_back(static_cast<unsigned char>(animal.country));
    record.push_back(animal.dataBlock);
    record.push_back(animal.animal);
    for (int shift = 16; shift >= 0; shift -= 8)
        record.push_back(static_cast<unsigned char>(animal.userData >> shift));
    return record;
}

IdentityBytes FirstIdentity(SoakIdentity identity)
{
    if (identity == SoakIdentity::Em4001)
        return {0x01, 0x00, 0x00, 0x00, 0x00};
    // National code 1000, country code 999, user data ABCDEF.
    return CAnimalIdentityKind::Record({0x00, 0x00, 0x00, 0x03, 0xE8}, {0x03, 0xE7}, {0xAB, 0xCD, 0xEF});
}

// The counter and the identity a counter line ("Tag counter: 12 0100000000") shows.
std::pair<std::string, std::string> CounterAndIdentityOfLine(const std::string& line)
{
    std::istringstream words(line.substr(line.find(':') + 1));
    std::pair<std::string, std::string> shown;
    words >> shown.first >> shown.second;
    return shown;
}

// The counter and the identity a record line holds, read as the ledger reads its journal.
std::pair<std::string, std::string> CounterAndIdentityOfRecord(const std::string& line)
{
    std::pair<std::string, std::string> read;
    CJournalReader reader;
    reader.Read(JournalHeaderLine() + line, [&](const LedgerEntry& entry) {
        read = {entry.counter ? std::to_string(*entry.counter) : std::string(), entry.identity};
    });
    return read;
}

// The production record as the soak keeps it: its lines, in memory.
class CSoakRecord : public CSeriesRecord {
public:
    std::optional<RecordFailure> Open() override { return std::nullopt; }
    std::optional<RecordFailure> Append(RecordRow row) override
    {
        lines.push_back(RecordLine(row));
        return std::nullopt;
    }

    std::vector<std::string> lines;
};

struct Count {
    int tag = 0;
    IdentityBytes identity;
};

// A tag taken away in the middle of a write, and what that write was to give it.
struct Removal {
    int tag = 0;
    IdentityBytes due;
};

class CSoak {
public:
    explicit CSoak(const SoakSetup& setup) : m_setup(setup), m_random(setup.seed) {}

    SoakFigures Run();

private:
    void Produce(CBatchSeries& series);
    void OnTickDone(const SeriesTick& tick);
    void Check();

    const SoakSetup& m_setup;
    std::mt19937 m_random;
    std::vector<Count> m_counts;
    std::vector<std::string> m_lines;  // the counter lines, as the message list shows them
    CSoakRecord m_record; // the production record's lines of the counted tags
    std::vector<Removal> m_removals;
    long long m_unverified = 0;
    int m_operatorRate = 5;            // the encoder rate the operator chose
    long long m_encoderLeftSwitched = 0;
    SoakFigures m_figures;
    int m_tag = 0;    // the tag on the antenna
    int m_dwell = -1; // ticks it stays after its count; -1 before its count
};

SoakFigures CSoak::Run()
{
    std::string error;
    if (!sim::LoadScenario(ScenarioOf(m_setup), &error))
        throw std::runtime_error("soak scenario: " + error);
    const CEm4001IdentityKind em4001;
    const CAnimalIdentityKind animal;
    g_kind = m_setup.identity == SoakIdentity::Em4001 ? static_cast<const CIdentityKind*>(&em4001) : &animal;
    g_identitySize = FirstIdentity(m_setup.identity).size();
    const ReaderEntryTable table = ObservedTable();
    CReaderGate reader(table);
    reader.OpenComPort(3, 19200);
    reader.SysSetCom(0);
    // The operator sets the encoder to the coding the EM4305 chips are formatted with
    // (Manchester RF/64 at start), as the EM4305 page does, so that their own reads answer;
    // a setting the reader refuses is made again.
    g_encoderRate = 5;
    if (m_setup.chip == ChipType::Em4305 && m_setup.identity == SoakIdentity::Animal)
        while (reader.SysSetEncoderRate(0, 10) != 0) {
        }
    m_operatorRate = g_encoderRate;

    CBatchSeries series(reader, *g_kind, m_record, " data.");
    series.Engine().SetLastTagCheck(m_setup.lastTagCheck);
    g_readerCalls = 0;
    const auto start = std::chrono::steady_clock::now();
    Produce(series);
    series.Stop();
    if (g_encoderRate != m_operatorRate)
        ++m_encoderLeftSwitched;
    m_figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m_figures.readerCalls = g_readerCalls;
    Check();
    return m_figures;
}

void CSoak::Produce(CBatchSeries& series)
{
    SeriesOptions options;
    options.chip = m_setup.chip;
    options.continuous = options.increase = true;
    series.ChangeOptions(options, SeriesOption::Increase);
    series.StartContinuousBatch(FirstIdentity(m_setup.identity));
    m_tag = sim::TagOnAntenna();
    const long long tickLimit = kTicksPerTagLimit * m_setup.tags;
    while (static_cast<long long>(m_counts.size()) < m_setup.tags && m_figures.ticks < tickLimit) {
        g_tickEvents.clear();
        const IdentityBytes due = series.Engine().CurrentIdentity();
        OnTickDone(series.Tick());
        // Taken away halfway through a write: the next tag lies there now.
        if (const int now = sim::TagOnAntenna(); now != m_tag) {
            m_removals.push_back({m_tag, due});
            m_tag = now;
            m_dwell = -1;
        }
    }
}

void CSoak::OnTickDone(const SeriesTick& tick)
{
    ++m_figures.ticks;
    if (g_encoderRate != m_operatorRate && !g_encoderSetRefused)
        ++m_encoderLeftSwitched;
    if (tick.outcome == TickOutcome::Unanswered)
        ++m_figures.unansweredTicks;
    if (tick.outcome == TickOutcome::Counted) {
        const int tag = VerifiedTag(g_tickEvents, tick.written);
        if (tag == 0)
            ++m_unverified;
        m_counts.push_back({tag, tick.written});
        m_lines.push_back(tick.lines.front());
        m_dwell = std::uniform_int_distribution<int>(0, m_setup.maxDwellTicks)(m_random);
    }
    if (m_dwell == 0) {
        sim::TakeTagAway();
        m_tag = sim::TagOnAntenna();
        m_dwell = -1;
    } else if (m_dwell > 0) {
        --m_dwell;
    }
}

void CSoak::Check()
{
    const std::vector<sim::LaidTag> laid = sim::LaidTags();
    m_figures.laidTags = static_cast<long long>(laid.size());
    m_figures.counted = static_cast<long long>(m_counts.size());
    m_figures.removed = static_cast<long long>(m_removals.size());

    std::set<int> removedTags;
    for (const Removal& removal : m_removals)
        removedTags.insert(removal.tag);
    // Who carries what at the end, tags taken away halfway through a write aside.
    std::map<IdentityBytes, std::vector<int>> carriers;
    std::vector<std::optional<IdentityBytes>> carried(laid.size() + 1);
    for (const sim::LaidTag& tag : laid) {
        carried[static_cast<std::size_t>(tag.number)] = CarriedIdentity(tag, m_setup.identity);
        if (carried[static_cast<std::size_t>(tag.number)] && !removedTags.count(tag.number))
            carriers[*carried[static_cast<std::size_t>(tag.number)]].push_back(tag.number);
    }

    std::set<int> countedTags;
    std::set<IdentityBytes> countedIds;
    long long countedTwice = 0;
    long long notOnTheirTag = 0;
    long long outOfSequence = 0;
    IdentityBytes expected = FirstIdentity(m_setup.identity);
    for (const Count& count : m_counts) {
        if (!countedTags.insert(count.tag).second)
            ++countedTwice;
        countedIds.insert(count.identity);
        const auto found = carriers.find(count.identity);
        if (found == carriers.end())
            ++m_figures.countedIdsLost;
        if (found == carriers.end() || found->second != std::vector<int>{count.tag})
            ++notOnTheirTag;
        if (count.identity != expected)
            ++outOfSequence;
        g_kind->Increase(expected);
    }
    m_figures.countedTags = static_cast<long long>(countedTags.size());
    if (static_cast<long long>(countedIds.size()) != m_figures.counted)
        outOfSequence += m_figures.counted - static_cast<long long>(countedIds.size());

    long long uncounted = 0;
    for (const auto& [identity, tags] : carriers)
        if (!countedIds.count(identity))
            uncounted += static_cast<long long>(tags.size());

    long long removedOther = 0;
    for (const Removal& removal : m_removals) {
        const std::optional<IdentityBytes>& identity = carried[static_cast<std::size_t>(removal.tag)];
        if (!identity)
            ++m_figures.removedBlank;
        else if (*identity == removal.due)
            ++m_figures.removedDue;
        else
            ++removedOther;
    }

    // The record holds a line for every counter line, with the same counter and identity.
    const std::vector<std::string>& record = m_record.lines;
    long long recordDiffers = std::llabs(static_cast<long long>(record.size()) - static_cast<long long>(m_lines.size()));
    for (std::size_t i = 0; i < std::min(record.size(), m_lines.size()); ++i)
        if (CounterAndIdentityOfRecord(record[i]) != CounterAndIdentityOfLine(m_lines[i]))
            ++recordDiffers;

    m_figures.properties = {
        {"the run counted every tag asked for", m_setup.tags - m_figures.counted},
        {"every count rests on a read-back of its identity from the tag written", m_unverified},
        {"no tag counted twice", countedTwice},
        {"every counted identity on exactly one tag, the one counted", notOnTheirTag},
        {"no tag carrying an identity that was not counted", uncounted},
        {"identities counted in sequence, none skipped or given twice", outOfSequence},
        {"tags taken away mid-write carry nothing readable or the identity then due", removedOther},
        {"the production record equal to the counted lines", recordDiffers},
        {"the operator's encoder setting in place after every tick whose last setting the reader took, and "
         "after the batch stops",
         m_encoderLeftSwitched},
    };
}

} // namespace

SoakFigures RunBatchSoak(const SoakSetup& setup)
{
    return CSoak(setup).Run();
}

std::vector<SoakSetup> SoakCombinations(long long tags)
{
    std::vector<SoakSetup> setups;
    unsigned seed = 1;
    for (const SoakIdentity identity : {SoakIdentity::Em4001, SoakIdentity::Animal}) {
        for (const ChipType chip : {ChipType::Em4305, ChipType::HitagS, ChipType::T55x7}) {
            SoakSetup setup;
            setup.identity = identity;
            setup.chip = chip;
            setup.tags = tags;
            setup.seed = seed++;
            setups.push_back(setup);
        }
    }
    return setups;
}

std::string SoakName(const SoakSetup& setup)
{
    const char* chips[] = {"EM4305", "HITAG_S", "T55X7"};
    return std::string(setup.identity == SoakIdentity::Em4001 ? "EM4001 ID" : "animal ID") + " on " +
           chips[static_cast<int>(setup.chip)];
}
