// Scenario files of any text: a file is either refused with the number of a line it
// has, or taken with every value inside the range the format allows.
#include "FuzzCheck.h"

#include "simulator/Scenario.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace {

// Parses arbitrary text as a scenario and checks whichever way it ends. A refusal must name a line
// that exists in the text, which is counted here separately from the parser; an accepted scenario
// has its latencies, stages, tags and injections checked against their ranges.
int LineCount(const std::string& text)
{
    std::istringstream lines(text);
    int count = 0;
    // A final line without a newline counts, and a trailing newline adds none: "a\nb" and "a\nb\n"
    // both give 2. Empty text gives 0, so refusing it could not pass the check on the line number.
    for (std::string line; std::getline(lines, line);)
        ++count;
    return count;
}

void CheckTag(const sim::TagDescription& tag)
{
    FUZZ_CHECK(!tag.kind.empty());
    // The codes are checked whatever the tag's kind, so they must be in range even for a tag that
    // is not an animal one.
    FUZZ_CHECK(tag.animal.national <= sim::kMaxNationalCode);
    FUZZ_CHECK(tag.animal.country <= sim::kMaxCountryCode);
    FUZZ_CHECK(tag.animal.userData <= sim::kMaxUserData);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto scenario = sim::ParseScenario(text, &error);
    if (!scenario) {
        FUZZ_CHECK(error.starts_with("line "));
        const int line = std::stoi(error.substr(5));
        FUZZ_CHECK(line >= 1 && line <= LineCount(text));
        FUZZ_CHECK(error.find(": ", 5) != std::string::npos);
        return 0;
    }
    FUZZ_CHECK(scenario->latencyScale >= 0 && scenario->latencyScale <= 100);
    for (const auto& [entry, ms] : scenario->latencyMs)
        FUZZ_CHECK(entry >= 0 && entry < kReaderEntryCount && ms >= 0 && ms <= 60000);
    FUZZ_CHECK(!scenario->model.empty() && scenario->model.size() <= 16);
    FUZZ_CHECK(scenario->version >= 0);
    for (const sim::Stage& stage : scenario->stages) {
        FUZZ_CHECK(stage.reads >= 0 && stage.count >= 0);
        // A feeder needs at least one read per step; other stages may have 0.
        FUZZ_CHECK(stage.kind != sim::Stage::Kind::Feeder || stage.reads >= 1);
        if (stage.kind != sim::Stage::Kind::Empty)
            CheckTag(stage.tag);
    }
    for (const sim::Injection& injection : scenario->injections) {
        FUZZ_CHECK(injection.entry >= 0 && injection.entry < kReaderEntryCount);
        // Exactly one of the two triggers is set: a count of calls or a share of them, never both
        // or neither.
        FUZZ_CHECK((injection.every > 0) != (injection.share > 0));
        FUZZ_CHECK(injection.share >= 0 && injection.share <= 1);
        // Only a reply carries output bytes, and it must carry some.
        FUZZ_CHECK(injection.kind == sim::Injection::Kind::Reply ? !injection.outputs.empty() : injection.outputs.empty());
        for (const auto& [name, bytes] : injection.outputs)
            FUZZ_CHECK(!name.empty() && !bytes.empty() && bytes.size() <= 256);
    }
    return 0;
}
