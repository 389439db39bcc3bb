#pragma once
// The simulated world behind the 33 entry points: the reader, the antenna with its
// tags, the injected failures and the trace. Not thread-safe by itself: the entry
// boundary (SimulatorEntries.cpp) serialises every use and does the sleeping. Each chip
// family's entries are in their own file (SimulatorEm4305.cpp, SimulatorT55x7.cpp,
// SimulatorHitagS.cpp).
#include "reader/ReaderEntries.h"
#include "simulator/Antenna.h"
#include "simulator/Scenario.h"
#include "simulator/Trace.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <span>
#include <type_traits>

namespace sim {

class CEm4305Tag;
class CHitagSTag;
class CT55x7Tag;

enum class Entry : int {
#define SIM_ENTRY_ID(name, params, args) name,
    READER_ENTRY_POINTS(SIM_ENTRY_ID)
#undef SIM_ENTRY_ID
};

class CSimulator {
public:
    CSimulator();

    void Load(Scenario scenario);
    bool OpenTraceFile(const std::filesystem::path& path) { return m_trace.OpenFile(path); }
    void Note(const std::string& text) { m_trace.Add("# " + text); }

    // The call boundary: BeginCall decides whether the scenario injects a failure into
    // this call; EndCall traces the call and returns how long it takes.
    void BeginCall(Entry entry);
    std::chrono::microseconds EndCall(int status);
    void RecordOverlap(Entry entry);

#define SIM_ENTRY_METHOD(name, params, args) int name params;
    READER_ENTRY_POINTS(SIM_ENTRY_METHOD)
#undef SIM_ENTRY_METHOD

    std::vector<std::string> TraceLines() const { return m_trace.Lines(); }
    std::vector<LaidTag> LaidTags() const;
    void TakeTagAway();
    int TagOnAntenna() const;
    int Beeps() const { return m_beeps; }
    int Faults() const { return m_faults; }

private:
    std::string Now() const;
    void Arg(const char* name, long long value);
    void In(const char* name, const unsigned char* bytes, int count);
    void Out(const char* name, const unsigned char* bytes, int count);
    void NoteTag();

    int Ready(int reader);
    std::optional<int> TakeInjected();
    // A reply the scenario injects into this call to reader 0: its bytes go into the named
    // buffers (as many as it gives) and the call succeeds without asking the reader.
    struct Output {
        const char* name;
        unsigned char* buffer;
    };
    bool Replied(int reader, std::initializer_list<Output> outputs);
    // The steps before a call reaches the reader: its arguments are checked, a reply the
    // scenario injects answers in the reader's place, and the reader must be set up. The
    // status the call ends with here, or nothing when it goes on to the reader.
    std::optional<int> EndsBeforeReader(int reader, bool argumentsValid, std::initializer_list<Output> outputs = {});
    CTag* InField() const;
    template <typename Chip>
    Chip* ChipInField() const
    {
        return dynamic_cast<Chip*>(InField());
    }
    // A chip command runs only on a chip of its family in the field of a set-up reader.
    template <typename Chip, typename Command>
    int OnChip(int reader, bool argumentsValid, std::initializer_list<Output> outputs, Command command)
    {
        if (const auto status = EndsBeforeReader(reader, argumentsValid, outputs))
            return *status;
        Chip* tag = ChipInField<Chip>();
        return tag != nullptr ? command(*tag) : kStatusNoTag;
    }
    // The bytes a tag answered, as the reader gives them: their count, then the bytes.
    int Answer(unsigned char* result, std::span<const std::uint8_t> bytes);
    template <typename Decode>
    int ReadIdentity(int reader, unsigned char* result, Decode decode);
    void CountRead();
    // An EM4x05 chip's status, or no tag when the reader cannot decode its answer.
    int Decoded(const CEm4305Tag& tag, int status) const;
    int RunWrites(const std::vector<std::function<int()>>& steps, long long microsPerStep, CTag& tag);
    CTag* ListenAfresh();
    LaidTag Describe(const CTag& tag, int number) const;
    std::string TagLine(const CTag& tag, int number) const;
    int FormatEm4305(CEm4305Tag& tag, const Bits& frame, std::uint32_t format);
    int FormatT55x7(CT55x7Tag& tag, const Bits& frame, std::uint32_t config);
    int FormatHitagS(CHitagSTag& tag, const Bits& frame, std::uint8_t ttf);
    // The frame an emulation write lays into a chip, made from the caller's ID or
    // record; nothing when the buffer is missing or the record cannot be carried.
    std::optional<Bits> Em4100FrameArg(int reader, const unsigned char* id);
    std::optional<Bits> FdxbFrameArg(int reader, const unsigned char* record);
    // The six emulation writes: the frame is checked like an argument, then the chip is
    // formatted with the given setting.
    template <typename Chip, typename Setting>
    int WriteEmulation(int reader, const std::optional<Bits>& frame,
                       int (CSimulator::*format)(Chip&, const Bits&, Setting), std::type_identity_t<Setting> setting)
    {
        return OnChip<Chip>(reader, frame.has_value(), {},
                            [&](Chip& tag) { return (this->*format)(tag, *frame, setting); });
    }

    Scenario m_scenario;
    CAntenna m_antenna;
    CTrace m_trace;
    std::mt19937 m_random;
    std::vector<long long> m_calls;
    std::chrono::steady_clock::time_point m_origin;

    bool m_portOpen = false;
    bool m_setUp = false;
    bool m_antennaOn = false;
    int m_encoderRate = 5;
    int m_beeps = 0;
    int m_faults = 0;

    // The call in progress.
    Entry m_entry = Entry::OpenComPort;
    std::string m_time;
    std::string m_inputs;
    std::string m_outputs;
    std::string m_tag;
    std::string m_writtenTag; // the TAG line of the tag the call wrote into
    long long m_airMicros = 0;
    std::optional<int> m_injected; // replaces the reader's answer to a call with valid arguments
    const Injection* m_reply = nullptr; // likewise, with a successful answer
    bool m_injectedUsed = false;
    bool m_removeMidway = false;
};

} // namespace sim
