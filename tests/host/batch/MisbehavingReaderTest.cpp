// The batch engine against a reader library that misbehaves: answers that overrun their
// documented bytes, identities no tag can carry, statuses outside the documented set,
// calls that take seconds.
#include "batch/AnimalIdentityKind.h"
#include "batch/Em4001IdentityKind.h"
#include "reader/ReaderBufferSlack.h"
#include "tests/host/batch/EngineOnSimulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

const CEm4001IdentityKind kEm4001;
const CAnimalIdentityKind kAnimal;

// Bytes past the 15 an animal read is documented to fill: the whole slack the program leaves.
const std::string kOverrun(2 * kReaderBufferSlack, 'E');

class Em4001OnMisbehavingReader : public CEngineOnSimulator {
protected:
    Em4001OnMisbehavingReader() : CEngineOnSimulator(kEm4001) {}
};

class AnimalOnMisbehavingReader : public CEngineOnSimulator {
protected:
    AnimalOnMisbehavingReader() : CEngineOnSimulator(kAnimal) {}

    // A "Continuous" batch of one record over a blank T5577 until something is counted.
    std::vector<TickOutcome> RunBatch(const IdentityBytes& record, int ticks)
    {
        m_engine.StartContinuousBatch(record, WriteSettings{ChipType::T55x7}, false);
        std::vector<TickOutcome> outcomes;
        for (int tick = 0; tick < ticks; ++tick)
            outcomes.push_back(m_engine.Tick("").outcome);
        return outcomes;
    }
};

} // namespace

TEST_F(Em4001OnMisbehavingReader, AnOverrunningAnswerReachesOnlyTheDocumentedBytes)
{
    // Under the address checks of the host build, a byte written past the engine's own
    // buffers would stop the test.
    Start("tag em4001 id=0102030405\nreply ReadEM4001 every=1 result=FF0102030405" + kOverrun.substr(12) + "\n");
    const SingleReadResult read = m_engine.ReadOnce();
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.buffer, (std::vector<unsigned char>{0xFF, 0x01, 0x02, 0x03, 0x04, 0x05}));
}

TEST_F(Em4001OnMisbehavingReader, OverrunningChipReadsAfterACountedTagReachOnlyTheirDocumentedBytes)
{
    // After every counted tag the batch reads the chip itself, to know the tag again.
    const std::string overrun = kOverrun.substr(2 * 16);
    struct Case {
        ChipType chip;
        std::string scenario;
    };
    const Case cases[] = {
        {ChipType::T55x7, "tag t5577\nreply T55x7_Read every=1 length=09 data=" + std::string(2 * 32, '1') + overrun},
        {ChipType::Em4305, "tag em4305\nreply EM4305Read every=1 result=" + std::string(2 * 8, '2') + overrun},
        {ChipType::HitagS, "tag hitag-s256\nreply HITAG_Request every=1 result=" + std::string(2 * 8, '3') + overrun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Start(c.scenario + "\n");
        m_engine.StartContinuousBatch({1, 2, 3, 4, 5}, WriteSettings{c.chip}, true);
        EXPECT_EQ(m_engine.Tick("").outcome, TickOutcome::Counted);
    }
}

TEST_F(Em4001OnMisbehavingReader, AStatusOutsideTheDocumentedSetIsAFailureEvenWithALowByteOfZero)
{
    Start("tag t5577\nfail ReadEM4001 every=1 status=100\n");
    EXPECT_EQ(m_engine.ReadOnce().status, 0x100);
    EXPECT_EQ(m_engine.WriteOnce({1, 2, 3, 4, 5}, WriteSettings{ChipType::T55x7}), kVerifyFailedStatus);
    m_engine.StartContinuousBatch({1, 2, 3, 4, 5}, WriteSettings{ChipType::T55x7}, true);
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_EQ(m_engine.Tick("").outcome, TickOutcome::ReadBackFailed);
    EXPECT_EQ(m_engine.TagCounter(), 0);
}

TEST_F(AnimalOnMisbehavingReader, AReadBackNoTagCanCarryIsNeverCounted)
{
    // The hexadecimal fields take any 40-bit national code and any 16-bit country code; the
    // reader refuses to write them, and this library then echoes the record as if it had.
    struct Case {
        const char* what;
        IdentityBytes record;
        std::string answer; // the 15 bytes ReadAnimalID reports
    };
    const Case cases[] = {
        {"national code over 38 bits", {0x40, 0, 0, 0, 0, 0x03, 0x84, 1, 1, 0xAB, 0xCD, 0xEF}, "0E40000000000384010100ABCDEF"},
        {"country code over 1023", {0, 0, 0, 0, 7, 0x04, 0x00, 1, 1, 0xAB, 0xCD, 0xEF}, "0E00000000070400010100ABCDEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start("tag t5577\nreply ReadAnimalID every=1 result=" + c.answer + "00" + kOverrun + "\n");
        for (const TickOutcome outcome : RunBatch(c.record, 4))
            EXPECT_EQ(outcome, TickOutcome::Mismatch);
        EXPECT_EQ(m_engine.TagCounter(), 0);
        EXPECT_EQ(m_engine.WriteOnce(c.record, WriteSettings{ChipType::T55x7}), kVerifyFailedStatus);
    }
}

TEST_F(AnimalOnMisbehavingReader, ASingleReadShowsImpossibleValuesAsTheLibraryGaveThem)
{
    // National code FFFFFFFFFF, country FFFF, flags 2 and 7: nothing is made plausible.
    Start("tag animal national=5\nreply ReadAnimalID every=1 result=0EFFFFFFFFFFFFFF02071234ABCDEF" + kOverrun + "\n");
    const SingleReadResult read = m_engine.ReadOnce();
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.buffer, (std::vector<unsigned char>{0x0E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x07, 0x12,
                                                       0x34, 0xAB, 0xCD, 0xEF}));
    EXPECT_FALSE(kAnimal.CarriesValidIdentity(read.buffer.data()));
}

TEST_F(AnimalOnMisbehavingReader, AReadTakingSecondsHoldsOffEveryOtherCall)
{
    Start("tag animal national=5\nlatency ReadAnimalID = 1500\n");
    const auto start = std::chrono::steady_clock::now();
    auto slowRead = std::async(std::launch::async, [&] { return m_engine.ReadOnce().status; });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(m_gate.SysBeep(0), 0) << "the beep waits for the read instead of overlapping it";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(slowRead.get(), 0);
    EXPECT_EQ(sim::FaultCount(), 0);
}
