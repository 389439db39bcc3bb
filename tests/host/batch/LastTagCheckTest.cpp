// The tag just written, lying badly so that no probe reads it, is asked through the
// chip's own reads before it could be taken for a blank tag and overwritten.
#include "FakeEm4001Reader.h"
#include "tests/host/batch/DrivenEngine.h"
#include "batch/Em4001IdentityKind.h"
#include "batch/FinishedTags.h"
#include "reader/ReaderGate.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;
using Id = std::array<unsigned char, 5>;
using Serial = std::array<unsigned char, 4>;

const Id kFirst{0x01, 0x23, 0x45, 0x67, 0x89};
const Id kSecond{0x01, 0x23, 0x45, 0x67, 0x8A};
const Serial kWrittenSerial{0x5A, 0, 0, 1};
const Serial kOtherSerial{0x5A, 0, 0, 2};
const Calls kFailedProbes(3, "ReadEM4001");
const Calls kT55x7Read{"Direct_Access 3 2", "T55x7_Read"};

struct Chip {
    ChipType type;
    std::string write;  // the call that writes the first ID, without the ID
    Calls read;         // the chip read of the tag just written
    Calls ask;          // the calls that ask an unreadable chip, a blank one first
};
const Chip kChips[] = {
    {ChipType::Em4305, "WriteEM4001", {"EM4305Read 1"}, {"SysSetEncoderRate 10", "EM4305Read 1", "SysSetEncoderRate 5"}},
    {ChipType::HitagS, "HITAG_EM4001", {"HITAG_Request"}, {"HITAG_Request"}},
    {ChipType::T55x7, "ATA5567_WriteEM4001", kT55x7Read, kT55x7Read},
};

Calls Join(Calls calls, const Calls& more)
{
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

class LastTagCheck : public ::testing::Test {
protected:
    FakeEm4001Reader m_fake;
    ReaderEntryTable m_table = FakeEm4001Reader::Table(m_fake, true);
    CReaderGate m_gate{m_table};
    CEm4001IdentityKind m_kind;
    CDrivenEngine m_engine{m_gate, m_kind};

    Calls TakeCalls() { return std::exchange(m_fake.calls, {}); }

    // An increasing batch on that chip whose first tag has been written and counted.
    void CountFirstTag(ChipType chip)
    {
        WriteSettings settings;
        settings.chip = chip;
        m_fake.LayTag({0xAA}, true, kWrittenSerial);
        m_engine.StartContinuousBatch(IdentityBytes(kFirst.begin(), kFirst.end()), settings, true);
        ASSERT_EQ(m_engine.Tick().outcome, TickOutcome::Counted);
    }
};

} // namespace

TEST_F(LastTagCheck, TheChipReadTellsTheTagJustWrittenFromAnotherOnEachChipType)
{
    for (const Chip& chip : kChips) {
        SCOPED_TRACE(chip.write);
        CountFirstTag(chip.type);
        // Its signature is read right after it was verified and counted.
        EXPECT_EQ(TakeCalls(), Join({"ReadEM4001", chip.write + " 0123456789", "ReadEM4001", "SysBeep"}, chip.read));

        // Still there but unreadable: the chip says it is the tag just written, so it keeps its ID.
        m_fake.failingReads = 1;
        EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::SameTag);
        EXPECT_EQ(TakeCalls(), Join({"ReadEM4001"}, chip.ask));
        EXPECT_EQ(m_fake.tagId, kFirst);
        EXPECT_EQ(m_engine.TagCounter(), 1);

        // Another unreadable chip is written with the next ID at once, and the read that told
        // it from the last tag is remembered for it.
        m_fake.LayTag({0xBB}, true, kOtherSerial);
        m_fake.failingReads = 1;
        EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted);
        EXPECT_EQ(m_fake.tagId, kSecond);
        EXPECT_EQ(TakeCalls(), Join(Join({"ReadEM4001"}, chip.ask),
                                    {chip.write + " 012345678A", "ReadEM4001", "SysBeep"}));
        m_fake.failingReads = 1;
        EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::SameTag);
        EXPECT_EQ(m_fake.tagId, kSecond);
        TakeCalls();
    }
}

TEST_F(LastTagCheck, ASilentChipIsLeftForOneTickOnceItsReadsHaveAnswered)
{
    const Calls kSilentTick = Join(Join({"ReadEM4001"}, Join(Join(kT55x7Read, kT55x7Read), kT55x7Read)),
                                   {"ReadEM4001", "ReadEM4001"});
    CountFirstTag(ChipType::T55x7);
    TakeCalls();
    m_fake.failingReads = 1000;
    m_fake.failingChipReads = 1000;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Unanswered);
    EXPECT_EQ(TakeCalls(), kSilentTick);
    // Silent again: it may be a chip whose reads never answer, and is written.
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::ReadBackFailed);
    EXPECT_EQ(TakeCalls(), Join(kSilentTick, {"ATA5567_WriteEM4001 012345678A", "ReadEM4001", "ReadEM4001"}));
    EXPECT_EQ(m_fake.tagId, kSecond);

    // A tick whose probe reads the tag starts the count afresh.
    m_fake.LayTag(kFirst, true, kWrittenSerial);
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Unanswered);
    m_fake.failingReads = 0;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::SameTag);
    m_fake.failingReads = 1000;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Unanswered);
    TakeCalls();
    // The chip answers on the last attempt: it is the tag just written.
    m_fake.failingChipReads = 2;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::SameTag);
    EXPECT_EQ(TakeCalls(), Join({"ReadEM4001"}, Join(Join(kT55x7Read, kT55x7Read), kT55x7Read)));
    EXPECT_EQ(m_fake.tagId, kFirst);
}

// What the ledger holds: the first ID counted in an earlier batch, its chip's serial read then or not.
class FirstIdFinished : public CFinishedTags {
public:
    explicit FirstIdFinished(bool serialOnRecord) : m_serialOnRecord(serialOnRecord) {}
    std::optional<std::string> Carrying(const IdentityBytes& identity, const IdentityBytes&) const override
    {
        return identity == IdentityBytes(kFirst.begin(), kFirst.end()) ? std::optional<std::string>("0123456789")
                                                                        : std::nullopt;
    }
    std::optional<std::string> Chip(const ChipSignature& serial) const override
    {
        return m_serialOnRecord && serial == ChipSignature(kWrittenSerial.begin(), kWrittenSerial.end())
                   ? std::optional<std::string>("0123456789")
                   : std::nullopt;
    }
    bool LastCountedWithoutChip() const override { return !m_serialOnRecord; }

private:
    bool m_serialOnRecord;
};

TEST_F(LastTagCheck, BeforeTheBatchsFirstCountATagFinishedBeforeIsNotTakenForABlankOne)
{
    WriteSettings settings;
    settings.chip = ChipType::T55x7;
    for (const bool serialOnRecord : {true, false}) {
        SCOPED_TRACE(serialOnRecord ? "its serial on record" : "no serial on record");
        // The tag counted last lies there since a Stop or a restart, its identity unreadable.
        const FirstIdFinished finished(serialOnRecord);
        m_engine.SetFinishedTags(&finished);
        m_fake.LayTag(kFirst, true, kWrittenSerial);
        m_engine.StartContinuousBatch(IdentityBytes(kSecond.begin(), kSecond.end()), settings, true);
        m_fake.failingReads = 3;
        if (serialOnRecord) {
            EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::FinishedTag) << "its chip tells it";
        } else {
            EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Unanswered) << "it waits a tick for its identity";
            EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::FinishedTag);
        }
        // Silent altogether, it waits a tick too, afresh after a tick that told it.
        m_fake.failingReads = 3;
        m_fake.failingChipReads = 3;
        EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Unanswered);
        EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::FinishedTag);
        EXPECT_EQ(m_fake.tagId, kFirst);

        // A blank chip answers with a serial of its own: written at once, unless the tag counted
        // last could be any chip; then its first write waits a tick, once.
        m_fake.LayTag({0xBB}, true, kOtherSerial);
        m_fake.failingReads = 3;
        if (!serialOnRecord) {
            EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Unanswered);
            m_fake.failingReads = 3;
        }
        EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted);
        EXPECT_EQ(m_fake.tagId, kSecond);
        m_engine.Stop();
    }
}

TEST_F(LastTagCheck, ChipReadsThatNeverAnsweredInThisBatchLeaveTheCycleAsItWas)
{
    // The reads fail from the start, as on a reader whose library does not serve them.
    m_fake.failingChipReads = 1000;
    CountFirstTag(ChipType::HitagS);
    m_fake.failingReads = 3;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted);
    EXPECT_EQ(m_fake.tagId, kSecond) << "overwritten, as the cycle does without the check";

    // What answered in an earlier batch proves nothing for this one.
    m_fake.failingChipReads = 0;
    CountFirstTag(ChipType::HitagS);
    m_fake.failingChipReads = 1000;
    m_fake.failingReads = 3;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Unanswered);
    m_engine.Stop();
    m_fake.failingChipReads = 1000;
    CountFirstTag(ChipType::HitagS);
    m_fake.failingReads = 3;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted);
}

TEST_F(LastTagCheck, ASignatureMissedAtTheCountIsTakenWhenAProbeSeesTheTag)
{
    m_fake.failingChipReads = 3;
    CountFirstTag(ChipType::HitagS);
    TakeCalls();
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::SameTag);
    EXPECT_EQ(TakeCalls(), (Calls{"ReadEM4001", "HITAG_Request"}));
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::SameTag);
    EXPECT_EQ(TakeCalls(), (Calls{"ReadEM4001"})) << "taken once";
    m_fake.failingReads = 3;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::SameTag);
    EXPECT_EQ(m_fake.tagId, kFirst);
}

// A blank EM4305 answers in bi-phase RF/32 only, a tag written with an EM4001 ID in
// Manchester RF/64 only, the encoder's setting at start.
TEST_F(LastTagCheck, ABlankEm4305IsAskedInItsOwnCodingAndTheEncoderComesBackAsTheOperatorSetIt)
{
    struct Case {
        const char* name;
        int refusedRate; // refused three times
        int failingProbes;
        Calls tick;
        TickOutcome outcome;
        int encoderAfterTick;
    };
    const Calls kWrite{"WriteEM4001 012345678A", "ReadEM4001", "SysBeep"};
    const Case cases[] = {
        {"both settings taken", 0, 1,
         Join({"ReadEM4001", "SysSetEncoderRate 10", "EM4305Read 1", "SysSetEncoderRate 5"}, kWrite),
         TickOutcome::Counted, 5},
        // Not heard in the coding set, the blank chip is silent: left one tick, as without the switch.
        {"the blank chip's coding refused", 10, 3,
         {"ReadEM4001", "SysSetEncoderRate 10", "SysSetEncoderRate 10", "SysSetEncoderRate 10",
          "SysSetEncoderRate 5", "EM4305Read 1", "EM4305Read 1", "EM4305Read 1", "ReadEM4001", "ReadEM4001"},
         TickOutcome::Unanswered, 5},
        {"the operator's coding refused", 5, 1,
         Join({"ReadEM4001", "SysSetEncoderRate 10", "EM4305Read 1", "SysSetEncoderRate 5", "SysSetEncoderRate 5",
               "SysSetEncoderRate 5"},
              kWrite),
         TickOutcome::Counted, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_fake.tagEncoderRate = 5;
        CountFirstTag(ChipType::Em4305);
        TakeCalls();
        m_fake.LayTag({}, true, kOtherSerial);
        m_fake.tagEncoderRate = 10;
        m_fake.failingReads = c.failingProbes;
        m_fake.refusedRate = c.refusedRate;
        m_fake.refusedSettings = 3;
        EXPECT_EQ(m_engine.Tick().outcome, c.outcome);
        EXPECT_EQ(TakeCalls(), c.tick);
        EXPECT_EQ(m_fake.encoderRate, c.encoderAfterTick);
        // The end of the batch sets back what the reader refused before.
        m_engine.Stop();
        EXPECT_EQ(m_fake.encoderRate, 5);
        TakeCalls();
    }

    // Refused through the stop as well, the operator's coding is sent when the next batch starts.
    m_fake.tagEncoderRate = 5;
    CountFirstTag(ChipType::Em4305);
    m_fake.LayTag({}, true, kOtherSerial);
    m_fake.tagEncoderRate = 10;
    m_fake.failingReads = 1;
    m_fake.refusedRate = 5;
    m_fake.refusedSettings = 6;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted);
    m_engine.Stop();
    EXPECT_EQ(m_fake.encoderRate, 10);
    m_fake.tagEncoderRate = 5;
    CountFirstTag(ChipType::Em4305);
    EXPECT_EQ(m_fake.encoderRate, 5);
}

TEST_F(LastTagCheck, TheEncoderIsLeftAloneUntilATagJustWrittenAnsweredWithTheOperatorsSetting)
{
    // The operator set bi-phase for an EM4001 series: the tags written are not heard, so the
    // operator's setting stays unknown and the blank chips are asked as the reader is set.
    m_fake.encoderRate = 10;
    m_fake.tagEncoderRate = 5;
    CountFirstTag(ChipType::Em4305);
    for (int tag = 0; tag < 3; ++tag) {
        m_fake.LayTag({}, true, kOtherSerial);
        m_fake.tagEncoderRate = 10;
        m_fake.failingReads = 3;
        m_engine.Tick();
    }
    EXPECT_EQ(m_fake.Count("SysSetEncoderRate 5") + m_fake.Count("SysSetEncoderRate 10"), 0);
    EXPECT_EQ(m_fake.encoderRate, 10);
}

TEST_F(LastTagCheck, NothingIsAskedBeforeTheFirstCountNorWhenTurnedOff)
{
    // The first tag of a batch cannot be the last one written: no chip read.
    WriteSettings settings;
    settings.chip = ChipType::T55x7;
    m_fake.LayTag({}, true, kWrittenSerial);
    m_fake.failingReads = 3;
    m_engine.StartContinuousBatch(IdentityBytes(kFirst.begin(), kFirst.end()), settings, true);
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted);
    EXPECT_EQ(TakeCalls(),
              Join(kFailedProbes, Join({"ATA5567_WriteEM4001 0123456789", "ReadEM4001", "SysBeep"}, kT55x7Read)));

    // Turned off, the cycle is exactly the one without the check.
    m_engine.SetLastTagCheck(false);
    CountFirstTag(ChipType::T55x7);
    EXPECT_EQ(TakeCalls(), (Calls{"ReadEM4001", "ATA5567_WriteEM4001 0123456789", "ReadEM4001", "SysBeep"}));
    m_fake.failingReads = 3;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted);
    EXPECT_EQ(TakeCalls(), Join(kFailedProbes, {"ATA5567_WriteEM4001 012345678A", "ReadEM4001", "SysBeep"}));
}

TEST_F(LastTagCheck, AListBatchAsksAfterEveryCountedEntryButTheLast)
{
    const std::vector<std::string> list{"0123456789", "012345678A"};
    WriteSettings settings;
    settings.chip = ChipType::HitagS;
    m_fake.LayTag({0xAA}, true, kWrittenSerial);
    ASSERT_TRUE(m_engine.StartFromFileBatch(list, settings));
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::Counted);
    m_fake.failingReads = 1;
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::SameTag);
    EXPECT_EQ(m_fake.tagId, kFirst);
    m_fake.LayTag({0xBB}, true, kOtherSerial);
    TakeCalls();
    EXPECT_EQ(m_engine.Tick().outcome, TickOutcome::ListFinished);
    EXPECT_EQ(TakeCalls(), (Calls{"ReadEM4001", "HITAG_EM4001 012345678A", "ReadEM4001", "SysBeep"}));
}
