// The batch engine against the simulated reader: production runs over many fed tags,
// with failures injected and tags pulled away in the middle of a write.
#include "batch/BatchEngine.h"
#include "batch/Em4001IdentityKind.h"
#include "batch/IdArithmetic.h"
#include "common/Conversions.h"
#include "reader/ReaderGate.h"
#include "simulator/SimulatorControl.h"
#include "tests/host/batch/EngineOnSimulator.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

const CEm4001IdentityKind kKind;

std::string Hex(const IdentityBytes& bytes)
{
    const std::wstring wide = BytesToHex(bytes);
    return std::string(wide.begin(), wide.end());
}

IdentityBytes IdOf(std::uint64_t number)
{
    const Em4001Id id = Em4001IdFromNumber(number);
    return IdentityBytes(id.begin(), id.end());
}

std::uint64_t NumberOf(const IdentityBytes& id)
{
    return FortyBitNumber(std::span<const unsigned char, 5>(id.data(), 5));
}

// A counted tag: which laid tag it was and what it was counted with.
struct Count {
    int tag = 0;
    IdentityBytes id;
    std::string line;
};

class BatchOnSimulator : public CEngineOnSimulator {
protected:
    BatchOnSimulator() : CEngineOnSimulator(kKind) {}

    // Ticks until the run ends, counts tags or maxTicks pass; the page's suffix for a
    // "Continuous" batch is the ID field, which shows the ID due next.
    void RunTicks(int maxTicks, long long untilCounted)
    {
        for (int tick = 0; tick < maxTicks && m_engine.Run() != BatchRun::None; ++tick) {
            const TickResult result = m_engine.Tick(Hex(m_engine.CurrentIdentity()));
            if (result.outcome == TickOutcome::Counted || result.outcome == TickOutcome::ListFinished) {
                EXPECT_EQ(result.lines.size(), 1u);
                m_counts.push_back({TagOfLastGoodRead(), result.written, result.lines.front()});
                if (static_cast<long long>(m_counts.size()) == untilCounted)
                    return;
            }
        }
    }

    // The laid tag that answered the last successful read: the read-back that verified.
    static int TagOfLastGoodRead()
    {
        const auto lines = sim::TraceLines();
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            if (line->find(" ReadEM4001 ") == std::string::npos || line->find(" -> 00 ") == std::string::npos)
                continue;
            const auto at = line->find(" tag=");
            return at == std::string::npos ? 0 : std::stoi(line->substr(at + 5));
        }
        return 0;
    }

    // No tag counted twice, and every counted tag still carries what it was counted with.
    void ExpectEveryCountedTagKeepsItsId()
    {
        const auto laid = sim::LaidTags();
        std::set<int> tags;
        for (const Count& count : m_counts) {
            EXPECT_TRUE(tags.insert(count.tag).second) << "tag " << count.tag << " counted twice";
            ASSERT_GE(count.tag, 1);
            ASSERT_LE(static_cast<std::size_t>(count.tag), laid.size());
            const auto& decoded = laid[static_cast<std::size_t>(count.tag) - 1].decodedEM4001;
            ASSERT_TRUE(decoded.has_value()) << "tag " << count.tag;
            EXPECT_EQ(IdentityBytes(decoded->begin(), decoded->end()), count.id) << "tag " << count.tag;
        }
        EXPECT_EQ(sim::BeepCount(), static_cast<int>(m_counts.size())) << "one beep per counted tag";
    }

    std::vector<Count> m_counts;
};

WriteSettings Chip(ChipType chip)
{
    WriteSettings settings;
    settings.chip = chip;
    return settings;
}

} // namespace

TEST_F(BatchOnSimulator, ContinuousIncreaseWritesAThousandConsecutiveIds)
{
    Start("feeder t5577 every=6 count=1000\n");
    const std::uint64_t first = 0x00FFFFFE80; // runs across the carry into byte 0
    m_engine.StartContinuousBatch(IdOf(first), Chip(ChipType::T55x7), true);
    RunTicks(10000, 1000);

    ASSERT_EQ(m_counts.size(), 1000u);
    for (std::size_t i = 0; i < m_counts.size(); ++i) {
        EXPECT_EQ(NumberOf(m_counts[i].id), first + i);
        EXPECT_EQ(m_counts[i].tag, static_cast<int>(i) + 1);
        EXPECT_EQ(m_counts[i].line, "Tag counter: " + std::to_string(i + 1) + " " + Hex(m_counts[i].id));
    }
    ExpectEveryCountedTagKeepsItsId();
    EXPECT_EQ(m_engine.TagCounter(), 1000);

    // The feeder is empty now: nothing more is counted.
    RunTicks(20, 1);
    EXPECT_EQ(m_engine.TagCounter(), 1000);
}

TEST_F(BatchOnSimulator, FailuresAndPulledTagsNeverCountAnUnverifiedTagNorSkipAnId)
{
    struct Case {
        const char* name;
        const char* failures;
    };
    // Read failures come at most two in a row here: three failed probes of the tag
    // just written take it for a blank one (BatchEngine.ThreeFailedProbesOfTheTagJustWrittenTakeItForANewOne).
    const Case cases[] = {
        {"every n-th call",
         "fail ReadEM4001 every=3\nfail ATA5567_WriteEM4001 every=4\nremove ATA5567_WriteEM4001 every=7\n"},
        {"random writes",
         "seed = 7\nfail ReadEM4001 every=4\nfail ATA5567_WriteEM4001 share=0.2\nremove ATA5567_WriteEM4001 share=0.15\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_counts.clear();
        // Read-only tags in between read back another ID whatever is written to them.
        Start("feeder t5577 every=9 count=200\ntag em4001 id=1111111111 reads=9\n"
              "feeder t5577 every=9 count=100\ntag em4001 id=00000003E8 reads=9\n"
              "feeder t5577 every=9 count=100\n" + std::string(c.failures));
        m_engine.StartContinuousBatch(IdOf(1000), Chip(ChipType::T55x7), true);
        RunTicks(6000, 400);

        EXPECT_GT(m_counts.size(), 200u) << "most tags get written";
        EXPECT_LT(m_counts.size(), 400u) << "some tags were pulled away or never verified";
        for (std::size_t i = 0; i < m_counts.size(); ++i)
            EXPECT_EQ(NumberOf(m_counts[i].id), 1000 + i) << "IDs follow on without a gap";
        ExpectEveryCountedTagKeepsItsId();
        EXPECT_EQ(m_engine.TagCounter(), static_cast<long long>(m_counts.size()));
        m_engine.Stop();
    }
}

TEST_F(BatchOnSimulator, FromFileBatchWritesEveryEntryOnceInOrderThenFinishes)
{
    std::vector<std::string> list;
    for (int i = 0; i < 150; ++i)
        list.push_back(Hex(IdOf(0xA000000000 + 37u * static_cast<unsigned>(i))));
    struct Case {
        const char* name;
        const char* failures;
    };
    const Case cases[] = {
        {"clean run", ""},
        {"with failures", "fail ReadEM4001 every=5\nfail ATA5567_WriteEM4001 every=6\nremove ATA5567_WriteEM4001 every=9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_counts.clear();
        Start(std::string("feeder t5577 every=7 count=300\n") + c.failures);
        ASSERT_TRUE(m_engine.StartFromFileBatch(list, Chip(ChipType::T55x7)));
        RunTicks(20000, -1);

        EXPECT_EQ(m_engine.Run(), BatchRun::None) << "the batch ends with the list";
        ASSERT_EQ(m_counts.size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(Hex(m_counts[i].id), list[i]);
            EXPECT_EQ(m_counts[i].line, "Tag counter:  " + std::to_string(i + 1) + " " + list[i]);
        }
        ExpectEveryCountedTagKeepsItsId();

        const auto tracedBefore = sim::TraceLines().size();
        EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Idle);
        EXPECT_EQ(sim::TraceLines().size(), tracedBefore) << "a finished batch calls the reader no more";
    }
}

TEST_F(BatchOnSimulator, TheTagJustWrittenIsNeitherWrittenNorCountedAgain)
{
    Start("tag t5577\n");
    m_engine.StartContinuousBatch(IdOf(0x0123456789), Chip(ChipType::T55x7), true);
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted);
    for (int tick = 0; tick < 100; ++tick)
        ASSERT_EQ(m_engine.Tick().outcome, TickOutcome::SameTag) << "tick " << tick;
    EXPECT_EQ(sim::LaidTags().at(0).decodedEM4001, (Em4001Id{0x01, 0x23, 0x45, 0x67, 0x89}));
    EXPECT_EQ(sim::BeepCount(), 1);
}

TEST_F(BatchOnSimulator, ATagReadingAllZerosAtTheStartIsSkipped)
{
    Start("tag em4001 id=0000000000 reads=5\nfeeder t5577 every=6 count=1\n");
    m_engine.StartContinuousBatch(IdOf(0x0000000000), Chip(ChipType::T55x7), false);
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::SameTag);
    const auto lines = sim::TraceLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.find("Write") != std::string::npos; }), 0);
}

TEST_F(BatchOnSimulator, IncreaseWrapsFromTheLargestIdToZero)
{
    Start("feeder t5577 every=6 count=2\n");
    m_engine.StartContinuousBatch(IdOf(kEm4001IdMax), Chip(ChipType::T55x7), true);
    RunTicks(50, 2);
    ASSERT_EQ(m_counts.size(), 2u);
    const auto laid = sim::LaidTags();
    EXPECT_EQ(laid.at(0).decodedEM4001, (Em4001Id{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(laid.at(1).decodedEM4001, (Em4001Id{0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(BatchOnSimulator, EveryChipTypeTakesTheIdAndEm4305TakesTheNewPassword)
{
    WriteSettings em4305 = Chip(ChipType::Em4305);
    em4305.login = true;
    em4305.password = {0x00, 0x00, 0x00, 0x00};
    em4305.changePassword = true;
    em4305.newPassword = {0xA1, 0xB2, 0xC3, 0xD4};
    struct Case {
        const char* feeder;
        WriteSettings settings;
    };
    const Case cases[] = {
        {"feeder em4305 every=8 count=3\n", em4305},
        {"feeder hitag-s256 every=8 count=3\n", Chip(ChipType::HitagS)},
        {"feeder t5557 every=8 count=3\n", Chip(ChipType::T55x7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feeder);
        m_counts.clear();
        Start(c.feeder);
        m_engine.StartContinuousBatch(IdOf(0x0500000001), c.settings, true);
        RunTicks(100, 3);
        ASSERT_EQ(m_counts.size(), 3u);
        ExpectEveryCountedTagKeepsItsId();
    }
    // The EM4305 tags of the first case carry the configuration word and the new password.
    Start("feeder em4305 every=8 count=1\n");
    m_engine.StartContinuousBatch(IdOf(0x0500000001), em4305, true);
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted);
    const auto memory = sim::LaidTags().at(0).memory;
    EXPECT_EQ(memory.at(2), (std::array<std::uint8_t, 4>{0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_EQ(memory.at(4), (std::array<std::uint8_t, 4>{0x5F, 0x80, 0x11, 0x00}));
}

TEST_F(BatchOnSimulator, ContinuousReadCountsEachTagOnceWhileItStays)
{
    Start("tag em4001 id=000000000A reads=4\ntag em4001 id=000000000B reads=4\ntag em4001 id=000000000A reads=4\n");
    m_engine.StartContinuousRead();
    std::vector<std::string> lines;
    for (int tick = 0; tick < 14; ++tick) {
        for (auto& line : m_engine.Tick().lines)
            lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Tag counter: 1", "Tag counter: 2", "Tag counter: 3"}));
    EXPECT_EQ(sim::BeepCount(), 3);
}

TEST_F(BatchOnSimulator, ContinuousReadMarksTheHundredthTag)
{
    Start("feeder em4001 id=0000000001 increment every=3 count=205\n");
    m_engine.StartContinuousRead();
    std::vector<std::string> lines;
    for (int tick = 0; tick < 3 * 205 + 5; ++tick) {
        for (auto& line : m_engine.Tick().lines)
            lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 205u + 2u);
    EXPECT_EQ(lines[99], "Tag counter: 100");
    EXPECT_EQ(lines[100], "===============");
    EXPECT_EQ(lines[101], "Tag counter: 1");
    EXPECT_EQ(lines[201], "===============");
    EXPECT_EQ(lines.back(), "Tag counter: 5");
    EXPECT_EQ(sim::BeepCount(), 205 + 2 * 3);
}
