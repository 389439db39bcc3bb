/*
 * Plays an RFID reader with tags on its antenna, driven by a loaded scenario, and writes what
 * happens to a trace. A call runs between BeginCall, which clears the per-call fields and picks
 * the injections that hit it, and EndCall, which writes the trace line and works out the duration.
 * In between, the entry's method notes its arguments, passes the checks for arguments, injections
 * and reader state, and then acts on the tag in the field. The port has to be opened and the
 * reader set up, in that order, before commands reach a tag. Port, antenna and tag state carry
 * over from call to call until the next Load.
 */
#include "simulator/Simulator.h"

#include "simulator/AirTime.h"
#include "simulator/AnimalRecord.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace sim {

namespace {

constexpr int kBauds[] = {9600, 14400, 19200, 28800, 38400, 57600, 115200};
// Matches the length of Scenario::absentPorts, which OpenComPort indexes with a port checked
// against this limit.
constexpr int kPorts = 8;

// Two upper-case digits per byte, high half first: the byte 3A becomes "3A" and 7 becomes "07".
// The bytes must not be null when count is above zero.
std::string Hex(const unsigned char* bytes, int count)
{
    std::string text(2 * static_cast<std::size_t>(count), '0');
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    return text;
}

} // namespace

CSimulator::CSimulator()
{
    // Loading the default scenario sizes m_calls, which BeginCall indexes without a check.
    Load(Scenario{});
}

void CSimulator::Load(Scenario scenario)
{
    // Moved first: the lines below read m_scenario, as the parameter no longer holds the data.
    // m_reply points into this scenario's injections, so Load must not run in the middle of a
    // call.
    m_scenario = std::move(scenario);
    m_antenna.Load(m_scenario.stages);
    m_trace.Restart(m_scenario.traceMemory);
    // Reseeding makes a scenario repeatable: the same sequence of calls draws the same share-based
    // injections.
    m_random.seed(m_scenario.seed);
    m_calls.assign(kReaderEntryCount, 0);
    m_origin = std::chrono::steady_clock::now();
    m_portOpen = m_setUp = m_antennaOn = false;
    m_encoderRate = 5;
    m_beeps = m_faults = 0;
}

// ---- call boundary ----

void CSimulator::BeginCall(Entry entry)
{
    m_entry = entry;
    // Taken at the start, so the call's trace line and its TAG line both carry the time the call
    // began.
    m_time = Now();
    m_inputs.clear();
    m_outputs.clear();
    m_airMicros = 0;
    m_injected.reset();
    m_reply = nullptr;
    m_injectedUsed = false;
    m_removeMidway = false;
    m_writtenTag.clear();
    NoteTag();

    const int index = static_cast<int>(entry);
    // Counting starts at 1, so an injection with every = 3 hits calls 3, 6 and 9 of its entry.
    const long long call = ++m_calls[index];
    for (const Injection& injection : m_scenario.injections) {
        if (injection.entry != index)
            continue;
        // A positive every takes precedence over share. A random number is drawn just for share
        // injections of this entry, so adding one to a scenario shifts the later draws. A share of
        // 0 never hits.
        const bool hit = injection.every > 0 ? call % injection.every == 0
                                             : std::uniform_real_distribution<double>(0, 1)(m_random) < injection.share;
        if (!hit)
            continue;
        // Several injections may hit one call. A removal combines with the others, while among
        // replies and among failures the first in scenario order wins.
        if (injection.kind == Injection::Kind::Remove)
            m_removeMidway = true;
        else if (injection.kind == Injection::Kind::Reply)
            m_reply = m_reply ? m_reply : &injection;
        else if (!m_injected)
            m_injected = injection.status;
    }
}

std::optional<int> CSimulator::TakeInjected()
{
    // Set when the status is handed over, not when the injection hits, so a call refused earlier
    // for its arguments is not traced as injected. The exchange below empties m_injected, so this
    // line has to come first.
    m_injectedUsed = m_injected.has_value();
    return std::exchange(m_injected, std::nullopt);
}

// Expects the buffers to have passed the null check already. An output the reply does not name
// stays untouched and untraced.
bool CSimulator::Replied(int reader, std::initializer_list<Output> outputs)
{
    if (reader != 0 || m_reply == nullptr)
        return false;
    for (const Output& output : outputs) {
        const auto bytes = m_reply->outputs.find(output.name);
        if (bytes == m_reply->outputs.end())
            continue;
        std::copy(bytes->second.begin(), bytes->second.end(), output.buffer);
        Out(output.name, output.buffer, static_cast<int>(bytes->second.size()));
    }
    m_reply = nullptr;
    m_injectedUsed = true;
    return true;
}

std::optional<int> CSimulator::EndsBeforeReader(int reader, bool argumentsValid, std::initializer_list<Output> outputs)
{
    // The order matters: bad arguments win over any injection, and a reply succeeds even with the
    // port closed. When a reply and a failure both hit a call, the reply wins and the failure is
    // dropped.
    if (!argumentsValid)
        return kStatusBadArgument;
    if (Replied(reader, outputs))
        return kStatusOk;
    // Zero means go on, so this relies on kStatusOk being 0.
    if (const int status = Ready(reader))
        return status;
    return std::nullopt;
}

std::chrono::microseconds CSimulator::EndCall(int status)
{
    char code[16];
    std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(status));
    // The inputs and outputs bring their own leading spaces. A status of 7 is printed as 07.
    m_trace.Add(m_time + " " + kReaderEntryNames[static_cast<int>(m_entry)] + (m_injectedUsed ? " injected" : "") +
                m_inputs + " -> " + code +
                m_outputs + " " + m_tag);
    if (!m_writtenTag.empty())
        m_trace.Add(m_time + " " + m_writtenTag);

    // A duration the scenario gives for the entry stands as given; the modelled ones are scaled.
    if (const auto fixed = m_scenario.latencyMs.find(static_cast<int>(m_entry)); fixed != m_scenario.latencyMs.end())
        return std::chrono::milliseconds(fixed->second);
    // Opening the port has its own cost, asking for the version takes no time, and the other
    // entries pay for the serial exchange plus the air time their steps added up. With a
    // latencyScale of 0.5, 3000 microseconds become 1500; fractions are cut off.
    long long micros = 0;
    if (m_entry == Entry::OpenComPort)
        micros = kOpenPortMicros;
    else if (m_entry != Entry::GetCOMDLLVersion)
        micros = kSerialMicros + m_airMicros;
    return std::chrono::microseconds(static_cast<long long>(micros * m_scenario.latencyScale));
}

void CSimulator::RecordOverlap(Entry entry)
{
    // Uses the time of the overlap and leaves the per-call fields and m_calls alone, since they
    // belong to the call still in progress.
    ++m_faults;
    m_trace.Add(Now() + " FAULT overlap: " + kReaderEntryNames[static_cast<int>(entry)] +
                " called while another reader call was in progress; refused with 07");
}

// Seconds since the scenario was loaded, to the microsecond.
std::string CSimulator::Now() const
{
    // The steady clock keeps trace times from jumping when the system time is changed.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_origin).count();
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", seconds);
    return time;
}

void CSimulator::Arg(const char* name, long long value)
{
    // Values are traced in hex as 32 bits: a baud of 9600 shows as 2580, and -1 as FFFFFFFF.
    char text[48];
    std::snprintf(text, sizeof text, " %s=%X", name, static_cast<unsigned>(value));
    m_inputs += text;
}

void CSimulator::In(const char* name, const unsigned char* bytes, int count)
{
    // A null buffer is traced as "null", so inputs can be noted before the arguments are checked.
    // Out has no such case and needs a real buffer.
    m_inputs += std::string(" ") + name + "=" + (bytes ? Hex(bytes, count) : "null");
}

void CSimulator::Out(const char* name, const unsigned char* bytes, int count)
{
    m_outputs += std::string(" ") + name + "=" + Hex(bytes, count);
}

void CSimulator::NoteTag()
{
    const CTag* tag = m_antenna.Current();
    // The current tag is the one laid last, so the number of laid tags is also its number. The
    // text is a snapshot and has to be taken again when the tag or the antenna changes within a
    // call.
    m_tag = tag ? "tag=" + std::to_string(m_antenna.Laid().size()) + ":" + tag->Kind() : "tag=none";
    if (!m_antennaOn)
        m_tag += " antenna=off";
}

// ---- the reader ----

int CSimulator::Ready(int reader)
{
    if (reader != 0)
        return kStatusBadArgument;
    // Comes before the port checks, so a scenario can fail a call whatever state the reader is in.
    if (const auto injected = TakeInjected())
        return *injected;
    if (!m_portOpen)
        return kStatusPortClosed;
    return m_setUp ? kStatusOk : kStatusNotSetUp;
}

CTag* CSimulator::InField() const
{
    // With the antenna off a tag still lies there but cannot be reached, so commands end as if
    // there were none.
    return m_antennaOn ? m_antenna.Current() : nullptr;
}

int CSimulator::Answer(unsigned char* result, std::span<const std::uint8_t> bytes)
{
    // The count does not include itself: a five-byte ID fills six bytes of the buffer, starting
    // with 05.
    result[0] = static_cast<unsigned char>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), result + 1);
    Out("result", result, 1 + static_cast<int>(bytes.size()));
    return kStatusOk;
}

void CSimulator::CountRead()
{
    // A placement lasts a number of reads, so counting one can change what lies on the antenna;
    // the tag is therefore noted again.
    m_antenna.CountRead();
    NoteTag();
}

// An identity read switches the field off and on and listens to the tag's default read,
// so the tag sends with the configuration in its memory and forgets logins and wake-ups.
CTag* CSimulator::ListenAfresh()
{
    // Counted before the tag is fetched, so the read sees the antenna as the count leaves it. The
    // read counts and costs air time even when no tag is in the field.
    CountRead();
    m_airMicros += kListenMicros;
    CTag* tag = InField();
    if (tag != nullptr)
        tag->PowerUp();
    return tag;
}

int CSimulator::OpenComPort(int port, int baud)
{
    Arg("port", port);
    Arg("baud", baud);
    if (port < 0 || port >= kPorts || std::find(std::begin(kBauds), std::end(kBauds), baud) == std::end(kBauds))
        return kStatusBadArgument;
    if (const auto injected = TakeInjected())
        return *injected;
    if (m_scenario.absentPorts[port])
        return kStatusPortAbsent;
    m_portOpen = true;
    // Opening the port again drops the set-up, so SysSetCom has to follow before other reader
    // commands work.
    m_setUp = false;
    return kStatusOk;
}

int CSimulator::CloseComPort()
{
    // An injected failure leaves the port as it was. Without one, closing a port that is already
    // closed succeeds.
    if (const auto injected = TakeInjected())
        return *injected;
    m_portOpen = m_setUp = false;
    return kStatusOk;
}

int CSimulator::SysSetCom(int reader)
{
    Arg("reader", reader);
    // Checks by hand instead of through Ready, which would refuse the very call that sets the
    // reader up.
    if (reader != 0)
        return kStatusBadArgument;
    if (const auto injected = TakeInjected())
        return *injected;
    if (!m_portOpen)
        return kStatusPortClosed;
    m_setUp = true;
    // The tag powers up just when the field goes from off to on, so this test must run before
    // m_antennaOn is set. Repeating the call leaves a powered tag's state alone.
    if (!m_antennaOn && m_antenna.Current())
        m_antenna.Current()->PowerUp();
    m_antennaOn = true;
    NoteTag();
    return kStatusOk;
}

int CSimulator::SysGetModel(int reader, unsigned char* model, unsigned char* length)
{
    Arg("reader", reader);
    const bool valid = model != nullptr && length != nullptr;
    if (const auto status = EndsBeforeReader(reader, valid, {{"model", model}, {"length", length}}))
        return *status;
    // The zeros pad the name: the default model has 13 characters, so three zero bytes follow it
    // and length is 13.
    std::fill(model, model + 16, 0);
    std::copy(m_scenario.model.begin(), m_scenario.model.end(), model);
    *length = static_cast<unsigned char>(m_scenario.model.size());
    Out("model", model, 16);
    Out("length", length, 1);
    return kStatusOk;
}

int CSimulator::SysBeep(int reader)
{
    Arg("reader", reader);
    if (const auto status = EndsBeforeReader(reader, true))
        return *status;
    m_airMicros += kBeepMicros;
    // Counts beeps that reached the reader; a refused call or an injected reply leaves the count
    // unchanged.
    ++m_beeps;
    return kStatusOk;
}

int CSimulator::SysAntennaSta(int reader, int on)
{
    Arg("reader", reader);
    Arg("on", on);
    if (const auto status = EndsBeforeReader(reader, on == 0 || on == 1))
        return *status;
    // As in SysSetCom, switching on an antenna that is already on does not restart the tag.
    if (on && !m_antennaOn && m_antenna.Current())
        m_antenna.Current()->PowerUp();
    m_antennaOn = on == 1;
    return kStatusOk;
}

int CSimulator::SysSetEncoderRate(int reader, int rate)
{
    Arg("reader", reader);
    Arg("rate", rate);
    if (const auto status = EndsBeforeReader(reader, rate == 5 || rate == 10))
        return *status;
    m_encoderRate = rate;
    return kStatusOk;
}

int CSimulator::GetCOMDLLVersion()
{
    if (const auto injected = TakeInjected())
        return *injected;
    // The version takes the place of a status, so EndCall traces it as the result code: version 10
    // shows as 0A. No open port is needed.
    return m_scenario.version;
}

// ---- identity reads, and the steps the emulation writes share ----

// An identity read answers what the reader decodes from the tag's default read.
template <typename Decode>
int CSimulator::ReadIdentity(int reader, unsigned char* result, Decode decode)
{
    Arg("reader", reader);
    if (const auto status = EndsBeforeReader(reader, result != nullptr, {{"result", result}}))
        return *status;
    // Reached after the checks, so refused calls and injected replies do not use up a read of the
    // placement.
    const CTag* tag = ListenAfresh();
    const std::optional<std::vector<std::uint8_t>> identity = tag ? decode(*tag) : std::nullopt;
    // An empty field and a tag that does not decode as this kind of identity give the same status.
    return identity ? Answer(result, *identity) : kStatusNoTag;
}

int CSimulator::ReadEM4001(int reader, unsigned char* result)
{
    return ReadIdentity(reader, result, [](const CTag& tag) -> std::optional<std::vector<std::uint8_t>> {
        if (const auto id = ReadsAsEm4001(tag))
            return std::vector<std::uint8_t>(id->begin(), id->end());
        return std::nullopt;
    });
}

int CSimulator::ReadAnimalID(int reader, unsigned char* result)
{
    return ReadIdentity(reader, result, [](const CTag& tag) -> std::optional<std::vector<std::uint8_t>> {
        const auto telegram = ReadsAsAnimal(tag);
        if (!telegram)
            return std::nullopt;
        // The reader's answer carries the telegram's CRC between the record's flags and its user data.
        const AnimalRecord record = AnimalToRecord(telegram->id);
        // The CRC goes in high byte first, so 1234 hex is sent as 12 34, and the answer is two
        // bytes longer than the record.
        std::vector<std::uint8_t> answer(record.begin(), record.begin() + kAnimalUserDataAt);
        answer.push_back(static_cast<std::uint8_t>(telegram->crc >> 8));
        answer.push_back(static_cast<std::uint8_t>(telegram->crc));
        answer.insert(answer.end(), record.begin() + kAnimalUserDataAt, record.end());
        return answer;
    });
}

int CSimulator::RunWrites(const std::vector<std::function<int()>>& steps, long long microsPerStep, CTag& tag)
{
    // A removal midway runs the first half of the steps, rounded down: two of five, and none of
    // one.
    const std::size_t done = m_removeMidway ? steps.size() / 2 : steps.size();
    int status = kStatusOk;
    // Stops at the first step that fails; that step's air time is still charged.
    for (std::size_t i = 0; i < done && status == kStatusOk; ++i) {
        m_airMicros += microsPerStep;
        status = steps[i]();
    }
    // Recorded before the tag is removed, so the trace shows the memory as the completed steps
    // left it, even after a failure.
    m_writtenTag = TagLine(tag, static_cast<int>(m_antenna.Laid().size()));
    if (m_removeMidway) {
        m_antenna.RemoveCurrent();
        // The removal decides the result, even if a step had already failed with another status.
        return kStatusNoTag;
    }
    return status;
}

std::optional<Bits> CSimulator::Em4100FrameArg(int reader, const unsigned char* id)
{
    Arg("reader", reader);
    // Traced before the null check, so a refused call still shows what it was given.
    // WriteEmulation turns the empty result into kStatusBadArgument.
    In("id", id, 5);
    if (id == nullptr)
        return std::nullopt;
    return EncodeEm4100({id[0], id[1], id[2], id[3], id[4]});
}

std::optional<Bits> CSimulator::FdxbFrameArg(int reader, const unsigned char* record)
{
    Arg("reader", reader);
    In("record", record, kAnimalRecordBytes);
    // The null test must come first, as RecordToAnimal is given the buffer itself. It also yields
    // nothing for a record it cannot convert.
    const auto id = record ? RecordToAnimal(record) : std::nullopt;
    if (!id)
        return std::nullopt;
    return EncodeFdxb(*id);
}

// ---- inspection ----

LaidTag CSimulator::Describe(const CTag& tag, int number) const
{
    LaidTag description;
    description.number = number;
    description.kind = tag.Kind();
    // Compares addresses, since several laid tags can have the same kind and contents.
    description.onAntenna = &tag == m_antenna.Current();
    description.memory = tag.Memory();
    description.locked = tag.LockedWords();
    description.decodedEM4001 = ReadsAsEm4001(tag);
    if (const auto telegram = ReadsAsAnimal(tag))
        description.decodedAnimal = telegram->id;
    return description;
}

// "TAG <n>:<KIND> memory=<word>-<word>... [locked=<word>,<word>...] [em4001=<ID>]
// [animal=<12-byte record>]"
std::string CSimulator::TagLine(const CTag& tag, int number) const
{
    const LaidTag description = Describe(tag, number);
    std::string line = "TAG ";
    line += std::to_string(number);
    line += ':';
    line += description.kind;
    line += " memory=";
    for (std::size_t i = 0; i < description.memory.size(); ++i) {
        if (i > 0)
            line += '-';
        line += Hex(description.memory[i].data(), 4);
    }
    std::string locked;
    // The first locked word brings the label and later ones a comma: words 1 and 3 give "
    // locked=1,3". With no locked word the whole part is left out.
    for (std::size_t i = 0; i < description.locked.size(); ++i)
        if (description.locked[i])
            locked += (locked.empty() ? " locked=" : ",") + std::to_string(i);
    line += locked;
    if (description.decodedEM4001)
        line += " em4001=" + Hex(description.decodedEM4001->data(), 5);
    if (const auto& animal = description.decodedAnimal) {
        line += " animal=" + Hex(AnimalToRecord(*animal).data(), kAnimalRecordBytes);
    }
    return line;
}

void CSimulator::TakeTagAway()
{
    // m_tag is not refreshed here; the next BeginCall notes the antenna anew.
    m_antenna.RemoveCurrent();
}

// The tag on the antenna is always the one laid last.
int CSimulator::TagOnAntenna() const
{
    // Tag numbers start at 1, which leaves 0 free to mean an empty antenna.
    return m_antenna.Current() != nullptr ? static_cast<int>(m_antenna.Laid().size()) : 0;
}

std::vector<LaidTag> CSimulator::LaidTags() const
{
    std::vector<LaidTag> tags;
    const auto& laid = m_antenna.Laid();
    tags.reserve(laid.size());
    // The position plus one is the same number the trace uses, so the entries can be matched with
    // its tag= and TAG texts.
    for (std::size_t i = 0; i < laid.size(); ++i)
        tags.push_back(Describe(*laid[i], static_cast<int>(i) + 1));
    return tags;
}

} // namespace sim
