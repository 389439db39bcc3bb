// The scenario: feeder runs as on a production line, injected failures, syntax errors.
#include "SimulatorFixture.h"
#include "simulator/Scenario.h"

#include <array>
#include <vector>

using ScenarioTest = CSimulatorTest;

namespace {

// One tag of a production run as the batch page does it: probe, write unless the tag
// reads as the ID just written, read back.
struct CProductionLine {
    ReaderEntryTable& reader;
    std::array<unsigned char, 5> lastWritten{};
    int verified = 0;

    void Tick(std::array<unsigned char, 5> id)
    {
        unsigned char buffer[6] = {};
        for (int probe = 0; probe < 3; ++probe)
            if (reader.ReadEM4001(0, buffer) == 0) {
                if (std::equal(lastWritten.begin(), lastWritten.end(), buffer + 1))
                    return;
                break;
            }
        reader.ATA5567_WriteEM4001(0, id.data());
        std::fill(std::begin(buffer), std::end(buffer), 0);
        if (reader.ReadEM4001(0, buffer) == 0 && std::equal(id.begin(), id.end(), buffer + 1)) {
            lastWritten = id;
            ++verified;
        }
    }
};

} // namespace

TEST_F(ScenarioTest, FeederLaysFreshTagsAndEveryTagKeepsWhatWasWritten)
{
    Start("feeder t5577 every=5 count=3\n");
    CProductionLine line{reader};
    for (int tick = 0; tick < 7; ++tick)
        line.Tick({0, 0, 0, 0, static_cast<unsigned char>(line.verified + 1)});

    const auto tags = sim::LaidTags();
    ASSERT_EQ(tags.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tags[i].kind, "ATA5577");
        ASSERT_TRUE(tags[i].decodedEM4001) << "tag " << i + 1;
        EXPECT_EQ((*tags[i].decodedEM4001)[4], i + 1);
    }
    EXPECT_EQ(line.verified, 3);
    EXPECT_FALSE(tags[2].onAntenna) << "the feeder is empty after its three tags";
    EXPECT_NE(LastTrace().find("tag=none"), std::string::npos);
}

TEST_F(ScenarioTest, TakingATagAwayLaysTheNextOneWhateverItsReads)
{
    Start("feeder em4305 every=1000 count=2\ntag hitag-s256\n");
    EXPECT_EQ(sim::TagOnAntenna(), 1);
    sim::TakeTagAway();
    EXPECT_EQ(sim::TagOnAntenna(), 2);
    sim::TakeTagAway();
    EXPECT_EQ(sim::TagOnAntenna(), 3) << "the feeder's two tags are done: the next stage";
    EXPECT_EQ(sim::LaidTags().back().kind, "HITAG-S256");
    sim::TakeTagAway();
    EXPECT_EQ(sim::TagOnAntenna(), 0);
    sim::TakeTagAway();
    EXPECT_EQ(sim::TagOnAntenna(), 0);
}

TEST_F(ScenarioTest, FeederOfIncrementedEm4001Tags)
{
    Start("empty reads=1\nfeeder em4001 id=00000000FF increment every=1 count=2\n");
    unsigned char result[6] = {};
    EXPECT_EQ(reader.ReadEM4001(0, result), sim::kStatusNoTag);
    ASSERT_EQ(reader.ReadEM4001(0, result), 0);
    EXPECT_EQ((std::array<unsigned char, 2>{result[4], result[5]}), (std::array<unsigned char, 2>{0x00, 0xFF}));
    ASSERT_EQ(reader.ReadEM4001(0, result), 0);
    EXPECT_EQ((std::array<unsigned char, 2>{result[4], result[5]}), (std::array<unsigned char, 2>{0x01, 0x00}));
    EXPECT_EQ(reader.ReadEM4001(0, result), sim::kStatusNoTag);
}

TEST_F(ScenarioTest, InjectedFailuresHitTheirCallsOnly)
{
    Start("tag em4001 id=0102030405\nfail ReadEM4001 every=3 status=0x44\nfail SysBeep share=0.5 status=09\n"
          "fail GetCOMDLLVersion every=2 status=0\n");
    unsigned char result[6] = {};
    std::vector<int> statuses;
    for (int i = 0; i < 6; ++i)
        statuses.push_back(reader.ReadEM4001(0, result));
    EXPECT_EQ(statuses, (std::vector<int>{0, 0, 0x44, 0, 0, 0x44}));
    EXPECT_NE(LastTrace().find("ReadEM4001 injected reader=0 -> 44 tag=1:EM4001"), std::string::npos) << LastTrace();
    EXPECT_EQ(reader.GetCOMDLLVersion(), 1);
    EXPECT_EQ(reader.GetCOMDLLVersion(), 0) << "the version read failing";

    int failed = 0;
    for (int i = 0; i < 200; ++i)
        failed += reader.SysBeep(0) == 9;
    EXPECT_GT(failed, 60);
    EXPECT_LT(failed, 140);
}

TEST_F(ScenarioTest, TagRemovedInTheMiddleOfAWriteKeepsAHalfWrittenMemory)
{
    Start("feeder t5577 every=100\nremove ATA5567_WriteEM4001 every=1\n");
    unsigned char id[5] = {0x01, 0x23, 0x45, 0x67, 0x89};
    EXPECT_EQ(reader.ATA5567_WriteEM4001(0, id), sim::kStatusNoTag);
    const auto tags = sim::LaidTags();
    ASSERT_EQ(tags.size(), 2u) << "the feeder lays the next tag";
    EXPECT_EQ(tags[0].memory[1], (std::array<std::uint8_t, 4>{0xFF, 0x80, 0x65, 0x32})) << "block 1 written";
    EXPECT_EQ(tags[0].memory[2], (std::array<std::uint8_t, 4>{})) << "block 2 not written";
    EXPECT_EQ(tags[0].memory[0], (std::array<std::uint8_t, 4>{0x00, 0x08, 0x80, 0xE8})) << "configuration untouched";
    EXPECT_FALSE(tags[0].decodedEM4001);
    EXPECT_TRUE(tags[1].onAntenna);
}

TEST_F(ScenarioTest, SyntaxErrorsNameTheLineAndKeepThePreviousWorld)
{
    Start("tag em4001 id=0102030405\n");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tag em4002", "line 1: unknown tag kind"},
        {"\nfeeder t5577", "line 2: a feeder needs every="},
        {"tag em4001 id=01020304", "line 1: id needs 10 hexadecimal digits"},
        {"tag em4001", "line 1: an em4001 tag needs id="},
        {"tag t5577 colour=red", "line 1: unexpected \"colour\""},
        {"tag t5577 em4001=0102", "line 1: em4001 needs 10 hexadecimal digits"},
        {"tag hitag-s32 em4001=0102030405 locked", "line 1: a hitag-s32 has no pages for an EM4001 ID"},
        {"fail ReadEM4002 every=2", "line 1: unknown entry point"},
        {"fail ReadEM4001", "line 1: fail needs either every=<n> or share=<fraction>"},
        {"remove ReadEM4001 every=2", "line 1: remove applies to writing entry points only"},
        {"latency-scale = fast", "line 1: latency-scale must be"},
        {"absent-ports = 8", "line 1: a port must be"},
        {"model = 12345678901234567", "line 1: model must have 1 to 16 characters"},
        {"feed t5577", "line 1: expected \"name = value\""},
        {"tag animal country=1024", "line 1: country must be a decimal number up to 1023"},
        {"fail SysBeep every=1 status=100000000", "line 1: status must be a hexadecimal number up to 4294967295"},
        {"reply SysBeep every=1 result=00", "line 1: reply applies to entry points that fill buffers only"},
        {"reply ReadEM4001 every=1", "line 1: reply needs the bytes of at least one output buffer"},
        {"reply ReadEM4001 every=1 result=050", "line 1: result needs 1 to 256 bytes"},
        {"reply ReadEM4001 every=1 model=00", "line 1: reply needs the bytes"},
        {"reply ReadEM4001 result=05", "line 1: reply needs either every=<n> or share=<fraction>"},
        {"reply ReadEM4001 every=1 status=00 result=05", "line 1: unexpected \"status\""},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_FALSE(sim::LoadScenario(text, &error)) << text;
        EXPECT_EQ(error.rfind(message, 0), 0u) << text << " gave: " << error;
    }
    unsigned char result[6] = {};
    EXPECT_EQ(reader.ReadEM4001(0, result), 0) << "the world of the last good scenario stays";
}

TEST_F(ScenarioTest, RepliesFillTheBuffersWithTheirBytesHoweverManyAndSucceed)
{
    // A misbehaving library: a second read that overruns its 6 bytes with an impossible
    // length byte, a model whose length byte lies, and a failure status whose low byte is 00.
    Start("tag em4001 id=0102030405\n"
          "reply ReadEM4001 every=2 result=FF0A0B0C0D0EEEEEEEEE\n"
          "reply SysGetModel every=1 model=41424344 length=C8\n"
          "fail SysBeep every=1 status=100\n");
    std::array<unsigned char, 16> result;
    result.fill(0x55);
    ASSERT_EQ(reader.ReadEM4001(0, result.data()), 0);
    EXPECT_EQ(result[1], 0x01);
    EXPECT_EQ(result[6], 0x55) << "the reader's own answer keeps to its bytes";
    ASSERT_EQ(reader.ReadEM4001(0, result.data()), 0);
    EXPECT_EQ(result, (std::array<unsigned char, 16>{0xFF, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0xEE, 0xEE, 0xEE, 0xEE, 0x55,
                                                     0x55, 0x55, 0x55, 0x55, 0x55}));
    EXPECT_NE(LastTrace().find("ReadEM4001 injected reader=0 -> 00 result=FF0A0B0C0D0EEEEEEEEE"), std::string::npos)
        << LastTrace();
    EXPECT_EQ(reader.ReadEM4001(0, result.data()), 0);
    EXPECT_EQ(result[0], 0x05);

    std::array<unsigned char, 17> model;
    model.fill(0x55);
    unsigned char length = 0;
    ASSERT_EQ(reader.SysGetModel(0, model.data(), &length), 0);
    EXPECT_EQ(length, 200);
    EXPECT_EQ(std::string(model.begin(), model.begin() + 5), "ABCD\x55");
    EXPECT_EQ(reader.SysBeep(0), 0x100);
    EXPECT_EQ(sim::BeepCount(), 0);
}

TEST_F(ScenarioTest, LinesOfVerticalTabsOrFormFeedsAreBlank)
{
    Start("\v\n\f  # nothing here\n \v\t\f\ntag em4001 id=0102030405\n");
    unsigned char result[6] = {};
    EXPECT_EQ(reader.ReadEM4001(0, result), 0);
}

TEST_F(ScenarioTest, DefaultScenarioFeedsBlankT5577Tags)
{
    std::string error;
    ASSERT_TRUE(sim::LoadScenario(sim::kDefaultScenario, &error)) << error;
    EXPECT_EQ(sim::LaidTags().at(0).kind, "ATA5577");
}
