#include "bench/BatchSoak.h"

#include "batch/AnimalIdentityKind.h"
#include "batch/BatchSeries.h"
#include "batch/Em4001IdentityKind.h"
#include "batch/ProductionRecord.h"
#include "batch/TagLock.h"
#include "ledger/FixedStation.h"
#include "ledger/Journal.h"
#include "ledger/LedgerRelay.h"
#include "ledger/MemoryLedger.h"
#include "reader/ReaderGate.h"
#include "res/Version.h"
#include "simulator/SimulatorControl.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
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
// The key "Password-protect after verify" writes.
constexpr std::array<unsigned char, 4> kProtectionKey = {0x50, 0x52, 0x4F, 0x54};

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
// Every tag a format write was made on.
std::set<int> g_writtenTags;

// The station loses its power at a reader call: the series is gone, the reader and the tags
// keep what the call did, if it was carried out.
struct PowerCut {};
long long g_powerCutCall = 0; // the number of the call it comes at; 0: none
bool g_powerCutAfterCall = false;

// Counts a reader call and carries it out, unless the power fails before it.
template <class Call>
int Carry(Call call)
{
    const bool cut = ++g_readerCalls == g_powerCutCall;
    if (cut && !g_powerCutAfterCall)
        throw PowerCut{};
    const int status = call();
    if (cut)
        throw PowerCut{};
    return status;
}

#define SOAK_COUNTED_ENTRY(name, params, args)                 \
    int READER_CALL Counted##name params                       \
    {                                                          \
        return Carry([&] { return g_simulator.name args; }); \
    }
READER_ENTRY_POINTS(SOAK_COUNTED_ENTRY)
#undef SOAK_COUNTED_ENTRY

template <ByteEntry ReaderEntryTable::*Entry>
int READER_CALL ObservedRead(int reader, unsigned char* buffer)
{
    const int tag = sim::TagOnAntenna();
    const int status = Carry([&] { return (g_simulator.*Entry)(reader, buffer); });
    g_tickEvents.push_back({false, status, tag, status == 0 ? g_kind->IdentityInBuffer(buffer) : IdentityBytes{}});
    return status;
}

template <ByteEntry ReaderEntryTable::*Entry>
int READER_CALL ObservedWrite(int reader, unsigned char* identity)
{
    const int tag = sim::TagOnAntenna();
    g_writtenTags.insert(tag);
    const int status = Carry([&] { return (g_simulator.*Entry)(reader, identity); });
    g_tickEvents.push_back({true, status, tag, IdentityBytes(identity, identity + g_identitySize)});
    return status;
}

int READER_CALL ObservedEncoderRate(int reader, int rate)
{
    // The reader takes the setting whether or not the station lives to see its answer.
    return Carry([&] {
        const int status = g_simulator.SysSetEncoderRate(reader, rate);
        g_encoderSetRefused = status != 0;
        if (status == 0)
            g_encoderRate = rate;
        return status;
    });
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
    const char* lockRead;    // the lock's own read of the chip, and its write
    const char* lockWrite;
};

ChipEntries EntriesOf(ChipType chip)
{
    switch (chip) {
    case ChipType::Em4305:
        return {"em4305", "EM4305Read", "SysSetEncoderRate", "WriteEM4001", "WriteAnimalID", nullptr, nullptr};
    case ChipType::HitagS:
        return {"hitag-s256", "HITAG_Request", nullptr, "HITAG_EM4001", "HITAG_AnimalTag", "HITAG_Select", "HITAG_WritePage"};
    case ChipType::T55x7:
        break;
    }
    return {"t5577", "T55x7_Read", "Direct_Access", "ATA5567_WriteEM4001", "ATA5567_WriteAnimalID", "Direct_Access_PWD",
            "Standard_Write"};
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
           Share("remove", write, setup.removedMidWrite) +
           (setup.lock || setup.protect ? Share("fail", chip.lockRead, setup.readFailures) +
                                              Share("fail", chip.lockWrite, setup.writeFailures) +
                                              Share("remove", chip.lockWrite, setup.removedMidWrite)
                                        : std::string());
}

// The words of a tag's memory that hold what it sends, and its configuration word.
std::size_t FirstSentWord(ChipType chip)
{
    return chip == ChipType::T55x7 ? 1 : 4;
}

std::size_t ConfigWord(ChipType chip)
{
    return chip == ChipType::T55x7 ? 0 : 1;
}

std::size_t SentWords(SoakIdentity identity)
{
    return identity == SoakIdentity::Em4001 ? 2 : 4;
}

// A T55x7 in password mode (bit 4 of block 0) takes no write without its password.
bool PasswordMode(const sim::LaidTag& tag, ChipType chip)
{
    return chip == ChipType::T55x7 && (tag.memory.at(0)[3] & 0x10) != 0;
}

// Whether any write to the tag is refused for good, or wants a password.
bool LockedInPart(const sim::LaidTag& tag, ChipType chip)
{
    return std::find(tag.locked.begin(), tag.locked.end(), true) != tag.locked.end() || PasswordMode(tag, chip);
}

// Locked as the series locks: every word it sends and its configuration; protected: the key
// in block 7 and the configuration in password mode.
bool LockedWhole(const sim::LaidTag& tag, const SoakSetup& setup)
{
    if (setup.lock) {
        const std::size_t first = FirstSentWord(setup.chip);
        for (std::size_t word = first; word < first + SentWords(setup.identity); ++word)
            if (!tag.locked.at(word))
                return false;
        if (!tag.locked.at(ConfigWord(setup.chip)))
            return false;
    }
    return !setup.protect || (PasswordMode(tag, setup.chip) && tag.memory.at(7) == kProtectionKey);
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

struct Count {
    int tag = 0;
    IdentityBytes identity;
};

// A tag taken away in the middle of a write, what that write was to give it and what the tag
// read as before it in that tick, if anything: a write that did not take leaves it as it was.
struct Removal {
    int tag = 0;
    IdentityBytes due;
    std::optional<IdentityBytes> before;
};

class CSoak {
public:
    explicit CSoak(const SoakSetup& setup) : m_setup(setup), m_random(setup.seed) {}

    SoakFigures Run();

private:
    void SetOperatorEncoder(CReaderGate& reader);
    void WriteList();
    void Produce(CReaderGate& reader);
    void Start(CBatchSeries& series);
    void PressWrite(CBatchSeries& series, const IdentityBytes& shown);
    void RunSeries(CBatchSeries& series);
    void OnTickDone(const SeriesTick& tick);
    void TakeAway(int tag);
    void NoteRemoval();
    void SchedulePowerCut();
    bool Done() const;
    std::optional<LedgerEntry> Issued(const IdentityBytes& identity) const;
    void Check();
    void CheckLocks(const std::vector<sim::LaidTag>& laid, const std::vector<std::optional<IdentityBytes>>& carried);
    long long IncreaseOrderViolations();
    long long ListOrderViolations();

    const SoakSetup& m_setup;
    std::mt19937 m_random;
    std::vector<Count> m_counts;
    std::vector<std::string> m_lines;  // the counter lines, as the message list shows them
    CMemoryLedger m_ledger;
    CFixedStation m_station{"SOAK", "COM3"}; // the station that stamps the series' entries
    std::vector<Removal> m_removals;
    long long m_unverified = 0;
    bool m_powerCutBefore = false;      // the last series ended in a power failure
    long long m_unconfirmedAfterStop = 0; // Writes after a clean stop that found an unconfirmed identity
    std::set<std::string> m_namedUnconfirmed; // the identities a Write named unconfirmed, as recorded
    int m_unverifiedTag = 0;            // the tag of the last write whose read-back failed
    std::set<int> m_setAsideTags;       // the tags the operator was told to set aside
    // The tags set aside as verified, not locked, each with the identity it verified with.
    std::vector<Count> m_notLocked;
    // The tags the operator was told to take away before any count: not locked, locked with
    // another identity, or carrying an identity a power failure left unconfirmed. One the series
    // writes and counts before the operator comes is taken away as counted.
    std::set<int> m_takenAway;
    int m_operatorRate = 5;            // the encoder rate the operator chose
    long long m_encoderLeftSwitched = 0;
    SoakFigures m_figures;
    int m_tag = 0;    // the tag on the antenna
    int m_dwell = -1; // ticks it stays after its count; -1 before its count
    bool m_stopWriteDue = false; // the operator presses Stop and Write while the tag counted lies there
    std::filesystem::path m_listFile;
    std::vector<IdentityBytes> m_toWrite; // the list's entries to write, in list order
    bool m_listFinished = false;
    std::ptrdiff_t m_entriesElsewhere = 0; // the ledger's entries of another station, before the run
};

std::optional<LedgerEntry> CSoak::Issued(const IdentityBytes& identity) const
{
    return m_ledger.Find(g_kind->RecordPageName(), g_kind->Recorded(identity).hex);
}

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
    g_powerCutCall = 0;
    g_writtenTags.clear();
    reader.OpenComPort(3, 19200);
    reader.SysSetCom(0);
    g_encoderRate = 5;
    SetOperatorEncoder(reader);

    if (m_setup.list)
        WriteList();
    m_entriesElsewhere = static_cast<std::ptrdiff_t>(m_ledger.Entries().size());
    g_readerCalls = 0;
    const auto start = std::chrono::steady_clock::now();
    Produce(reader);
    if (m_setup.list)
        std::filesystem::remove(m_listFile);
    if (g_encoderRate != m_operatorRate)
        ++m_encoderLeftSwitched;
    m_figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m_figures.readerCalls = g_readerCalls;
    Check();
    return m_figures;
}

// The operator sets the encoder to the coding the EM4305 chips are formatted with
// (Manchester RF/64 at start), as the EM4305 page does, so that their own reads answer;
// a setting the reader refuses is made again. After a power failure the reader may still
// hold a setting the series switched to for a moment: the operator sets theirs again.
void CSoak::SetOperatorEncoder(CReaderGate& reader)
{
    if (m_setup.chip == ChipType::Em4305 && m_setup.identity == SoakIdentity::Animal)
        m_operatorRate = 10;
    while (g_encoderRate != m_operatorRate && reader.SysSetEncoderRate(0, m_operatorRate) != 0) {
    }
}

// Taken away halfway through the tick's write: the next tag lies there now.
void CSoak::NoteRemoval()
{
    const int now = sim::TagOnAntenna();
    if (now == m_tag)
        return;
    const auto write = std::find_if(g_tickEvents.rbegin(), g_tickEvents.rend(), [](const ReaderEvent& e) { return e.write; });
    Removal removal{m_tag, write != g_tickEvents.rend() ? write->identity : IdentityBytes{}, std::nullopt};
    const auto read = std::find_if(write, g_tickEvents.rend(), [&](const ReaderEvent& e) {
        return !e.write && e.status == 0 && e.tag == m_tag;
    });
    if (read != g_tickEvents.rend())
        removal.before = read->identity;
    m_removals.push_back(std::move(removal));
    m_tag = now;
    m_dwell = -1;
}

// The list file: the entries to write from the first identity on, increasing, and among them
// now and then an earlier entry again, an entry with a character that is not hexadecimal, and
// an entry another station counted before the run.
void CSoak::WriteList()
{
    m_listFile = std::filesystem::temp_directory_path() /
                 ("batch-soak-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".txt");
    std::ofstream file(m_listFile, std::ios::binary);
    IdentityBytes due = FirstIdentity(m_setup.identity);
    IdentityBytes elsewhere = due;
    for (long long i = 0; i <= m_setup.tags; ++i)
        g_kind->Increase(elsewhere);
    std::uniform_int_distribution<int> percent(0, 99);
    while (static_cast<long long>(m_toWrite.size()) < m_setup.tags) {
        const int roll = percent(m_random);
        std::string line;
        if (roll < 2 && !m_toWrite.empty()) {
            line = g_kind->Recorded(m_toWrite[std::uniform_int_distribution<std::size_t>(0, m_toWrite.size() - 1)(m_random)]).hex;
        } else if (roll < 4) {
            line = g_kind->Recorded(due).hex;
            line.back() = 'G';
        } else if (roll < 7) {
            LedgerEntry issued;
            issued.state = EntryState::Counted;
            issued.kind = issued.page = g_kind->RecordPageName();
            issued.identity = line = g_kind->Recorded(elsewhere).hex;
            issued.station = "another station";
            issued.port = "COM9";
            issued.run = 1;
            m_ledger.Record(issued);
            g_kind->Increase(elsewhere);
        } else {
            line = g_kind->Recorded(due).hex;
            m_toWrite.push_back(due);
            g_kind->Increase(due);
        }
        file << line << "\r\n";
    }
    if (!file.flush())
        throw std::runtime_error("soak list: cannot write " + m_listFile.string());
}

bool CSoak::Done() const
{
    const bool finished = m_setup.list ? m_listFinished : static_cast<long long>(m_counts.size()) >= m_setup.tags;
    return finished || m_figures.ticks >= kTicksPerTagLimit * m_setup.tags;
}

// After a power failure the station starts again with a new series on the same records, the
// tag lying there as it was left.
void CSoak::Produce(CReaderGate& reader)
{
    SchedulePowerCut();
    m_tag = sim::TagOnAntenna();
    while (!Done()) {
        CBatchSeries series(reader, *g_kind, m_station, " data.");
        try {
            if (m_figures.powerCuts > 0)
                SetOperatorEncoder(reader);
            Start(series);
            RunSeries(series);
            series.Stop();
        } catch (const PowerCut&) {
            m_powerCutBefore = true;
            NoteRemoval();
            ++m_figures.powerCuts;
            SchedulePowerCut();
        }
    }
    g_powerCutCall = 0;
}

void CSoak::SchedulePowerCut()
{
    if (m_setup.powerCutEveryCalls <= 0)
        return;
    g_powerCutCall = g_readerCalls + std::uniform_int_distribution<long long>(1, 2 * m_setup.powerCutEveryCalls)(m_random);
    g_powerCutAfterCall = std::bernoulli_distribution(0.5)(m_random);
}

// Continuous and Increase ID from the series' first identity, or From File with the list loaded.
void CSoak::Start(CBatchSeries& series)
{
    SeriesOptions options;
    options.chip = m_setup.chip;
    if (m_setup.list)
        options.fromFile = true;
    else
        options.continuous = options.increase = true;
    options.lock = m_setup.lock;
    options.protect = m_setup.protect;
    series.ChangeOptions(options, m_setup.list ? SeriesOption::FromFile : SeriesOption::Increase);
    series.SetProtectionPassword(kProtectionKey);
    series.Engine().SetLastTagCheck(m_setup.lastTagCheck);
    // The series holds the soak's ledger, which outlives every series as the records folder
    // outlives a power failure.
    series.OpenLedger(std::make_unique<CLedgerRelay>(m_ledger));
    if (m_setup.list && !series.LoadList(m_listFile))
        throw std::runtime_error("soak list: cannot read " + m_listFile.string());
    PressWrite(series, FirstIdentity(m_setup.identity));
}

// Write pressed with the identity the field shows. The page's boxes offer to leave what a power
// failure left unconfirmed, the next identity not issued, or to skip the list's entries issued
// before, and the operator takes the offers.
void CSoak::PressWrite(CBatchSeries& series, const IdentityBytes& shown)
{
    if (m_setup.list) {
        const std::vector<std::size_t> unconfirmed = series.UnconfirmedListEntries();
        if (!std::exchange(m_powerCutBefore, false) && !unconfirmed.empty())
            ++m_unconfirmedAfterStop;
        for (const std::size_t position : unconfirmed)
            m_namedUnconfirmed.insert(g_kind->Recorded(g_kind->IdentityFromListEntry(series.ListEntry(position).text)).hex);
        series.StartListBatch(series.IssuedListEntries(unconfirmed), IssuedEntries::Skip, unconfirmed, UnconfirmedEntries::Leave);
        return;
    }
    const bool afterPowerCut = std::exchange(m_powerCutBefore, false);
    for (const IdentityBytes& identity : series.UnconfirmedAhead(shown)) {
        if (!afterPowerCut)
            ++m_unconfirmedAfterStop;
        m_namedUnconfirmed.insert(g_kind->Recorded(identity).hex);
        series.LeaveUnconfirmed(identity);
    }
    series.StartContinuousBatch(series.NextNotIssued(shown));
}

void CSoak::RunSeries(CBatchSeries& series)
{
    while (!Done()) {
        g_tickEvents.clear();
        OnTickDone(series.Tick());
        NoteRemoval();
        // Stop, then Write again, with the tag just counted lying there.
        if (m_dwell > 0 && m_stopWriteDue && !Done()) {
            m_stopWriteDue = false;
            ++m_figures.stopWrites;
            series.Stop();
            PressWrite(series, series.DueIdentity());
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
    if (tick.outcome == TickOutcome::ReadBackFailed) {
        const auto write = std::find_if(g_tickEvents.rbegin(), g_tickEvents.rend(), [](const ReaderEvent& e) { return e.write; });
        if (write != g_tickEvents.rend())
            m_unverifiedTag = write->tag;
    }
    for (const std::string& line : tick.lines)
        if (line.find("Written but not verified, set this tag aside") != std::string::npos)
            m_setAsideTags.insert(m_unverifiedTag);
    const auto write = std::find_if(g_tickEvents.rbegin(), g_tickEvents.rend(), [](const ReaderEvent& e) { return e.write; });
    if (tick.outcome == TickOutcome::VerifiedNotLocked && write != g_tickEvents.rend()) {
        m_notLocked.push_back({write->tag, tick.written});
        TakeAway(write->tag);
    }
    if (tick.outcome == TickOutcome::LockedTag && write != g_tickEvents.rend()) {
        ++m_figures.lockedElsewhere;
        TakeAway(write->tag);
    }
    // Never counted: a power failure came between its write and its count, and the operator left
    // its identity unconfirmed.
    if (tick.outcome == TickOutcome::FinishedTag && m_dwell < 0)
        TakeAway(sim::TagOnAntenna());
    if (tick.end == SeriesEnd::ListFinished)
        m_listFinished = true;
    if (tick.outcome == TickOutcome::Counted || tick.outcome == TickOutcome::ListFinished) {
        const int tag = VerifiedTag(g_tickEvents, tick.written);
        if (tag == 0)
            ++m_unverified;
        m_counts.push_back({tag, tick.written});
        m_lines.push_back(tick.lines.back());
        m_dwell = std::uniform_int_distribution<int>(0, m_setup.maxDwellTicks)(m_random);
        m_stopWriteDue = std::bernoulli_distribution(m_setup.stopWriteShare)(m_random);
    }

    if (m_dwell == 0) {
        sim::TakeTagAway();
        m_tag = sim::TagOnAntenna();
        m_dwell = -1;
    } else if (m_dwell > 0) {
        --m_dwell;
    }
}

// The operator takes a tag not counted away as told, after a while, unless it is gone already.
void CSoak::TakeAway(int tag)
{
    m_takenAway.insert(tag);
    if (sim::TagOnAntenna() == tag && m_dwell < 0)
        m_dwell = std::uniform_int_distribution<int>(0, m_setup.maxDwellTicks)(m_random);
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
    std::vector<std::optional<IdentityBytes>> carried(laid.size() + 1);
    for (const sim::LaidTag& tag : laid)
        carried[static_cast<std::size_t>(tag.number)] = CarriedIdentity(tag, m_setup.identity);
    std::set<int> uncountedTakenAway = m_takenAway;
    for (const Count& count : m_counts)
        uncountedTakenAway.erase(count.tag);
    // A list run may end with a tag written before a power failure lying there, never counted, its
    // identity skipped at the next Write as set aside before or left unconfirmed.
    if (const int last = sim::TagOnAntenna(); last > 0 && m_dwell < 0 && carried[static_cast<std::size_t>(last)]) {
        const std::optional<LedgerEntry> left = Issued(*carried[static_cast<std::size_t>(last)]);
        if (left && (left->state == EntryState::WrittenNotVerified || left->state == EntryState::VerifiedNotLocked))
            uncountedTakenAway.insert(last);
    }
    // Who carries what at the end, tags taken away halfway through a write or without a count aside.
    std::map<IdentityBytes, std::vector<int>> carriers;
    for (const sim::LaidTag& tag : laid) {
        if (carried[static_cast<std::size_t>(tag.number)] && !removedTags.count(tag.number) &&
            !uncountedTakenAway.count(tag.number))
            carriers[*carried[static_cast<std::size_t>(tag.number)]].push_back(tag.number);
    }

    long long onTwoTags = 0;
    for (const auto& [identity, tags] : carriers)
        onTwoTags += static_cast<long long>(tags.size()) - 1;
    // Every tag a write was made on, set aside or not, carries nothing readable or an
    // identity the ledger holds.
    long long offLedger = 0;
    for (const int tag : g_writtenTags)
        if (const std::optional<IdentityBytes>& identity = carried[static_cast<std::size_t>(tag)]; identity && !Issued(*identity))
            ++offLedger;

    std::set<int> countedTags;
    std::set<IdentityBytes> countedIds;
    long long countedTwice = 0;
    long long notOnTheirTag = 0;
    long long countedSetAside = 0;
    for (const Count& count : m_counts) {
        countedSetAside += m_setAsideTags.count(count.tag) > 0;
        if (!countedTags.insert(count.tag).second)
            ++countedTwice;
        countedIds.insert(count.identity);
        const auto found = carriers.find(count.identity);
        if (found == carriers.end())
            ++m_figures.countedIdsLost;
        if (found == carriers.end() || found->second != std::vector<int>{count.tag})
            ++notOnTheirTag;
    }
    m_figures.countedTags = static_cast<long long>(countedTags.size());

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
        else if (identity == removal.before || (LockedInPart(laid.at(static_cast<std::size_t>(removal.tag) - 1), m_setup.chip) &&
                                                 Issued(*identity)))
            ++m_figures.removedAsBefore; // a lock keeps what the tag carried, read before or not
        else
            ++removedOther;
    }

    // The record holds a line for every counter line, with the same counter and identity.
    // The station's journal: what its series put on the ledger, after what another station had.
    std::vector<std::string> record;
    for (auto entry = m_ledger.Entries().begin() + m_entriesElsewhere; entry != m_ledger.Entries().end(); ++entry)
        if (entry->state == EntryState::Counted)
            record.push_back(JournalLine(*entry, KORVEL_VERSION_TEXT));
    long long recordDiffers = std::llabs(static_cast<long long>(record.size()) - static_cast<long long>(m_lines.size()));
    for (std::size_t i = 0; i < std::min(record.size(), m_lines.size()); ++i)
        if (CounterAndIdentityOfRecord(record[i]) != CounterAndIdentityOfLine(m_lines[i]))
            ++recordDiffers;

    // Every identity this station reserved ends in a state that says where it is; one still
    // reserved must be one a Write named after a power failure.
    long long reservationsOpen = 0;
    std::set<std::string> reserved;
    for (auto entry = m_ledger.Entries().begin() + m_entriesElsewhere; entry != m_ledger.Entries().end(); ++entry)
        if (entry->state == EntryState::Reserved && reserved.insert(entry->identity).second) {
            const std::optional<LedgerEntry> held = m_ledger.Find(entry->kind, entry->identity);
            if (held && held->state == EntryState::Reserved && !m_namedUnconfirmed.count(entry->identity))
                ++reservationsOpen;
        }
    // Every list entry to write is on a tag, set aside or left on record, or named unconfirmed.
    long long entriesUnaccounted = 0;
    for (const IdentityBytes& entry : m_toWrite) {
        const std::optional<LedgerEntry> held = Issued(entry);
        if (!held || (held->state == EntryState::Reserved && !m_namedUnconfirmed.count(held->identity)))
            ++entriesUnaccounted;
    }

    m_figures.notLocked = static_cast<long long>(m_notLocked.size());
    m_figures.properties = {
        m_setup.list ? SoakProperty{"the list run finished", m_listFinished ? 0 : 1}
                     : SoakProperty{"the run counted every tag asked for", m_setup.tags - m_figures.counted},
        {"every count rests on a read-back of its identity from the tag written", m_unverified},
        {"no tag counted twice", countedTwice},
        {"every counted identity on exactly one tag, the one counted", notOnTheirTag},
        {"no tag carrying an identity that was not counted", uncounted},
        m_setup.list ? SoakProperty{"list entries counted in list order, each entry to write once unless issued before "
                                    "(reserved when the run stopped), no repeat, no entry issued elsewhere, nothing "
                                    "that is not hexadecimal",
                                    ListOrderViolations()}
                     : SoakProperty{"identities counted in increasing order, none given twice, none skipped unless "
                                    "issued before",
                                    IncreaseOrderViolations()},
        {"no identity on two tags (tags set aside after a failed write apart)", onTwoTags},
        {"every identity on a tag written, set aside or not, on the ledger", offLedger},
        {"tags taken away mid-write carry nothing readable, the identity then due or what they read as before",
         removedOther},
        {"the production record equal to the counted lines", recordDiffers},
        {"no tag set aside that was counted", countedSetAside},
        {"nothing unconfirmed at a Write after a clean stop (after a power failure, every unconfirmed identity "
         "named and left on record)",
         m_unconfirmedAfterStop},
        {"every reserved identity ends counted, written not verified, released, or (after a power failure only) "
         "unconfirmed and named",
         reservationsOpen},
        {"the operator's encoder setting in place after every tick whose last setting the reader took, and "
         "after the batch stops",
         m_encoderLeftSwitched},
    };
    if (m_setup.list)
        m_figures.properties.push_back({"every list entry on a tag, deliberately left, or named unconfirmed", entriesUnaccounted});
    if (m_setup.lock || m_setup.protect)
        CheckLocks(laid, carried);
}

// Every counted tag locked whole; every tag a lock holds in any part carries the identity counted
// on it, or was never counted and carries an identity the ledger holds as not on a counted tag
// (verified, not locked; written, not verified; reserved by a run a power failure ended); every
// tag set aside as not locked on the ledger as such.
void CSoak::CheckLocks(const std::vector<sim::LaidTag>& laid, const std::vector<std::optional<IdentityBytes>>& carried)
{
    std::map<int, IdentityBytes> countedOn;
    for (const Count& count : m_counts)
        countedOn[count.tag] = count.identity;
    std::set<std::string> setAsideOnLedger;
    std::set<std::string> notLockedOnLedger;
    for (const LedgerEntry& entry : m_ledger.Entries()) {
        if (entry.state == EntryState::VerifiedNotLocked)
            notLockedOnLedger.insert(entry.identity);
        if (entry.state == EntryState::VerifiedNotLocked || entry.state == EntryState::WrittenNotVerified ||
            entry.state == EntryState::Reserved)
            setAsideOnLedger.insert(entry.identity);
    }

    long long countedUnlocked = 0;
    long long lockedOther = 0;
    for (const sim::LaidTag& tag : laid) {
        const auto counted = countedOn.find(tag.number);
        if (counted != countedOn.end() && !LockedWhole(tag, m_setup))
            ++countedUnlocked;
        if (!LockedInPart(tag, m_setup.chip))
            continue;
        const std::optional<IdentityBytes>& identity = carried[static_cast<std::size_t>(tag.number)];
        if (counted != countedOn.end() ? identity != counted->second
                                       : !identity || !setAsideOnLedger.count(g_kind->Recorded(*identity).hex))
            ++lockedOther;
    }
    long long notLockedOffLedger = 0;
    for (const Count& aside : m_notLocked)
        notLockedOffLedger += !notLockedOnLedger.count(g_kind->Recorded(aside.identity).hex);

    m_figures.properties.push_back({"every counted tag locked whole", countedUnlocked});
    m_figures.properties.push_back(
        {"no tag locked, even in part, with an identity other than the one counted on it (a tag never counted: "
         "one the ledger holds as set aside or reserved)",
         lockedOther});
    m_figures.properties.push_back({"every tag set aside as verified, not locked, on the ledger as such", notLockedOffLedger});
}

// Counted in increasing order, each identity once; an identity skipped between two counts was
// issued before.
long long CSoak::IncreaseOrderViolations()
{
    long long violations = 0;
    std::set<IdentityBytes> counted;
    IdentityBytes expected = FirstIdentity(m_setup.identity);
    for (const Count& count : m_counts) {
        if (!counted.insert(count.identity).second || count.identity < expected)
            ++violations;
        for (; expected < count.identity; g_kind->Increase(expected)) {
            if (!Issued(expected))
                ++violations;
            ++m_figures.passedOver;
        }
        expected = count.identity;
        g_kind->Increase(expected);
    }
    return violations;
}

// Counted in list order, only entries to write and each once; an entry to write not counted was
// left issued by a power failure or a Stop: reserved, written but not verified, or verified but
// not locked.
long long CSoak::ListOrderViolations()
{
    std::map<IdentityBytes, std::size_t> positions;
    for (std::size_t position = 0; position < m_toWrite.size(); ++position)
        positions[m_toWrite[position]] = position;
    long long violations = 0;
    std::vector<bool> counted(m_toWrite.size());
    std::size_t next = 0;
    for (const Count& count : m_counts) {
        const auto found = positions.find(count.identity);
        if (found == positions.end() || found->second < next) {
            ++violations;
            continue;
        }
        counted[found->second] = true;
        next = found->second + 1;
    }
    for (std::size_t position = 0; position < m_toWrite.size(); ++position) {
        if (counted[position])
            continue;
        ++m_figures.passedOver;
        const std::optional<LedgerEntry> issued = Issued(m_toWrite[position]);
        if (!issued || (issued->state != EntryState::Reserved && issued->state != EntryState::WrittenNotVerified &&
                        issued->state != EntryState::VerifiedNotLocked))
            ++violations;
    }
    return violations;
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
    for (const bool list : {false, true}) {
        for (const SoakIdentity identity : {SoakIdentity::Em4001, SoakIdentity::Animal}) {
            for (const ChipType chip : {ChipType::Em4305, ChipType::HitagS, ChipType::T55x7}) {
                SoakSetup setup;
                setup.identity = identity;
                setup.chip = chip;
                setup.tags = tags;
                setup.list = list;
                setup.seed = seed++;
                // A few power failures and Stop/Write even in a short run, dozens in a long one; fewer
                // for a list, whose every Write looks all its entries up on the ledger (about 0.1 s for
                // 100 000 entries).
                setup.powerCutEveryCalls = std::min(list ? 150000LL : 50000LL, 2 * tags);
                setup.stopWriteShare = list ? std::max(0.0002, 3.0 / static_cast<double>(tags)) : 0.01;
                setups.push_back(setup);
            }
        }
    }
    return setups;
}

std::vector<SoakSetup> LockingSoakCombinations(long long tags)
{
    std::vector<SoakSetup> setups;
    for (SoakSetup setup : SoakCombinations(tags)) {
        if (!LockOffered(setup.chip))
            continue;
        setup.seed += 100;
        setup.lock = true;
        setup.protect = setup.list && PasswordProtectionOffered(setup.chip);
        setups.push_back(setup);
    }
    return setups;
}

std::string SoakName(const SoakSetup& setup)
{
    const char* chips[] = {"EM4305", "HITAG_S", "T55X7"};
    return std::string(setup.identity == SoakIdentity::Em4001 ? "EM4001 ID" : "animal ID") + " on " +
           chips[static_cast<int>(setup.chip)] + (setup.list ? " from a list" : "") +
           (setup.lock ? setup.protect ? ", locked and protected" : ", locked" : setup.protect ? ", protected" : "");
}
