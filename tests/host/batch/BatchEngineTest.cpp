/*
 * Drives the batch engine against a fake reader and checks both the result of a step and the
 * reader calls behind it. A test lays a tag in the fake, starts a run or asks for a single read or
 * write, and ticks the engine by hand. The fake logs the calls, answers reads from the tag it
 * holds and lets writes change that tag. The log is shared by a whole test, so a count covers what
 * happened since the log was last taken. A tick that writes goes through probe reads, a write and
 * read-backs, and the step that fails decides its outcome.
 */
#include "FakeEm4001Reader.h"
#include "tests/host/batch/DrivenEngine.h"
#include "batch/Em4001IdentityKind.h"
#include "reader/ReaderGate.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;
using Id = std::array<unsigned char, 5>;

// The last byte can be raised without a carry, so the identity after 0123456789 is 012345678A.
const Id kId{0x01, 0x23, 0x45, 0x67, 0x89};

IdentityBytes Bytes(const Id& id)
{
    return IdentityBytes(id.begin(), id.end());
}

WriteSettings T55x7()
{
    WriteSettings settings;
    settings.chip = ChipType::T55x7;
    return settings;
}

class BatchEngine : public ::testing::Test {
protected:
    // Declaration order matters here: the table is made from the fake, the gate from the table and
    // the engine from the gate and the kind, and C++ initialises members in the order they are
    // declared.
    FakeEm4001Reader m_fake;
    ReaderEntryTable m_table = FakeEm4001Reader::Table(m_fake);
    CReaderGate m_gate{m_table};
    CEm4001IdentityKind m_kind;
    CDrivenEngine m_engine{m_gate, m_kind};

    // Hands the log over and leaves an empty one in its place, so the next check sees only later
    // calls.
    Calls TakeCalls() { return std::exchange(m_fake.calls, {}); }
};

} // namespace

TEST_F(BatchEngine, WritesByChipTypeWithTheEm4305PasswordCallsInOrder)
{
    WriteSettings all;
    all.login = true;
    all.password = {0x11, 0x22, 0x33, 0x44};
    all.changePassword = true;
    all.newPassword = {0xA1, 0xB2, 0xC3, 0xD4};
    struct Case {
        ChipType chip;
        bool login;
        bool changePassword;
        Calls calls;
    };
    const Case cases[] = {
        {ChipType::Em4305, true, true,
         {"EM4305Login 11223344", "WriteEM4001 0123456789", "EM4305Write 4 5F801100", "EM4305Write 2 A1B2C3D4"}},
        {ChipType::Em4305, false, true, {"WriteEM4001 0123456789", "EM4305Write 4 5F801100", "EM4305Write 2 A1B2C3D4"}},
        {ChipType::Em4305, true, false, {"EM4305Login 11223344", "WriteEM4001 0123456789"}},
        {ChipType::Em4305, false, false, {"WriteEM4001 0123456789"}},
        // The password options mean nothing to the other chips: no EM4305 call at all.
        {ChipType::HitagS, true, true, {"HITAG_EM4001 0123456789"}},
        {ChipType::T55x7, true, true, {"ATA5567_WriteEM4001 0123456789"}},
    };
    for (const auto& c : cases) {
        // Starting from a copy with both passwords filled in shows that the two flags, not the
        // presence of a password, decide which EM4305 calls are made.
        WriteSettings settings = all;
        settings.chip = c.chip;
        settings.login = c.login;
        settings.changePassword = c.changePassword;
        m_engine.WriteToTag(Bytes(kId), settings);
        EXPECT_EQ(TakeCalls(), c.calls) << static_cast<int>(c.chip) << c.login << c.changePassword;
    }
}

TEST_F(BatchEngine, SingleReadBeepsOnlyWhenATagWasRead)
{
    m_fake.LayTag(kId);
    m_fake.tagByte0 = 0x7E;
    const SingleReadResult read = m_engine.ReadOnce();
    EXPECT_EQ(read.status, 0);
    // The buffer is one byte longer than the identity: byte 0 comes from tagByte0 and the five
    // identity bytes follow. Tests that compare an identity with a buffer therefore start at index
    // 1.
    EXPECT_EQ(read.buffer, (std::vector<unsigned char>{0x7E, 0x01, 0x23, 0x45, 0x67, 0x89}));
    EXPECT_EQ(TakeCalls(), (Calls{"ReadEM4001", "SysBeep"}));

    m_fake.tagPresent = false;
    EXPECT_NE(m_engine.ReadOnce().status, 0);
    EXPECT_EQ(TakeCalls(), (Calls{"ReadEM4001"}));
}

TEST_F(BatchEngine, SingleWriteVerifiesWithOneReadBack)
{
    m_fake.LayTag({});
    EXPECT_EQ(m_engine.WriteOnce(Bytes(kId), T55x7()), 0);
    EXPECT_EQ(TakeCalls(), (Calls{"ATA5567_WriteEM4001 0123456789", "ReadEM4001", "SysBeep"}));

    // The write itself reaches the tag, but the one failing read uses up the only read-back, so
    // the status is a failed verification and no beep follows.
    m_fake.failingReads = 1;
    EXPECT_EQ(m_engine.WriteOnce(Bytes(kId), T55x7()), kVerifyFailedStatus) << "one read-back only";
    EXPECT_EQ(TakeCalls(), (Calls{"ATA5567_WriteEM4001 0123456789", "ReadEM4001"}));

    // With false as second argument the tag keeps its own ID whatever is written. The read-back
    // succeeds here and returns EE00000000, which is not the identity written.
    m_fake.LayTag({0xEE, 0, 0, 0, 0}, false);
    EXPECT_EQ(m_engine.WriteOnce(Bytes(kId), T55x7()), kVerifyFailedStatus) << "a write that did not take";
    EXPECT_EQ(m_fake.Count("SysBeep"), 0);
}

TEST_F(BatchEngine, ContinuousBatchCountsAVerifiedTagOnceAndIncreases)
{
    // The ID must not be all zero: such a tag on the first tick of a run is answered with SameTag
    // and is not written.
    m_fake.LayTag({0xAA, 0xAA, 0xAA, 0xAA, 0xAA});
    m_engine.StartContinuousBatch(Bytes(kId), T55x7(), true);
    ASSERT_EQ(m_engine.Run(), BatchRun::ContinuousBatch);

    TickResult tick = m_engine.Tick("0123456789");
    EXPECT_EQ(tick.outcome, TickOutcome::Counted);
    EXPECT_EQ(tick.lines, Calls{"Tag counter: 1 0123456789"});
    EXPECT_EQ(tick.written, Bytes(kId));
    EXPECT_EQ(tick.tagCounter, 1);
    // The identity has already moved on when the counting tick returns, while tick.written still
    // holds the one that went onto the tag.
    EXPECT_EQ(m_engine.CurrentIdentity(), Bytes({0x01, 0x23, 0x45, 0x67, 0x8A}));
    EXPECT_EQ(TakeCalls(), (Calls{"ReadEM4001", "ATA5567_WriteEM4001 0123456789", "ReadEM4001", "SysBeep"}));

    // The tag just written stays: neither written nor counted again, tick after tick.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_engine.Tick("x").outcome, TickOutcome::SameTag);
    EXPECT_EQ(TakeCalls(), Calls(3, "ReadEM4001"));

    // An all-zero tag counts as new at this point, because the last tag written carried
    // 0123456789.
    m_fake.LayTag({});
    tick = m_engine.Tick("012345678A");
    EXPECT_EQ(tick.outcome, TickOutcome::Counted);
    EXPECT_EQ(tick.lines, Calls{"Tag counter: 2 012345678A"});
    EXPECT_EQ(m_fake.tagId, (Id{0x01, 0x23, 0x45, 0x67, 0x8A}));
}

TEST_F(BatchEngine, ProbeTriesThreeReadsAndReadBackTheRunsNumberOfAttempts)
{
    // A written tag that fails all three probes is taken for a blank one and written.
    m_fake.LayTag({});
    m_engine.StartContinuousBatch(Bytes(kId), T55x7(), false);
    // Probe and read-back draw on the same failure counter. Reads 1 to 3 fail as probes, the write
    // follows, read 4 fails as the first read-back and read 5 verifies.
    m_fake.failingReads = 3 + 1;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted) << "the second read-back attempt verifies";
    EXPECT_EQ(TakeCalls(), (Calls{"ReadEM4001", "ReadEM4001", "ReadEM4001", "ATA5567_WriteEM4001 0123456789",
                                  "ReadEM4001", "ReadEM4001", "SysBeep"}));

    m_fake.LayTag({});
    m_fake.failingReads = 2;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted) << "the third probe reads the blank tag";
    // Three probes and one successful read-back make four reads.
    EXPECT_EQ(m_fake.Count("ReadEM4001"), 4);
    TakeCalls();

    m_fake.LayTag({});
    // Both read-back attempts fail after the three probes, so the counter stays at the 2 reached
    // by the tags before.
    m_fake.failingReads = 3 + 2;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::ReadBackFailed);
    EXPECT_EQ(m_engine.TagCounter(), 2);

    // The list batch reads back once.
    const std::vector<std::string> list{"0000000001", "0000000002"};
    ASSERT_TRUE(m_engine.StartFromFileBatch(list, T55x7()));
    m_fake.LayTag({0xAA});
    // One failure beyond the probes is enough here, since a list batch has a single read-back
    // attempt. The entry stays due, which is why the next tick writes 0000000001 a second time.
    m_fake.failingReads = 3 + 1;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::ReadBackFailed);
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted) << "an unverified tag is written again and then counted";
    EXPECT_EQ(m_fake.Count("ATA5567_WriteEM4001 0000000001"), 2);
}

TEST_F(BatchEngine, ATagThatReadsBackAnotherIdentityIsNeverCounted)
{
    m_fake.LayTag({0x55, 0x55, 0x55, 0x55, 0x55}, false);
    m_engine.StartContinuousBatch(Bytes(kId), T55x7(), true);
    for (int i = 0; i < 3; ++i) {
        const TickResult tick = m_engine.Tick();
        EXPECT_EQ(tick.outcome, TickOutcome::Mismatch) << "written again on every tick";
        ASSERT_TRUE(tick.readBuffer.has_value());
        EXPECT_EQ((*tick.readBuffer)[1], 0x55);
    }
    EXPECT_EQ(m_fake.Count("ATA5567_WriteEM4001 0123456789"), 3);
    EXPECT_EQ(m_fake.Count("SysBeep"), 0);
    EXPECT_EQ(m_engine.TagCounter(), 0);
    // Neither the counter nor the identity moves on a mismatch, even with increase switched on, so
    // no identity is used up by a tag that refuses it.
    EXPECT_EQ(m_engine.CurrentIdentity(), Bytes(kId));
}

TEST_F(BatchEngine, AnAllZeroTagAtTheStartOfABatchIsTakenAsWritten)
{
    m_fake.LayTag({});
    m_engine.StartContinuousBatch(Bytes(kId), T55x7(), false);
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::SameTag);
    EXPECT_EQ(TakeCalls(), Calls{"ReadEM4001"});
}

TEST_F(BatchEngine, ATagAlreadyCarryingTheDueIdentityIsWrittenAndCounted)
{
    m_fake.LayTag(kId);
    // The tag already reads 0123456789, yet this run has not written it, so carrying the due
    // identity does not make it a SameTag.
    m_engine.StartContinuousBatch(Bytes(kId), T55x7(), false);
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted);
    EXPECT_EQ(m_fake.Count("ATA5567_WriteEM4001 0123456789"), 1);
}

TEST_F(BatchEngine, ThreeFailedProbesOfTheTagJustWrittenTakeItForANewOne)
{
    // Without a serial number nothing tells this tag from a blank unreadable one: it
    // receives the next ID and is counted again, and the ID it carried is on no tag.
    m_fake.LayTag({0xAA});
    m_engine.StartContinuousBatch(Bytes(kId), T55x7(), true);
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted);
    m_fake.failingReads = 3;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted);
    EXPECT_EQ(m_fake.tagId, (Id{0x01, 0x23, 0x45, 0x67, 0x8A}));
    EXPECT_EQ(m_engine.TagCounter(), 2);
}

TEST_F(BatchEngine, IncreaseWrapsFromTheLargestIdToZero)
{
    m_fake.LayTag({0x12});
    m_engine.StartContinuousBatch(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), T55x7(), true);
    EXPECT_EQ(m_engine.Tick().written, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The first tick left FFFFFFFFFF on the tag. A different ID has to be laid again, or the next
    // tick would see the tag it has just written.
    m_fake.LayTag({0x12});
    EXPECT_EQ(m_engine.Tick().written, Bytes({0, 0, 0, 0, 0}));
    EXPECT_EQ(m_fake.tagId, (Id{0, 0, 0, 0, 0}));
}

TEST_F(BatchEngine, WithoutIncreaseEveryNewTagGetsTheSameIdentity)
{
    m_engine.StartContinuousBatch(Bytes(kId), T55x7(), false);
    for (int tag = 0; tag < 3; ++tag) {
        // The second byte changes with each pass, so that each tag laid differs from the one
        // before and from the identity written.
        m_fake.LayTag({0x99, static_cast<unsigned char>(tag)});
        const TickResult tick = m_engine.Tick();
        EXPECT_EQ(tick.outcome, TickOutcome::Counted);
        EXPECT_EQ(tick.written, Bytes(kId));
    }
    EXPECT_EQ(m_engine.TagCounter(), 3);
}

TEST_F(BatchEngine, FromFileBatchWritesEachEntryOnceThenFinishes)
{
    const std::vector<std::string> list{"0000000001", "00000000FF", "ABCDEF0123"};
    ASSERT_TRUE(m_engine.StartFromFileBatch(list, T55x7()));
    EXPECT_EQ(m_engine.CurrentIdentity(), Bytes({0, 0, 0, 0, 1}));

    const std::string lines[] = {"Tag counter:  1 0000000001", "Tag counter:  2 00000000FF", "Tag counter:  3 ABCDEF0123"};
    for (std::size_t entry = 0; entry < list.size(); ++entry) {
        m_fake.LayTag({0x77});
        const TickResult tick = m_engine.Tick("ignored");
        // The last entry is counted and ends the run in the same tick, so for three entries the
        // outcomes are Counted, Counted, ListFinished.
        EXPECT_EQ(tick.outcome, entry + 1 < list.size() ? TickOutcome::Counted : TickOutcome::ListFinished);
        EXPECT_EQ(tick.lines, Calls{lines[entry]});
        EXPECT_EQ(tick.tagCounter, static_cast<long long>(entry + 1));
        ASSERT_TRUE(tick.readBuffer.has_value());
        EXPECT_EQ(IdentityBytes(tick.readBuffer->begin() + 1, tick.readBuffer->end()), tick.written);
        // The same tag ticked again is a SameTag while entries remain. After the last entry the
        // run is over and the tick is Idle.
        EXPECT_EQ(m_engine.Tick().outcome, entry + 1 < list.size() ? TickOutcome::SameTag : TickOutcome::Idle);
    }
    EXPECT_EQ(m_engine.Run(), BatchRun::None);
    EXPECT_EQ(m_fake.tagId, (Id{0xAB, 0xCD, 0xEF, 0x01, 0x23}));
    EXPECT_EQ(m_fake.Count("SysBeep"), 3);

    // Started again, the list begins at its first entry with the counter at 0.
    ASSERT_TRUE(m_engine.StartFromFileBatch(list, T55x7()));
    EXPECT_EQ(m_engine.TagCounter(), 0);
    EXPECT_EQ(m_engine.CurrentIdentity(), Bytes({0, 0, 0, 0, 1}));
}

TEST_F(BatchEngine, FromFileBatchShowsAReadBackThatDidNotMatch)
{
    const std::vector<std::string> list{"0000000001"};
    ASSERT_TRUE(m_engine.StartFromFileBatch(list, T55x7()));
    m_fake.LayTag({0x44}, false);
    const TickResult tick = m_engine.Tick();
    EXPECT_EQ(tick.outcome, TickOutcome::Mismatch);
    ASSERT_TRUE(tick.readBuffer.has_value());
    EXPECT_EQ((*tick.readBuffer)[1], 0x44);
    EXPECT_TRUE(tick.lines.empty());
}

TEST_F(BatchEngine, ContinuousReadCountsEachNewTagAndMarksEveryHundredth)
{
    m_engine.StartContinuousRead();
    m_fake.LayTag(kId);
    TickResult tick = m_engine.Tick();
    EXPECT_EQ(tick.outcome, TickOutcome::Counted);
    EXPECT_EQ(tick.lines, Calls{"Tag counter: 1"});
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::SameTag) << "a tag that stays counts once";
    m_fake.tagPresent = false;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::NoTag);
    m_fake.tagPresent = true;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::SameTag) << "lifted and laid again is still the same tag";

    m_fake.tagByte0 = 0x01;
    EXPECT_EQ(m_engine.Tick().lines, Calls{"Tag counter: 2"}) << "byte 0 tells tags apart too";
    // Back to byte 0 as it was for tag 1: the run remembers only the last tag it counted, so an
    // earlier one counts again once another has been in between.
    m_fake.tagByte0 = 0x00;
    EXPECT_EQ(m_engine.Tick().lines, Calls{"Tag counter: 3"}) << "counted again after another tag";
    TakeCalls();

    // Three tags are counted already. Tags 4 to 99 make 96 more, one beep each, and leave the
    // counter one short of the hundredth.
    for (int tag = 4; tag < 100; ++tag) {
        m_fake.LayTag({0x10, static_cast<unsigned char>(tag)});
        ASSERT_EQ(m_engine.Tick().outcome, TickOutcome::Counted);
    }
    EXPECT_EQ(m_fake.Count("SysBeep"), 96);
    TakeCalls();
    m_fake.LayTag({0x20});
    tick = m_engine.Tick();
    EXPECT_EQ(tick.lines, (Calls{"Tag counter: 100", "==============="}));
    // The line shows 100 but the counter in the result is already back at 0, so the tag after it
    // is number 1 again. The hundredth also beeps four times in place of once.
    EXPECT_EQ(tick.tagCounter, 0);
    EXPECT_EQ(TakeCalls(), (Calls{"ReadEM4001", "SysBeep", "SysBeep", "SysBeep", "SysBeep"}));
    m_fake.LayTag({0x21});
    EXPECT_EQ(m_engine.Tick().lines, Calls{"Tag counter: 1"});
}

TEST_F(BatchEngine, ContinuousReadIgnoresAnAllZeroTagAtItsStart)
{
    m_fake.LayTag({});
    m_engine.StartContinuousRead();
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::SameTag);
}

TEST_F(BatchEngine, AStoppedRunTicksIdle)
{
    m_fake.LayTag({});
    m_engine.StartContinuousBatch(Bytes(kId), T55x7(), true);
    // Stopped before its first tick, the run must leave the reader untouched, which the empty call
    // log shows.
    m_engine.Stop();
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Idle);
    EXPECT_TRUE(m_fake.calls.empty());
}

TEST_F(BatchEngine, RefusesAFromFileBatchOfAnEmptyList)
{
    const std::vector<std::string> empty;
    EXPECT_FALSE(m_engine.StartFromFileBatch(empty, T55x7()));
    EXPECT_EQ(m_engine.Run(), BatchRun::None);
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Idle);
    EXPECT_TRUE(m_fake.calls.empty());
}
