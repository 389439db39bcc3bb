// The production record's lines: fields and their quoting, the header, the day's file
// name, and the rows of counted tags of both identity kinds.
#include "batch/AnimalIdentityKind.h"
#include "batch/Em4001IdentityKind.h"
#include "batch/ProductionRecord.h"
#include "res/Version.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const RecordTime kTime{2026, 3, 7, 4, 5, 9, 42};
// The columns after the earlier versions' of a counted tag's row at kTime, in no run.
const std::string kCountedSuffix = "0," KORVEL_VERSION_TEXT ",,,2026-03-07T04:05:09.042+00:00,counted,\r\n";

} // namespace

TEST(ProductionRecord, QuotesOnlyFieldsThatNeedItAndDoublesTheirQuotes)
{
    struct Case {
        const char* text;
        const char* field;
    };
    const Case cases[] = {
        {"", ""},
        {"plain name.txt", "plain name.txt"},
        {"ids,1.txt", "\"ids,1.txt\""},
        {"say \"hi\".txt", "\"say \"\"hi\"\".txt\""},
        {"\"", "\"\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"line\nfeed", "\"line\nfeed\""},
        // UTF-8 passes through untouched, whatever its bytes.
        {"标签清单.txt", "标签清单.txt"},
        {"标签,清单.txt", "\"标签,清单.txt\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

TEST(ProductionRecord, HeaderNamesTheElevenColumnsOfEarlierVersionsFirstAndEveryRowHasAllColumns)
{
    EXPECT_TRUE(JournalHeaderLine().starts_with("Time (UTC),Computer,Port,Page,Chip,Identity (hex),Country code,"
                                                "National code,Counter,List entry,List file,"));
    RecordRow row;
    row.listFile = "a,b";
    const std::string line = RecordLine(row);
    // A separator inside the quoted list file name, the header's outside it.
    const std::string header = JournalHeaderLine();
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), std::count(header.begin(), header.end(), ',') + 1);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
}

TEST(ProductionRecord, FileNameAndTimeFollowTheUtcDay)
{
    EXPECT_EQ(JournalFileName(kTime, "STATION-7", "COM3"), "production-2026-03-07-STATION-7-COM3.csv");
    EXPECT_EQ(JournalFileName({2026, 12, 31, 23, 59, 59, 999}, "A", "COM12"), "production-2026-12-31-A-COM12.csv");
    RecordRow row;
    row.time = kTime;
    EXPECT_EQ(RecordLine(row).substr(0, 25), "2026-03-07T04:05:09.042Z,");
}

TEST(ProductionRecord, ContinuousBatchRowOfAnEm4001IdHasNoCodesAndNoListEntry)
{
    const CEm4001IdentityKind kind;
    TickResult tick;
    tick.outcome = TickOutcome::Counted;
    tick.written = {0x01, 0x23, 0x45, 0x67, 0x89};
    tick.tagCounter = 12;
    RecordRow row = CountedTagRow(kind, BatchRun::ContinuousBatch, tick);
    row.time = kTime;
    row.computer = "STATION-7";
    row.port = "COM3";
    row.chip = ChipType::T55x7;
    EXPECT_EQ(RecordLine(row), "2026-03-07T04:05:09.042Z,STATION-7,COM3,Write EM4001 Format,T55X7,0123456789,,,12,,," +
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
    tick.listEntry = 5; // two entries before it were skipped
    RecordRow row = CountedTagRow(kind, BatchRun::FromFileBatch, tick);
    row.time = kTime;
    row.computer = "牧场-1";
    row.port = "COM0";
    row.chip = ChipType::HitagS;
    row.listFile = "耳标 \"春\",2026.txt";
    EXPECT_EQ(RecordLine(row), "2026-03-07T04:05:09.042Z,牧场-1,COM0,Write AnimalID Format,HITAG_S,"
                               "01234567890384ABCDEF,900,4886718345,3,5,\"耳标 \"\"春\"\",2026.txt\"," +
                                   kCountedSuffix);
}

TEST(ProductionRecord, AnimalCodesAtTheirLargestValues)
{
    const CAnimalIdentityKind kind;
    const RecordedIdentity recorded = kind.Recorded(kind.IdentityFromListEntry("3FFFFFFFFF03FFFFFFFF"));
    EXPECT_EQ(recorded, (RecordedIdentity{"3FFFFFFFFF03FFFFFFFF", "1023", "274877906943"}));
}
