#include "simulator/Simulator.h"

#include "simulator/Em4305Tag.h"
#include "simulator/HitagSTag.h"
#include "simulator/T55x7Tag.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace sim {

namespace {

// Time on the serial line and in the field, close to a 125 kHz reader at 19200 baud.
constexpr long long kSerialMicros = 6'000;          // one command and its answer on the serial line
constexpr long long kOpenPortMicros = 20'000;
constexpr long long kBeepMicros = 20'000;
constexpr long long kListenMicros = 33'000;         // one EM4100 frame at RF/64, one FDX-B telegram at RF/32
constexpr long long kTagCommandMicros = 10'000;     // a command to the tag and its short answer
constexpr long long kT55x7BlockWriteMicros = 16'000; // 10 ms of command, 6 ms of programming
constexpr long long kEm4305WordWriteMicros = 18'000;
constexpr long long kHitagPageWriteMicros = 20'000;
constexpr long long kFieldClockMicros = 8; // one period of the 125 kHz field

constexpr int kBauds[] = {9600, 14400, 19200, 28800, 38400, 57600, 115200};
constexpr int kPorts = 8;
constexpr std::uint8_t kEm4001ResultBytes = 5;
constexpr std::uint8_t kAnimalResultBytes = 14;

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

Word WordAt(const unsigned char* bytes)
{
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

// T55x7 opcodes "10" and "11" address page 0 and page 1.
std::optional<int> PageOfOpcode(int opcode)
{
    if (opcode == 2 || opcode == 3)
        return opcode - 2;
    return std::nullopt;
}

bool IsBlock(int block)
{
    return block >= 0 && block < t55x7::kPage0Blocks;
}

// The 12-byte animal record: national code 0-4, country code 5-6, data block flag 7,
// animal flag 8, user data 9-11, numbers most significant byte first.
std::optional<AnimalId> RecordToAnimal(const unsigned char* record)
{
    AnimalId id;
    for (int i = 0; i < 5; ++i)
        id.national = id.national << 8 | record[i];
    id.country = static_cast<std::uint16_t>(record[5] << 8 | record[6]);
    id.userData = static_cast<std::uint32_t>(record[9] << 16 | record[10] << 8 | record[11]);
    if (id.national > kMaxNationalCode || id.country > kMaxCountryCode || record[7] > 1 || record[8] > 1)
        return std::nullopt;
    id.dataBlock = record[7] == 1;
    id.animal = record[8] == 1;
    return id;
}

} // namespace

CSimulator::CSimulator()
{
    Load(Scenario{});
}

void CSimulator::Load(Scenario scenario)
{
    m_scenario = std::move(scenario);
    m_antenna.Load(m_scenario.stages);
    m_trace.Restart(m_scenario.traceMemory);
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
    const long long call = ++m_calls[index];
    for (const Injection& injection : m_scenario.injections) {
        if (injection.entry != index)
            continue;
        const bool hit = injection.every > 0 ? call % injection.every == 0
                                             : std::uniform_real_distribution<double>(0, 1)(m_random) < injection.share;
        if (!hit)
            continue;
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
    m_injectedUsed = m_injected.has_value();
    return std::exchange(m_injected, std::nullopt);
}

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

std::chrono::microseconds CSimulator::EndCall(int status)
{
    char code[16];
    std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(status));
    m_trace.Add(m_time + " " + kReaderEntryNames[static_cast<int>(m_entry)] + (m_injectedUsed ? " injected" : "") +
                m_inputs + " -> " + code +
                m_outputs + " " + m_tag);
    if (!m_writtenTag.empty())
        m_trace.Add(m_time + " " + m_writtenTag);

    // A duration the scenario gives for the entry stands as given; the modelled ones are scaled.
    if (const auto fixed = m_scenario.latencyMs.find(static_cast<int>(m_entry)); fixed != m_scenario.latencyMs.end())
        return std::chrono::milliseconds(fixed->second);
    long long micros = 0;
    if (m_entry == Entry::OpenComPort)
        micros = kOpenPortMicros;
    else if (m_entry != Entry::GetCOMDLLVersion)
        micros = kSerialMicros + m_airMicros;
    return std::chrono::microseconds(static_cast<long long>(micros * m_scenario.latencyScale));
}

void CSimulator::RecordOverlap(Entry entry)
{
    ++m_faults;
    m_trace.Add(Now() + " FAULT overlap: " + kReaderEntryNames[static_cast<int>(entry)] +
                " called while another reader call was in progress; refused with 07");
}

// Seconds since the scenario was loaded, to the microsecond.
std::string CSimulator::Now() const
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_origin).count();
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", seconds);
    return time;
}

void CSimulator::Arg(const char* name, long long value)
{
    char text[48];
    std::snprintf(text, sizeof text, " %s=%X", name, static_cast<unsigned>(value));
    m_inputs += text;
}

void CSimulator::In(const char* name, const unsigned char* bytes, int count)
{
    m_inputs += std::string(" ") + name + "=" + (bytes ? Hex(bytes, count) : "null");
}

void CSimulator::Out(const char* name, const unsigned char* bytes, int count)
{
    m_outputs += std::string(" ") + name + "=" + Hex(bytes, count);
}

void CSimulator::NoteTag()
{
    const CTag* tag = m_antenna.Current();
    m_tag = tag ? "tag=" + std::to_string(m_antenna.Laid().size()) + ":" + tag->Kind() : "tag=none";
    if (!m_antennaOn)
        m_tag += " antenna=off";
}

// ---- the reader ----

int CSimulator::Ready(int reader)
{
    if (reader != 0)
        return kStatusBadArgument;
    if (const auto injected = TakeInjected())
        return *injected;
    if (!m_portOpen)
        return kStatusPortClosed;
    return m_setUp ? kStatusOk : kStatusNotSetUp;
}

CTag* CSimulator::InField() const
{
    return m_antennaOn ? m_antenna.Current() : nullptr;
}

void CSimulator::CountRead()
{
    m_antenna.CountRead();
    NoteTag();
}

// An identity read switches the field off and on and listens to the tag's default read,
// so the tag sends with the configuration in its memory and forgets logins and wake-ups.
CTag* CSimulator::ListenAfresh()
{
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
    m_setUp = false;
    return kStatusOk;
}

int CSimulator::CloseComPort()
{
    if (const auto injected = TakeInjected())
        return *injected;
    m_portOpen = m_setUp = false;
    return kStatusOk;
}

int CSimulator::SysSetCom(int reader)
{
    Arg("reader", reader);
    if (reader != 0)
        return kStatusBadArgument;
    if (const auto injected = TakeInjected())
        return *injected;
    if (!m_portOpen)
        return kStatusPortClosed;
    m_setUp = true;
    if (!m_antennaOn && m_antenna.Current())
        m_antenna.Current()->PowerUp();
    m_antennaOn = true;
    NoteTag();
    return kStatusOk;
}

int CSimulator::SysGetModel(int reader, unsigned char* model, unsigned char* length)
{
    Arg("reader", reader);
    if (model == nullptr || length == nullptr)
        return kStatusBadArgument;
    if (Replied(reader, {{"model", model}, {"length", length}}))
        return kStatusOk;
    if (const int status = Ready(reader))
        return status;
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
    if (const int status = Ready(reader))
        return status;
    m_airMicros += kBeepMicros;
    ++m_beeps;
    return kStatusOk;
}

int CSimulator::SysAntennaSta(int reader, int on)
{
    Arg("reader", reader);
    Arg("on", on);
    if (on != 0 && on != 1)
        return kStatusBadArgument;
    if (const int status = Ready(reader))
        return status;
    if (on && !m_antennaOn && m_antenna.Current())
        m_antenna.Current()->PowerUp();
    m_antennaOn = on == 1;
    return kStatusOk;
}

int CSimulator::SysSetEncoderRate(int reader, int rate)
{
    Arg("reader", reader);
    Arg("rate", rate);
    if (rate != 5 && rate != 10)
        return kStatusBadArgument;
    if (const int status = Ready(reader))
        return status;
    m_encoderRate = rate;
    return kStatusOk;
}

int CSimulator::GetCOMDLLVersion()
{
    if (const auto injected = TakeInjected())
        return *injected;
    return m_scenario.version;
}

// ---- identity reads and format writes ----

int CSimulator::ReadEM4001(int reader, unsigned char* result)
{
    Arg("reader", reader);
    if (result == nullptr)
        return kStatusBadArgument;
    if (Replied(reader, {{"result", result}}))
        return kStatusOk;
    if (const int status = Ready(reader))
        return status;
    const CTag* tag = ListenAfresh();
    const auto id = tag ? ReadsAsEm4001(*tag) : std::nullopt;
    if (!id)
        return kStatusNoTag;
    result[0] = kEm4001ResultBytes;
    std::copy(id->begin(), id->end(), result + 1);
    Out("result", result, 1 + kEm4001ResultBytes);
    return kStatusOk;
}

int CSimulator::ReadAnimalID(int reader, unsigned char* result)
{
    Arg("reader", reader);
    if (result == nullptr)
        return kStatusBadArgument;
    if (Replied(reader, {{"result", result}}))
        return kStatusOk;
    if (const int status = Ready(reader))
        return status;
    const CTag* tag = ListenAfresh();
    const auto telegram = tag ? ReadsAsAnimal(*tag) : std::nullopt;
    if (!telegram)
        return kStatusNoTag;
    const AnimalId& id = telegram->id;
    result[0] = kAnimalResultBytes;
    for (int i = 0; i < 5; ++i)
        result[1 + i] = static_cast<unsigned char>(id.national >> (8 * (4 - i)));
    result[6] = static_cast<unsigned char>(id.country >> 8);
    result[7] = static_cast<unsigned char>(id.country);
    result[8] = id.dataBlock;
    result[9] = id.animal;
    result[10] = static_cast<unsigned char>(telegram->crc >> 8);
    result[11] = static_cast<unsigned char>(telegram->crc);
    for (int i = 0; i < 3; ++i)
        result[12 + i] = static_cast<unsigned char>(id.userData >> (8 * (2 - i)));
    Out("result", result, 1 + kAnimalResultBytes);
    return kStatusOk;
}

int CSimulator::RunWrites(const std::vector<std::function<int()>>& steps, long long microsPerStep, CTag& tag)
{
    const std::size_t done = m_removeMidway ? steps.size() / 2 : steps.size();
    int status = kStatusOk;
    for (std::size_t i = 0; i < done && status == kStatusOk; ++i) {
        m_airMicros += microsPerStep;
        status = steps[i]();
    }
    m_writtenTag = TagLine(tag, static_cast<int>(m_antenna.Laid().size()));
    if (m_removeMidway) {
        m_antenna.RemoveCurrent();
        return kStatusNoTag;
    }
    return status;
}

int CSimulator::FormatEm4305(CEm4305Tag& tag, const Bits& frame, std::uint32_t format)
{
    const std::vector<Word> words = BitsToWords(frame, BitOrder::LsbFirst);
    std::vector<std::function<int()>> steps;
    for (std::size_t i = 0; i < words.size(); ++i)
        steps.push_back([&tag, &words, i] { return tag.Write(em4305::kFirstDataWord + static_cast<int>(i), words[i]); });
    steps.push_back([&tag, format] {
        return tag.Write(em4305::kConfigWord, LittleEndianWord((tag.StoredConfig() & ~em4305::kFormatMask) | format));
    });
    return RunWrites(steps, kEm4305WordWriteMicros, tag);
}

int CSimulator::FormatT55x7(CT55x7Tag& tag, const Bits& frame, std::uint32_t config)
{
    const std::vector<Word> blocks = BitsToWords(frame, BitOrder::MsbFirst);
    std::vector<std::function<int()>> steps;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        steps.push_back([&tag, &blocks, i] { return tag.Write(0, 1 + static_cast<int>(i), blocks[i], false, nullptr); });
    steps.push_back([&tag, config] { return tag.Write(0, 0, BigEndianWord(config), false, nullptr); });
    return RunWrites(steps, kT55x7BlockWriteMicros, tag);
}

int CSimulator::FormatHitagS(CHitagSTag& tag, const Bits& frame, std::uint8_t ttf)
{
    Word answer;
    m_airMicros += 2 * kTagCommandMicros;
    tag.Request(answer);
    tag.Select(answer);
    const std::vector<Word> pages = BitsToWords(frame, BitOrder::MsbFirst);
    std::vector<std::function<int()>> steps;
    for (std::size_t i = 0; i < pages.size(); ++i)
        steps.push_back([&tag, &pages, i] { return tag.WritePage(hitags::kFirstTtfPage + static_cast<int>(i), pages[i]); });
    steps.push_back([&tag, ttf] {
        Word config;
        tag.ReadPage(hitags::kConfigPage, config);
        config[1] = static_cast<std::uint8_t>((config[1] & ~hitags::kTtfMask) | ttf);
        return tag.WritePage(hitags::kConfigPage, config);
    });
    return RunWrites(steps, kHitagPageWriteMicros, tag);
}

std::optional<Bits> CSimulator::Em4100FrameArg(int reader, const unsigned char* id)
{
    Arg("reader", reader);
    In("id", id, 5);
    if (id == nullptr)
        return std::nullopt;
    return EncodeEm4100({id[0], id[1], id[2], id[3], id[4]});
}

std::optional<Bits> CSimulator::FdxbFrameArg(int reader, const unsigned char* record)
{
    Arg("reader", reader);
    In("record", record, 12);
    const auto id = record ? RecordToAnimal(record) : std::nullopt;
    if (!id)
        return std::nullopt;
    return EncodeFdxb(*id);
}

int CSimulator::WriteEM4001(int reader, unsigned char* id)
{
    return WriteEmulation(reader, Em4100FrameArg(reader, id), &CSimulator::FormatEm4305, em4305::kEm4100Format);
}

int CSimulator::WriteAnimalID(int reader, unsigned char* record)
{
    return WriteEmulation(reader, FdxbFrameArg(reader, record), &CSimulator::FormatEm4305, em4305::kFdxbFormat);
}

int CSimulator::ATA5567_WriteEM4001(int reader, unsigned char* id)
{
    return WriteEmulation(reader, Em4100FrameArg(reader, id), &CSimulator::FormatT55x7, t55x7::kEm4100Config);
}

int CSimulator::ATA5567_WriteAnimalID(int reader, unsigned char* record)
{
    return WriteEmulation(reader, FdxbFrameArg(reader, record), &CSimulator::FormatT55x7, t55x7::kFdxbConfig);
}

int CSimulator::HITAG_EM4001(int reader, unsigned char* id)
{
    return WriteEmulation(reader, Em4100FrameArg(reader, id), &CSimulator::FormatHitagS, hitags::kEm4100Ttf);
}

int CSimulator::HITAG_AnimalTag(int reader, unsigned char* record)
{
    return WriteEmulation(reader, FdxbFrameArg(reader, record), &CSimulator::FormatHitagS, hitags::kFdxbTtf);
}

// ---- EM4205/4305 ----

// The tag answers at its own data rate and coding; the reader decodes the answer only
// when its encoder setting matches (5: Manchester RF/64, 10: bi-phase RF/32).
bool CSimulator::AnswerDecoded(const CEm4305Tag& tag) const
{
    if (m_encoderRate == 5)
        return tag.AnswerCoding() == Coding::Manchester && tag.AnswerRate() == 64;
    return tag.AnswerCoding() == Coding::Biphase && tag.AnswerRate() == 32;
}

int CSimulator::EM4305Read(int reader, int word, unsigned char* result)
{
    Arg("reader", reader);
    Arg("word", word);
    if (result == nullptr || word < 0 || word >= em4305::kWords)
        return kStatusBadArgument;
    if (Replied(reader, {{"result", result}}))
        return kStatusOk;
    int refusal = kStatusOk;
    const CEm4305Tag* tag = ReadyChip<CEm4305Tag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    m_airMicros += kTagCommandMicros;
    Word data;
    const int status = tag->Read(word, data);
    if (!AnswerDecoded(*tag))
        return kStatusNoTag;
    if (status != kStatusOk)
        return status;
    result[0] = 4;
    std::copy(data.begin(), data.end(), result + 1);
    Out("result", result, 5);
    return kStatusOk;
}

int CSimulator::EM4305Write(int reader, int word, unsigned char* data)
{
    Arg("reader", reader);
    Arg("word", word);
    In("data", data, 4);
    if (data == nullptr || word < 0 || word >= em4305::kWords)
        return kStatusBadArgument;
    int refusal = kStatusOk;
    CEm4305Tag* tag = ReadyChip<CEm4305Tag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    const int status = RunWrites({[&] { return tag->Write(word, WordAt(data)); }}, kEm4305WordWriteMicros, *tag);
    return AnswerDecoded(*tag) ? status : kStatusNoTag;
}

int CSimulator::EM4305Login(int reader, unsigned char* password)
{
    Arg("reader", reader);
    In("password", password, 4);
    if (password == nullptr)
        return kStatusBadArgument;
    int refusal = kStatusOk;
    CEm4305Tag* tag = ReadyChip<CEm4305Tag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    m_airMicros += kTagCommandMicros;
    const int status = tag->Login(WordAt(password));
    return AnswerDecoded(*tag) ? status : kStatusNoTag;
}

int CSimulator::EM4305Protect(int reader, unsigned char* data)
{
    Arg("reader", reader);
    In("data", data, 4);
    if (data == nullptr)
        return kStatusBadArgument;
    int refusal = kStatusOk;
    CEm4305Tag* tag = ReadyChip<CEm4305Tag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    const int status = RunWrites({[&] { return tag->Protect(WordAt(data)); }}, kEm4305WordWriteMicros, *tag);
    return AnswerDecoded(*tag) ? status : kStatusNoTag;
}

int CSimulator::EM4305Disable(int reader)
{
    Arg("reader", reader);
    int refusal = kStatusOk;
    CEm4305Tag* tag = ReadyChip<CEm4305Tag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    m_airMicros += kTagCommandMicros;
    return tag->Disable();
}

// ---- T5557 / ATA55x7 ----

int CSimulator::T55x7_Read(int reader, unsigned char* length, unsigned char* data)
{
    Arg("reader", reader);
    if (length == nullptr || data == nullptr)
        return kStatusBadArgument;
    if (Replied(reader, {{"length", length}, {"data", data}}))
        return kStatusOk;
    if (const int status = Ready(reader))
        return status;
    const CT55x7Tag* tag = ChipInField<CT55x7Tag>();
    const auto blocks = tag ? tag->Transmitted() : std::nullopt;
    if (!blocks) {
        m_airMicros += kListenMicros;
        return kStatusNoTag;
    }
    m_airMicros += static_cast<long long>(blocks->size()) * 32 * tag->DataRate() * kFieldClockMicros;
    data[0] = static_cast<unsigned char>(4 * blocks->size());
    for (std::size_t i = 0; i < blocks->size(); ++i)
        std::copy((*blocks)[i].begin(), (*blocks)[i].end(), data + 1 + 4 * i);
    *length = static_cast<unsigned char>(1 + 4 * blocks->size());
    Out("length", length, 1);
    Out("data", data, *length);
    return kStatusOk;
}

int CSimulator::Standard_Write(int reader, int opcode, int lock, unsigned char* data, int block)
{
    Arg("reader", reader);
    Arg("opcode", opcode);
    Arg("lock", lock);
    In("data", data, 4);
    Arg("block", block);
    const auto page = PageOfOpcode(opcode);
    if (!page || (lock != 0 && lock != 1) || data == nullptr || !IsBlock(block))
        return kStatusBadArgument;
    int refusal = kStatusOk;
    CT55x7Tag* tag = ReadyChip<CT55x7Tag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    return RunWrites({[&] { return tag->Write(*page, block, WordAt(data), lock == 1, nullptr); }},
                     kT55x7BlockWriteMicros, *tag);
}

int CSimulator::Protected_Write(int reader, int opcode, unsigned char* password, int lock, unsigned char* data,
                                int block)
{
    Arg("reader", reader);
    Arg("opcode", opcode);
    In("password", password, 4);
    Arg("lock", lock);
    In("data", data, 4);
    Arg("block", block);
    const auto page = PageOfOpcode(opcode);
    if (!page || password == nullptr || (lock != 0 && lock != 1) || data == nullptr || !IsBlock(block))
        return kStatusBadArgument;
    int refusal = kStatusOk;
    CT55x7Tag* tag = ReadyChip<CT55x7Tag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    const Word key = WordAt(password);
    return RunWrites({[&] { return tag->Write(*page, block, WordAt(data), lock == 1, &key); }},
                     kT55x7BlockWriteMicros, *tag);
}

int CSimulator::Reset_Command(int reader)
{
    Arg("reader", reader);
    int refusal = kStatusOk;
    CT55x7Tag* tag = ReadyChip<CT55x7Tag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    m_airMicros += kTagCommandMicros;
    tag->Reset();
    return kStatusOk;
}

int CSimulator::Wake_Up(int reader, unsigned char* password)
{
    Arg("reader", reader);
    In("password", password, 4);
    if (password == nullptr)
        return kStatusBadArgument;
    int refusal = kStatusOk;
    CT55x7Tag* tag = ReadyChip<CT55x7Tag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    m_airMicros += kTagCommandMicros;
    return tag->WakeUp(WordAt(password));
}

int CSimulator::Direct_Access(int reader, int opcode, int block)
{
    Arg("reader", reader);
    Arg("opcode", opcode);
    Arg("block", block);
    const auto page = PageOfOpcode(opcode);
    if (!page || !IsBlock(block))
        return kStatusBadArgument;
    int refusal = kStatusOk;
    CT55x7Tag* tag = ReadyChip<CT55x7Tag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    m_airMicros += kTagCommandMicros;
    return tag->DirectAccess(*page, block, nullptr);
}

int CSimulator::Direct_Access_PWD(int reader, int opcode, unsigned char* password, int block)
{
    Arg("reader", reader);
    Arg("opcode", opcode);
    In("password", password, 4);
    Arg("block", block);
    const auto page = PageOfOpcode(opcode);
    if (!page || password == nullptr || !IsBlock(block))
        return kStatusBadArgument;
    int refusal = kStatusOk;
    CT55x7Tag* tag = ReadyChip<CT55x7Tag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    m_airMicros += kTagCommandMicros;
    const Word key = WordAt(password);
    return tag->DirectAccess(*page, block, &key);
}

int CSimulator::Page_Regular_Read(int reader, int opcode)
{
    Arg("reader", reader);
    Arg("opcode", opcode);
    const auto page = PageOfOpcode(opcode);
    if (!page)
        return kStatusBadArgument;
    int refusal = kStatusOk;
    CT55x7Tag* tag = ReadyChip<CT55x7Tag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    m_airMicros += kTagCommandMicros;
    return tag->RegularRead(*page);
}

// ---- HITAG S ----

int CSimulator::HITAG_Request(int reader, unsigned char* result)
{
    Arg("reader", reader);
    if (result == nullptr)
        return kStatusBadArgument;
    if (Replied(reader, {{"result", result}}))
        return kStatusOk;
    int refusal = kStatusOk;
    CHitagSTag* tag = ReadyChip<CHitagSTag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    m_airMicros += kTagCommandMicros;
    Word uid;
    tag->Request(uid);
    result[0] = 4;
    std::copy(uid.begin(), uid.end(), result + 1);
    Out("result", result, 5);
    return kStatusOk;
}

int CSimulator::HITAG_Select(int reader, unsigned char* result)
{
    Arg("reader", reader);
    if (result == nullptr)
        return kStatusBadArgument;
    if (Replied(reader, {{"result", result}}))
        return kStatusOk;
    int refusal = kStatusOk;
    CHitagSTag* tag = ReadyChip<CHitagSTag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    m_airMicros += kTagCommandMicros;
    Word config;
    if (const int status = tag->Select(config))
        return status;
    result[0] = 4;
    std::copy(config.begin(), config.end(), result + 1);
    Out("result", result, 5);
    return kStatusOk;
}

int CSimulator::HITAG_ReadPage(int reader, int page, unsigned char* result)
{
    Arg("reader", reader);
    Arg("page", page);
    if (result == nullptr || page < 0 || page > hitags::kMaxPage)
        return kStatusBadArgument;
    if (Replied(reader, {{"result", result}}))
        return kStatusOk;
    int refusal = kStatusOk;
    const CHitagSTag* tag = ReadyChip<CHitagSTag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    m_airMicros += kTagCommandMicros;
    Word data;
    if (const int status = tag->ReadPage(page, data))
        return status;
    result[0] = 4;
    std::copy(data.begin(), data.end(), result + 1);
    Out("result", result, 5);
    return kStatusOk;
}

int CSimulator::HITAG_WritePage(int reader, int page, unsigned char* data)
{
    Arg("reader", reader);
    Arg("page", page);
    In("data", data, 4);
    if (data == nullptr || page < 0 || page > hitags::kMaxPage)
        return kStatusBadArgument;
    int refusal = kStatusOk;
    CHitagSTag* tag = ReadyChip<CHitagSTag>(reader, refusal);
    if (tag == nullptr)
        return refusal;
    return RunWrites({[&] { return tag->WritePage(page, WordAt(data)); }}, kHitagPageWriteMicros, *tag);
}

// ---- inspection ----

LaidTag CSimulator::Describe(const CTag& tag, int number) const
{
    LaidTag description;
    description.number = number;
    description.kind = tag.Kind();
    description.onAntenna = &tag == m_antenna.Current();
    description.memory = tag.Memory();
    description.decodedEM4001 = ReadsAsEm4001(tag);
    if (const auto telegram = ReadsAsAnimal(tag))
        description.decodedAnimal = telegram->id;
    return description;
}

// "TAG <n>:<KIND> memory=<word>-<word>... [em4001=<ID>] [animal=<12-byte record>]"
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
    if (description.decodedEM4001)
        line += " em4001=" + Hex(description.decodedEM4001->data(), 5);
    if (const auto& animal = description.decodedAnimal) {
        unsigned char record[12];
        for (int i = 0; i < 5; ++i)
            record[i] = static_cast<unsigned char>(animal->national >> (8 * (4 - i)));
        record[5] = static_cast<unsigned char>(animal->country >> 8);
        record[6] = static_cast<unsigned char>(animal->country);
        record[7] = animal->dataBlock;
        record[8] = animal->animal;
        for (int i = 0; i < 3; ++i)
            record[9 + i] = static_cast<unsigned char>(animal->userData >> (8 * (2 - i)));
        line += " animal=" + Hex(record, 12);
    }
    return line;
}

void CSimulator::TakeTagAway()
{
    m_antenna.RemoveCurrent();
}

// The tag on the antenna is always the one laid last.
int CSimulator::TagOnAntenna() const
{
    return m_antenna.Current() != nullptr ? static_cast<int>(m_antenna.Laid().size()) : 0;
}

std::vector<LaidTag> CSimulator::LaidTags() const
{
    std::vector<LaidTag> tags;
    const auto& laid = m_antenna.Laid();
    tags.reserve(laid.size());
    for (std::size_t i = 0; i < laid.size(); ++i)
        tags.push_back(Describe(*laid[i], static_cast<int>(i) + 1));
    return tags;
}

} // namespace sim
