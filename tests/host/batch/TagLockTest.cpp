// The lock step on each chip against the simulated reader: a tag written and verified, then
// locked or protected; what the chip holds afterwards and what the probe says.
#include "batch/TagLock.h"
#include "reader/ReaderGate.h"
#include "simulator/SimulatorControl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LockCase {
    const char* name;
    const char* scenario;
    ChipType chip;
    bool lock;
    bool password;
    bool takeAway; // the tag is taken away between the verify and the lock
    bool locked;   // LockTag succeeds and the probe shows it
    std::vector<bool> lockedBlocks; // of the laid tag afterwards (memory words)
};

class TagLockTest : public ::testing::TestWithParam<LockCase> {
protected:
    TagLockTest() { sim::FillEntryTable(m_table); }

    ReaderEntryTable m_table;
    CReaderGate m_gate{m_table};
};

const std::array<unsigned char, 4> kKey = {0x4B, 0x45, 0x59, 0x31};

TEST_P(TagLockTest, LocksWhatTheChipSendsAndTheConfigurationLast)
{
    const LockCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(sim::LoadScenario(std::string("latency-scale = 0\n") + c.scenario, &error)) << error;
    ASSERT_EQ(m_gate.OpenComPort(3, 19200), 0);
    ASSERT_EQ(m_gate.SysSetCom(0), 0);
    unsigned char id[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
    const int written = c.chip == ChipType::T55x7 ? m_gate.ATA5567_WriteEM4001(0, id) : m_gate.HITAG_EM4001(0, id);
    if (c.takeAway)
        sim::TakeTagAway();
    else
        ASSERT_EQ(written, 0);

    LockSettings settings{c.lock, c.password ? std::optional(kKey) : std::nullopt};
    EXPECT_EQ(LockTag(m_gate, c.chip, settings) == 0, c.locked);
    EXPECT_EQ(LockShows(m_gate, c.chip, settings), c.locked);
    const sim::LaidTag tag = sim::LaidTags().at(0);
    EXPECT_EQ(tag.locked, c.lockedBlocks);
    ASSERT_TRUE(tag.decodedEM4001) << "a lock never changes what the tag sends";
    EXPECT_EQ((*tag.decodedEM4001)[4], 0x05);
    if (c.password && c.locked) {
        EXPECT_EQ(tag.memory[7], kKey);
    }
}

const std::vector<bool> kNone8(8, false);

INSTANTIATE_TEST_SUITE_P(
    Chips, TagLockTest,
    ::testing::Values(
        LockCase{"T55x7Locked", "tag t5577\n", ChipType::T55x7, true, false, false, true,
                 {true, true, true, false, false, false, false, false}},
        LockCase{"T55x7LockedAndProtected", "tag t5577\n", ChipType::T55x7, true, true, false, true,
                 {true, true, true, false, false, false, false, true}},
        LockCase{"T55x7Protected", "tag t5577\n", ChipType::T55x7, false, true, false, true, kNone8},
        LockCase{"T55x7RefusedBlock0", "tag t5577\nfail Standard_Write every=3 status=04\n", ChipType::T55x7, true,
                 false, false, false, {false, true, true, false, false, false, false, false}},
        LockCase{"T55x7GarbledConfigurationRead", "tag t5577\nfail Direct_Access every=1\n", ChipType::T55x7, true,
                 false, false, false, kNone8},
        LockCase{"T55x7TakenAway", "tag t5577 reads=0\n", ChipType::T55x7, true, false, true, false, kNone8},
        LockCase{"HitagSLocked", "tag hitag-s256\n", ChipType::HitagS, true, false, false, true,
                 {false, true, false, false, true, true, false, false}},
        LockCase{"HitagSRefusedConfiguration", "tag hitag-s256\nfail HITAG_WritePage every=2 status=04\n",
                 ChipType::HitagS, true, false, false, false, {false, false, false, false, true, true, false, false}}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return info.param.name; });

} // namespace

// A tag whose identity no write can change, as a series that locks meets it: locked whole or
// half-locked by a lock cut short (blocks 1-2 locked, block 0 refused), or protected by a password
// it does not know; an open tag, whose first block takes the write as it reads, and an empty
// antenna are not.
TEST(TagIdentityLocked, ARefusedWriteOfTheFirstBlockOrTheDataPageLocks)
{
    ReaderEntryTable table;
    sim::FillEntryTable(table);
    CReaderGate gate{table};
    struct Case {
        const char* scenario;
        ChipType chip;
        bool lockFirst; // lock it with LockTag before asking
        bool locked;
    };
    const Case cases[] = {
        {"tag t5577 em4001=0102030405\n", ChipType::T55x7, false, false},
        {"tag t5577 em4001=0102030405 locked\n", ChipType::T55x7, false, true},
        {"tag t5577 em4001=0102030405\nfail Standard_Write every=3 status=04\n", ChipType::T55x7, true, true},
        {"tag t5577 em4001=0102030405 config=00148050 password=11223344\n", ChipType::T55x7, false, true},
        {"empty\n", ChipType::T55x7, false, false},
        {"tag hitag-s256 em4001=0102030405\n", ChipType::HitagS, false, false},
        {"tag hitag-s256 em4001=0102030405 locked\n", ChipType::HitagS, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        std::string error;
        ASSERT_TRUE(sim::LoadScenario(std::string("latency-scale = 0\n") + c.scenario, &error)) << error;
        ASSERT_EQ(gate.OpenComPort(3, 19200), 0);
        ASSERT_EQ(gate.SysSetCom(0), 0);
        if (c.lockFirst) {
            EXPECT_NE(LockTag(gate, c.chip, LockSettings{true, std::nullopt}), 0);
        }
        EXPECT_EQ(IdentityLocked(gate, c.chip), c.locked);
    }
}
