// The animal ID record kind: its buffer layout, comparison, list entries and
// increase, and batches of it written by the engine into simulated tags.
#include "batch/AnimalIdentityKind.h"
#include "batch/BatchEngine.h"
#include "batch/IdArithmetic.h"
#include "common/Conversions.h"
#include "reader/ReaderGate.h"
#include "simulator/SimulatorControl.h"
#include "tests/host/batch/EngineOnSimulator.h"

#include <gtest/gtest.h>

#include <span>

namespace {

using Buffer = std::vector<unsigned char>;

// Checks the animal record kind first alone, on hand-built buffers and list entries, then through
// the batch engine writing to simulated tags. A record is twelve bytes: five of national code, two
// of country code, two flags and three of user data, most significant byte first. The helpers
// convert between records, reader answers, numbers and hex text. In the engine tests a scenario is
// started first, then a batch, which is ticked until it ends or a bound is reached; afterwards the
// simulator's own decoding of the tags is compared with the records.
const IdentityBytes kRecord{0x01, 0x23, 0x45, 0x67, 0x89, 0x03, 0x84, 0x01, 0x01, 0xAB, 0xCD, 0xEF};

// A ReadAnimalID answer: header, codes and flags, two checksum bytes, user data.
Buffer ReadOf(const IdentityBytes& record, unsigned char dataBlock = 1, unsigned char second = 1)
{
    Buffer buffer{0x0E};
    buffer.insert(buffer.end(), record.begin(), record.begin() + 7);
    // The record's own flags at 7 and 8 are left out and the two arguments take their place, so a
    // test can spoil a flag alone. The result has 15 bytes: header at 0, codes at 1 to 7, flags at
    // 8 and 9, checksum filler at 10 and 11, user data at 12 to 14.
    buffer.insert(buffer.end(), {dataBlock, second, 0x5A, 0xA5});
    buffer.insert(buffer.end(), record.begin() + 9, record.end());
    return buffer;
}

std::string Hex(std::span<const unsigned char> bytes)
{
    const std::wstring wide = BytesToHex(bytes);
    // Narrowing character by character is sound because hex digits are ASCII.
    return std::string(wide.begin(), wide.end());
}

std::uint64_t NationalOf(const IdentityBytes& record)
{
    return FortyBitNumber(std::span<const unsigned char, 5>(record.data(), 5));
}

IdentityBytes RecordOf(std::uint64_t national, std::uint16_t country, std::uint32_t user)
{
    // No range is checked here, so tests can build codes above 38 bits on purpose. The numbers are
    // split high byte first: country 900 is 0x0384 and becomes 03 84.
    const Em4001Id code = Em4001IdFromNumber(national);
    return CAnimalIdentityKind::Record({code.begin(), code.end()},
                                       {static_cast<unsigned char>(country >> 8), static_cast<unsigned char>(country)},
                                       {static_cast<unsigned char>(user >> 16), static_cast<unsigned char>(user >> 8),
                                        static_cast<unsigned char>(user)});
}

const CAnimalIdentityKind kKind;

} // namespace

TEST(AnimalIdentityKind, VerifiesOnlyWhenTheCodesMatchAndBothFlagsReadOne)
{
    struct Case {
        const char* name;
        Buffer buffer;
        bool verifies;
    };
    Buffer otherUser = ReadOf(kRecord);
    // Flips the lowest bit of the last user data byte, EF to EE, the smallest difference a
    // comparison could miss.
    otherUser[14] ^= 1;
    const Case cases[] = {
        {"written record", ReadOf(kRecord), true},
        {"no data block flag", ReadOf(kRecord, 0, 1), false},
        {"second flag 0", ReadOf(kRecord, 1, 0), false},
        {"second flag 2", ReadOf(kRecord, 1, 2), false},
        {"other user data", otherUser, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // IdentityInBuffer gets a bare pointer and cannot know the length, so a short buffer must
        // stop the test here.
        ASSERT_EQ(c.buffer.size(), kKind.ReadBufferSize());
        // Verifying means that the identity read equals the one written. The flags are part of the
        // identity and are kept as read, so a second flag of 2 is not taken for 1.
        EXPECT_EQ(kKind.IdentityInBuffer(c.buffer.data()) == kRecord, c.verifies);
    }
}

TEST(AnimalIdentityKind, ContinuousReadComparesUserDataOnlyWhenPresent)
{
    EXPECT_EQ(kKind.ComparedReadBytes(ReadOf(kRecord, 1).data()), 15u);
    EXPECT_EQ(kKind.ComparedReadBytes(ReadOf(kRecord, 0).data()), 12u);
    // Any nonzero data block flag counts as present, not just 1. Without it the comparison stops
    // at 12, before the user data.
    EXPECT_EQ(kKind.ComparedReadBytes(ReadOf(kRecord, 7).data()), 15u);
}

TEST(AnimalIdentityKind, ListEntryBecomesCodesFlagsAndUserData)
{
    EXPECT_EQ(kKind.ListLineLength(), 20u);
    // Twenty digits are ten bytes; the two flags, which the list does not contain, go in after the
    // fourteenth digit.
    EXPECT_EQ(kKind.IdentityFromListEntry("01234567890384ABCDEF"), kRecord);
    EXPECT_EQ(RecordOf(0x0123456789, 900, 0xABCDEF), kRecord);
}

TEST(AnimalIdentityKind, IncreaseRaisesTheNationalCodeAloneAndWrapsAbove38Bits)
{
    struct Case {
        std::uint64_t from;
        std::uint64_t to;
    };
    // The cases cover a plain step, a carry into the top byte, the step onto the maximum, the wrap
    // from the maximum, and a start already above it.
    for (const Case c : {Case{0, 1}, Case{0x00FFFFFFFF, 0x0100000000}, Case{0x3FFFFFFFFE, 0x3FFFFFFFFF},
                         Case{0x3FFFFFFFFF, 0}, Case{0xFFFFFFFFFF, 0}}) {
        SCOPED_TRACE(c.from);
        // Country and user data are at their largest, so a carry or a stray write reaching them
        // would change them visibly.
        IdentityBytes record = RecordOf(c.from, 1023, 0xFFFFFF);
        kKind.Increase(record);
        EXPECT_EQ(record, RecordOf(c.to, 1023, 0xFFFFFF));
    }
}

TEST(AnimalIdentityKind, AReadCarriesAValidIdentityOnlyWithinTheCodesRangesAndWithFlagsOfZeroOrOne)
{
    const IdentityBytes largest{0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0xFF, 0x01, 0x01, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* what;
        Buffer read;
        bool valid;
    };
    // Each bad read breaks one rule by the least amount or by a flag other than 0 or 1: a top byte
    // of 40 is 2^38, and 04 00 is 1024. Flags of 0 are valid here although such a read would not
    // verify as a written record.
    const Case cases[] = {
        {"largest codes", ReadOf(largest), true},
        {"flags 0", ReadOf(kRecord, 0, 0), true},
        {"national code of 39 bits", ReadOf({0x40, 0, 0, 0, 0, 0x03, 0x84, 1, 1, 0, 0, 0}), false},
        {"country code 1024", ReadOf({0, 0, 0, 0, 1, 0x04, 0x00, 1, 1, 0, 0, 0}), false},
        {"data block flag 2", ReadOf(kRecord, 2, 1), false},
        {"second flag FF", ReadOf(kRecord, 1, 0xFF), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kKind.CarriesValidIdentity(c.read.data()), c.valid) << c.what;
}

TEST(AnimalIdentityKind, CodesNoTagCanCarryAreRefusedAndTestOrZeroCountriesWarned)
{
    struct Case {
        const char* entry; // national code, country code and user data, as a list line
        std::size_t refusals;
        std::size_t warnings;
    };
    // Refusals are counted per code, so an entry with both codes too large gives 2. Country codes
    // 0 and 999 give a warning only, and a country refused for its range is not warned about as
    // well.
    const Case cases[] = {
        {"3FFFFFFFFF03FF000000", 0, 0}, // both codes at their largest
        {"400000000003FF000000", 1, 0}, // national code 2^38
        {"FFFFFFFFFF0384000000", 1, 0},
        {"00000000010400000000", 1, 0}, // country code 1024
        {"FFFFFFFFFFFFFF000000", 2, 0},
        {"000000000103E7000000", 0, 1}, // country code 999
        {"00000000010000000000", 0, 1}, // country code 0
    };
    const CAnimalIdentityKind kind;
    for (const Case& c : cases) {
        const IdentityDoubts doubts = kind.Doubts(kind.IdentityFromListEntry(c.entry));
        EXPECT_EQ(doubts.refusals.size(), c.refusals) << c.entry;
        EXPECT_EQ(doubts.warnings.size(), c.warnings) << c.entry;
    }
    const IdentityDoubts national = kind.Doubts(kind.IdentityFromListEntry("4000000000038400ABCD"));
    // Stops here if the list is empty, since the next check takes its first element.
    ASSERT_EQ(national.refusals.size(), 1u);
    EXPECT_EQ(national.refusals[0], "国内代码 274877906944 大于 274877906943，标签无法携带/National code 274877906944 "
                                    "is above 274877906943: no tag can carry it.");
}

TEST(AnimalIdentityKind, PageValues)
{
    EXPECT_EQ(kKind.Em4305Configuration(), (std::array<unsigned char, 4>{0x8F, 0x0C, 0x12, 0x00}));
    for (const BatchRun run : {BatchRun::None, BatchRun::ContinuousBatch, BatchRun::FromFileBatch})
        EXPECT_EQ(kKind.ReadBackAttempts(run), 1);
    // With an empty entry text the line ends at the number, without a trailing space.
    EXPECT_EQ(kKind.CounterLine(BatchRun::ContinuousRead, 7, {}), "Tag Counter: 7");
    EXPECT_EQ(kKind.CounterLine(BatchRun::ContinuousBatch, 12, "01234567890384ABCDEF"), "Tag Counter: 12 01234567890384ABCDEF");
    EXPECT_EQ(kKind.CounterLine(BatchRun::FromFileBatch, 3, "01234567890384ABCDEF"), "Tag Counter: 3 01234567890384ABCDEF");
}

namespace {

// The engine writing animal records into the simulated reader's tags.
class AnimalBatchOnSimulator : public CEngineOnSimulator {
protected:
    AnimalBatchOnSimulator() : CEngineOnSimulator(kKind) {}

    // Ticks until the run ends or maxTicks pass; returns what was counted.
    std::vector<TickResult> Run(int maxTicks, const std::string& suffix = {})
    {
        std::vector<TickResult> counted;
        // The tick limit keeps a batch that never ends from hanging the test. The engine's run
        // state is asked before each tick, so no tick follows the end of the run.
        for (int tick = 0; tick < maxTicks && m_engine.Run() != BatchRun::None; ++tick) {
            TickResult result = m_engine.Tick(suffix);
            // Ticks that counted nothing are dropped. ListFinished is kept too, or a record
            // reported together with the end of the list would be missing.
            if (result.outcome == TickOutcome::Counted || result.outcome == TickOutcome::ListFinished)
                counted.push_back(std::move(result));
        }
        return counted;
    }

    // Every laid tag decodes as the FDX-B identification of its record, in order.
    static void ExpectTagsCarry(const std::vector<IdentityBytes>& records)
    {
        const auto laid = sim::LaidTags();
        // More tags than records are allowed, but fewer would make the loop index past the end. A
        // failed ASSERT leaves only this helper, not the calling test.
        ASSERT_GE(laid.size(), records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            const IdentityBytes& record = records[i];
            ASSERT_TRUE(laid[i].decodedAnimal.has_value());
            // This is the simulator's decoding of the tag memory, so the check does not rest on
            // the reading code under test.
            const sim::AnimalId& id = *laid[i].decodedAnimal;
            EXPECT_EQ(id.national, NationalOf(record));
            EXPECT_EQ(id.country, record[5] << 8 | record[6]);
            EXPECT_TRUE(id.dataBlock);
            EXPECT_TRUE(id.animal);
            // The three bytes are joined high byte first: AB CD EF gives 0xABCDEF.
            EXPECT_EQ(id.userData, static_cast<std::uint32_t>(record[9] << 16 | record[10] << 8 | record[11]));
        }
    }
};

WriteSettings Chip(ChipType chip)
{
    // Everything except the chip keeps its default.
    WriteSettings settings;
    settings.chip = chip;
    return settings;
}

} // namespace

TEST_F(AnimalBatchOnSimulator, ContinuousIncreaseGivesBlankT5577TagsConsecutiveNationalCodes)
{
    constexpr int kTags = 300;
    Start("feeder t5577 every=6 count=" + std::to_string(kTags) + "\n");
    // This is 128 below 2^38: tag index 127 gets the maximum, index 128 gets 0, and the last,
    // index 299, gets 171.
    const std::uint64_t first = 0x3FFFFFFF80; // runs through the wrap to 0
    m_engine.StartContinuousBatch(RecordOf(first, 999, 0x123456), Chip(ChipType::T55x7), true);

    const std::vector<TickResult> counted = Run(3000, "suffix");

    // An exact count shows that no tag was skipped or counted twice, and makes the indexing below
    // valid.
    ASSERT_EQ(counted.size(), static_cast<std::size_t>(kTags));
    std::vector<IdentityBytes> records;
    for (std::size_t i = 0; i < counted.size(); ++i) {
        // The remainder by 2^38 predicts the wrap independently of Increase.
        const std::uint64_t national = (first + i) % (CAnimalIdentityKind::kNationalCodeMax + 1);
        EXPECT_EQ(counted[i].written, RecordOf(national, 999, 0x123456)) << i;
        EXPECT_EQ(counted[i].lines, std::vector<std::string>{"Tag Counter: " + std::to_string(i + 1) + " suffix"});
        records.push_back(counted[i].written);
    }
    ExpectTagsCarry(records);
    // One beep for each counted tag, with none added for other ticks.
    EXPECT_EQ(sim::BeepCount(), kTags);
}

TEST_F(AnimalBatchOnSimulator, FromFileBatchWritesEveryRecordOnceOnEveryChipType)
{
    // The digits are upper case because they are compared below with BytesToHex output. The second
    // entry has both codes at their maximum; the third has both at 0, which must not keep it from
    // being written.
    const std::vector<std::string> list = {"01234567890384ABCDEF", "3FFFFFFFFF03FF000000", "0000000000000000FFFF"};
    // "Change PW" always comes with "Password": a blank EM4305 takes the login 00000000.
    WriteSettings em4305 = Chip(ChipType::Em4305);
    em4305.login = true;
    em4305.changePassword = true;
    em4305.newPassword = {0xA1, 0xB2, 0xC3, 0xD4};
    struct Case {
        const char* feeder;
        WriteSettings settings;
    };
    // The first case injects failing reads, which must neither lose a record nor write one to two
    // tags. The EM4305 case has to stay last, because the memory checks after the loop look at the
    // tags it leaves.
    const Case cases[] = {
        {"feeder t5577 every=7 count=3\nfail ReadAnimalID every=4\n", Chip(ChipType::T55x7)},
        {"feeder hitag-s256 every=7 count=3\n", Chip(ChipType::HitagS)},
        {"feeder em4305 every=7 count=3\n", em4305},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feeder);
        Start(c.feeder);
        ASSERT_TRUE(m_engine.StartFromFileBatch(list, c.settings));

        const std::vector<TickResult> counted = Run(200);

        // The batch must end by itself when the list is used up, not by reaching the 200 ticks.
        EXPECT_EQ(m_engine.Run(), BatchRun::None);
        ASSERT_EQ(counted.size(), list.size());
        std::vector<IdentityBytes> records;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(counted[i].lines, std::vector<std::string>{"Tag Counter: " + std::to_string(i + 1) + " " + list[i]});
            // The written record is the list line with the flags 0101 inserted after the
            // fourteenth digit: 01234567890384, 0101, ABCDEF.
            EXPECT_EQ(Hex(counted[i].written), list[i].substr(0, 14) + "0101" + list[i].substr(14));
            records.push_back(counted[i].written);
        }
        ExpectTagsCarry(records);
    }
    // The EM4305 tags carry the animal configuration word and the new password.
    for (const sim::LaidTag& tag : sim::LaidTags()) {
        // Word 4 holds the configuration, the same bytes as Em4305Configuration gives, and word 2
        // the password set in the write settings.
        EXPECT_EQ(tag.memory.at(4), (std::array<std::uint8_t, 4>{0x8F, 0x0C, 0x12, 0x00}));
        EXPECT_EQ(tag.memory.at(2), (std::array<std::uint8_t, 4>{0xA1, 0xB2, 0xC3, 0xD4}));
    }
}

TEST_F(AnimalBatchOnSimulator, SingleWriteVerifiesTheRecordItReadsBack)
{
    Start("tag t5577\n");
    EXPECT_EQ(m_engine.WriteOnce(kRecord, Chip(ChipType::T55x7)), 0);
    ExpectTagsCarry({kRecord});

    Start("tag em4001 id=0123456789\n");
    // This tag does not come to carry the record, so the single write must report a failed
    // verification instead of 0.
    EXPECT_EQ(m_engine.WriteOnce(kRecord, Chip(ChipType::T55x7)), kVerifyFailedStatus);
}
