// The production record's entries of counted tags of both identity kinds, as their journal
// lines show them.
#include "batch/AnimalIdentityKind.h"
#include "batch/Em4001IdentityKind.h"
#include "batch/ProductionRecord.h"
#include "ledger/Journal.h"
#include "res/Version.h"

#include <gtest/gtest.h>

namespace {

const RecordTime kTime{2026, 3, 7, 4, 5, 9, 42};
// The columns after the earlier versions' of a counted tag's row at kTime, in no run.
const std::string kCountedSuffix = "0," KORVEL_VERSION_TEXT ",,,2026-03-07T04:05:09.042+00:00,counted,\r\n";

} // namespace

TEST(ProductionRecord, ContinuousBatchRowOfAnEm4001IdHasNoCodesAndNoListEntry)
{
    const CEm4001IdentityKind kind;
    TickResult tick;
    tick.outcome = TickOutcome::Counted;
    tick.written = {0x01, 0x23, 0x45, 0x67, 0x89};
    tick.tagCounter = 12;
    LedgerEntry entry = CountedTagEntry(kind, tick);
    entry.time = kTime;
    entry.station = "STATION-7";
    entry.port = "COM3";
    entry.chip = ChipTypeName(ChipType::T55x7);
    EXPECT_EQ(JournalLine(entry, KORVEL_VERSION_TEXT), "2026-03-07T04:05:09.042Z,STATION-7,COM3,Write EM4001 Format,T55X7,0123456789,,,12,,," +
                                   kCountedSuffix);
}

TEST(ProductionRecord, ListBatchRowOfAnAnimalIdCarriesItsCodesInDecimalAndTheEntryNumber)
{
    const CAnimalIdentityKind kind;
    TickResult tick;
    tick.outcome = TickOutcome::ListFinished;
    // National code 0123456789 (4886718345), country 0384 (900), both flags, user data ABCDEF.
    tick.written = kind.IdentityFromListEntry("01234567890384ABCDEF");
    tick.tagCounter = 3;
    LedgerEntry entry = CountedTagEntry(kind, tick, 5); // two entries before it were skipped
    entry.time = kTime;
    entry.station = "牧场-1";
    entry.port = "COM0";
    entry.chip = ChipTypeName(ChipType::HitagS);
    entry.listFile = "耳标 \"春\",2026.txt";
    EXPECT_EQ(JournalLine(entry, KORVEL_VERSION_TEXT), "2026-03-07T04:05:09.042Z,牧场-1,COM0,Write AnimalID Format,HITAG_S,"
                               "01234567890384ABCDEF,900,4886718345,3,5,\"耳标 \"\"春\"\",2026.txt\"," +
                                   kCountedSuffix);
}

TEST(ProductionRecord, AnimalCodesAtTheirLargestValues)
{
    const CAnimalIdentityKind kind;
    const RecordedIdentity recorded = kind.Recorded(kind.IdentityFromListEntry("3FFFFFFFFF03FFFFFFFF"));
    EXPECT_EQ(recorded, (RecordedIdentity{"3FFFFFFFFF03FFFFFFFF", "1023", "274877906943"}));
}
