#include "simulator/Scenario.h"

#include "reader/ReaderEntries.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace sim {

const char* const kDefaultScenario =
    "# Blank T5577 tags laid one after another, each read six times before the next comes.\n"
    "latency-scale = 0.2\n"
    "feeder t5577 every=6\n";

namespace {

struct Fault {
    std::string message;
};

struct KindName {
    const char* word;
    const char* kind;
};
constexpr KindName kKinds[] = {
    {"em4001", "EM4001"},        {"em4205", "EM4205"},         {"em4305", "EM4305"},
    {"t5557", "T5557"},          {"ata5567", "ATA5567"},       {"ata5577", "ATA5577"},
    {"t5577", "ATA5577"},        {"hitag-s32", "HITAG-S32"},   {"hitag-s256", "HITAG-S256"},
    {"hitag-s2048", "HITAG-S2048"}, {"animal", "ANIMAL"},
};

// The buffers each reading entry point fills, by the names the trace gives them.
struct EntryOutputs {
    const char* entry;
    std::vector<std::string> outputs;
};
const EntryOutputs kOutputs[] = {
    {"SysGetModel", {"model", "length"}}, {"T55x7_Read", {"length", "data"}}, {"ReadEM4001", {"result"}},
    {"ReadAnimalID", {"result"}},         {"EM4305Read", {"result"}},         {"HITAG_Request", {"result"}},
    {"HITAG_Select", {"result"}},         {"HITAG_ReadPage", {"result"}},
};
constexpr std::size_t kMostReplyBytes = 256;

const char* const kWritingEntries[] = {
    "WriteEM4001",     "WriteAnimalID",        "EM4305Write",         "EM4305Protect",  "Standard_Write",
    "Protected_Write", "ATA5567_WriteAnimalID", "ATA5567_WriteEM4001", "HITAG_WritePage", "HITAG_EM4001",
    "HITAG_AnimalTag",
};

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

std::uint64_t Number(const std::string& text, int base, std::uint64_t max, const std::string& what)
{
    std::string digits = text;
    if (base == 16 && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value > max)
        throw Fault{what + " must be a " + (base == 16 ? "hexadecimal" : "decimal") + " number up to " +
                    std::to_string(max) + ", not \"" + text + "\""};
    return value;
}

// Bytes written as pairs of hexadecimal digits, first byte first; the caller has checked
// that the digits come in pairs.
std::vector<std::uint8_t> HexPairs(const std::string& text, const std::string& what)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(Number(text.substr(i, 2), 16, 0xFF, what)));
    return bytes;
}

template <std::size_t N>
std::array<std::uint8_t, N> HexBytes(const std::string& text, const std::string& what)
{
    if (text.size() != 2 * N)
        throw Fault{what + " needs " + std::to_string(2 * N) + " hexadecimal digits"};
    std::array<std::uint8_t, N> bytes{};
    std::ranges::copy(HexPairs(text, what), bytes.begin());
    return bytes;
}

int EntryIndex(const std::string& name)
{
    const auto found = std::find(kReaderEntryNames, kReaderEntryNames + kReaderEntryCount, name);
    if (found == kReaderEntryNames + kReaderEntryCount)
        throw Fault{"unknown entry point \"" + name + "\""};
    return static_cast<int>(found - kReaderEntryNames);
}

// The key=value words after a directive; a word without "=" is a flag with value "".
std::map<std::string, std::string> Properties(const std::vector<std::string>& words, std::size_t first)
{
    std::map<std::string, std::string> properties;
    for (std::size_t i = first; i < words.size(); ++i) {
        const auto equals = words[i].find('=');
        properties[words[i].substr(0, equals)] = equals == std::string::npos ? "" : words[i].substr(equals + 1);
    }
    return properties;
}

class CPropertyReader {
public:
    explicit CPropertyReader(std::map<std::string, std::string> properties) : m_properties(std::move(properties)) {}

    std::optional<std::string> Take(const std::string& key)
    {
        const auto found = m_properties.find(key);
        if (found == m_properties.end())
            return std::nullopt;
        std::string value = found->second;
        m_properties.erase(found);
        return value;
    }

    std::uint64_t TakeNumber(const std::string& key, int base, std::uint64_t max, std::uint64_t otherwise)
    {
        const auto value = Take(key);
        return value ? Number(*value, base, max, key) : otherwise;
    }

    void ExpectNothingElse() const
    {
        if (!m_properties.empty())
            throw Fault{"unexpected \"" + m_properties.begin()->first + "\""};
    }

private:
    std::map<std::string, std::string> m_properties;
};

TagDescription ParseTag(const std::string& word, CPropertyReader& properties)
{
    const auto found = std::find_if(std::begin(kKinds), std::end(kKinds),
                                    [&](const KindName& kind) { return word == kind.word; });
    if (found == std::end(kKinds))
        throw Fault{"unknown tag kind \"" + word + "\""};
    TagDescription tag;
    tag.kind = found->kind;
    tag.increment = properties.Take("increment").has_value();
    if (tag.kind == "EM4001") {
        const auto id = properties.Take("id");
        if (!id)
            throw Fault{"an em4001 tag needs id=<10 hexadecimal digits>"};
        tag.id = HexBytes<5>(*id, "id");
    } else if (tag.kind == "ANIMAL") {
        tag.animal.national = properties.TakeNumber("national", 10, kMaxNationalCode, 0);
        tag.animal.country = static_cast<std::uint16_t>(properties.TakeNumber("country", 10, kMaxCountryCode, 0));
        const auto user = properties.Take("user");
        tag.animal.userData = user ? static_cast<std::uint32_t>(Number(*user, 16, kMaxUserData, "user")) : 0;
        tag.animal.dataBlock = properties.TakeNumber("data-block", 10, 1, user ? 1 : 0);
        tag.animal.animal = properties.TakeNumber("animal", 10, 1, 1);
    } else {
        for (auto [key, field] : {std::pair{"uid", &tag.uid}, {"password", &tag.password}, {"config", &tag.config}})
            if (const auto value = properties.Take(key))
                *field = HexBytes<4>(*value, key);
        if (const auto id = properties.Take("em4001")) {
            if (tag.kind == "HITAG-S32")
                throw Fault{"a hitag-s32 has no pages for an EM4001 ID"};
            tag.em4001 = HexBytes<5>(*id, "em4001");
        }
        tag.locked = properties.Take("locked").has_value();
    }
    return tag;
}

// The output=<hex bytes> properties of a reply, for the buffers the entry point fills.
std::map<std::string, std::vector<std::uint8_t>> ReplyOutputs(const std::string& entry, CPropertyReader& properties)
{
    const auto found = std::find_if(std::begin(kOutputs), std::end(kOutputs),
                                    [&](const EntryOutputs& outputs) { return entry == outputs.entry; });
    if (found == std::end(kOutputs))
        throw Fault{"reply applies to entry points that fill buffers only, not " + entry};
    std::map<std::string, std::vector<std::uint8_t>> outputs;
    for (const std::string& name : found->outputs) {
        const auto text = properties.Take(name);
        if (!text)
            continue;
        if (text->empty() || text->size() % 2 != 0 || text->size() > 2 * kMostReplyBytes)
            throw Fault{name + " needs 1 to " + std::to_string(kMostReplyBytes) + " bytes as pairs of hexadecimal digits"};
        outputs[name] = HexPairs(*text, name);
    }
    if (outputs.empty())
        throw Fault{"reply needs the bytes of at least one output buffer of " + entry};
    return outputs;
}

void ParseDirective(const std::vector<std::string>& words, Scenario& scenario)
{
    const std::string& directive = words[0];
    CPropertyReader properties(Properties(words, directive == "empty" ? 1 : 2));
    if (directive == "empty") {
        Stage stage;
        stage.reads = static_cast<int>(properties.TakeNumber("reads", 10, 1'000'000'000, 0));
        scenario.stages.push_back(stage);
    } else if (directive == "tag" || directive == "feeder") {
        if (words.size() < 2)
            throw Fault{directive + " needs a tag kind"};
        Stage stage;
        stage.tag = ParseTag(words[1], properties);
        if (directive == "tag") {
            stage.kind = Stage::Kind::Tag;
            stage.reads = static_cast<int>(properties.TakeNumber("reads", 10, 1'000'000'000, 0));
        } else {
            stage.kind = Stage::Kind::Feeder;
            stage.reads = static_cast<int>(properties.TakeNumber("every", 10, 1'000'000'000, 0));
            stage.count = static_cast<int>(properties.TakeNumber("count", 10, 1'000'000'000, 0));
            if (stage.reads == 0)
                throw Fault{"a feeder needs every=<reads per tag>, at least 1"};
        }
        scenario.stages.push_back(stage);
    } else {
        if (words.size() < 2)
            throw Fault{directive + " needs an entry point"};
        Injection injection;
        injection.kind = directive == "fail"     ? Injection::Kind::Fail
                         : directive == "remove" ? Injection::Kind::Remove
                                                 : Injection::Kind::Reply;
        injection.entry = EntryIndex(words[1]);
        if (injection.kind == Injection::Kind::Remove &&
            std::find(std::begin(kWritingEntries), std::end(kWritingEntries), words[1]) == std::end(kWritingEntries))
            throw Fault{"remove applies to writing entry points only, not " + words[1]};
        if (injection.kind == Injection::Kind::Reply)
            injection.outputs = ReplyOutputs(words[1], properties);
        injection.every = static_cast<int>(properties.TakeNumber("every", 10, 1'000'000'000, 0));
        if (const auto share = properties.Take("share")) {
            try {
                injection.share = std::stod(*share);
            } catch (const std::exception&) {
                injection.share = -1;
            }
            if (!(injection.share > 0 && injection.share <= 1))
                throw Fault{"share must be a number above 0 and up to 1"};
        }
        if ((injection.every > 0) == (injection.share > 0))
            throw Fault{directive + " needs either every=<n> or share=<fraction>"};
        // Any 32-bit status: one whose low byte is 00 is a failure all the same.
        if (injection.kind == Injection::Kind::Fail)
            injection.status = static_cast<int>(properties.TakeNumber("status", 16, 0xFFFFFFFF, kStatusNoTag));
        scenario.injections.push_back(injection);
    }
    properties.ExpectNothingElse();
}

void ParseSetting(const std::string& line, Scenario& scenario)
{
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        throw Fault{"expected \"name = value\" or a directive (tag, feeder, empty, fail, remove, reply)"};
    const std::vector<std::string> name = Words(line.substr(0, equals));
    const std::string value = Trim(line.substr(equals + 1));
    if (name.size() == 2 && name[0] == "latency") {
        scenario.latencyMs[EntryIndex(name[1])] = static_cast<int>(Number(value, 10, 60'000, "latency"));
        return;
    }
    if (name.size() != 1)
        throw Fault{"unknown setting \"" + Trim(line.substr(0, equals)) + "\""};
    if (name[0] == "latency-scale") {
        try {
            scenario.latencyScale = std::stod(value);
        } catch (const std::exception&) {
            scenario.latencyScale = -1;
        }
        if (!(scenario.latencyScale >= 0 && scenario.latencyScale <= 100))
            throw Fault{"latency-scale must be a number from 0 to 100"};
    } else if (name[0] == "absent-ports") {
        std::string list = value;
        std::replace(list.begin(), list.end(), ',', ' ');
        for (const std::string& port : Words(list))
            scenario.absentPorts[Number(port, 10, 7, "a port")] = true;
    } else if (name[0] == "model") {
        if (value.empty() || value.size() > 16)
            throw Fault{"model must have 1 to 16 characters"};
        scenario.model = value;
    } else if (name[0] == "version") {
        scenario.version = static_cast<int>(Number(value, 10, 0x7FFFFFFF, "version"));
    } else if (name[0] == "trace-memory") {
        scenario.traceMemory = Number(value, 10, 100'000'000, "trace-memory");
    } else if (name[0] == "seed") {
        scenario.seed = static_cast<unsigned>(Number(value, 10, 0xFFFFFFFF, "seed"));
    } else {
        throw Fault{"unknown setting \"" + name[0] + "\""};
    }
}

} // namespace

std::optional<Scenario> ParseScenario(const std::string& text, std::string* error)
{
    Scenario scenario;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        line = Trim(line.substr(0, line.find('#')));
        // Blank by any measure: a vertical tab or form feed alone holds no word either.
        const std::vector<std::string> words = Words(line);
        if (words.empty())
            continue;
        try {
            static const char* const kDirectives[] = {"tag", "feeder", "empty", "fail", "remove", "reply"};
            if (std::find(std::begin(kDirectives), std::end(kDirectives), words[0]) != std::end(kDirectives))
                ParseDirective(words, scenario);
            else
                ParseSetting(line, scenario);
        } catch (const Fault& fault) {
            if (error)
                *error = "line " + std::to_string(number) + ": " + fault.message;
            return std::nullopt;
        }
    }
    return scenario;
}

} // namespace sim
