// The journal's lines: fields and their quoting, the header, the day's file name, every entry
// read back as it was written, the local time beside UTC, the files of earlier versions, rows
// this version cannot read, and lines still being written.
#include "ledger/Journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The single-digit month, day, hour, minute and second and the two-digit millisecond show the zero
// padding: the row must begin 2026-03-07T04:05:09.042Z, not 2026-3-7T4:5:9.42Z.
const RecordTime kRecordTime{2026, 3, 7, 4, 5, 9, 42};
// Complete with its line end, so it can stand at the top of a journal text as it is. Where it is
// compared as a prefix, the last two characters have to come off first, because the present header
// goes on with a comma there.
const std::string kOldHeader =
    "Time (UTC),Computer,Port,Page,Chip,Identity (hex),Country code,National code,Counter,List entry,List file\r\n";

// Fills nearly all the fields with distinct values, so that two columns swapped in writing or
// reading show up in ExpectSame. The time lies two seconds before the new year in UTC; with the
// offset of 480 minutes the local time falls in 2027.
LedgerEntry AnimalEntry()
{
    LedgerEntry entry;
    entry.state = EntryState::WrittenNotVerified;
    // Kind and page have to be the same text here, because ExpectSame compares the page read with
    // the kind written.
    entry.kind = entry.page = "Write AnimalID Format";
    entry.identity = "0123456789038400ABCD";
    entry.countryCode = "900";
    entry.nationalCode = "4886718345";
    entry.time = {2026, 12, 31, 23, 59, 58, 7};
    entry.utcOffsetMinutes = 480;
    entry.station = "站点-7";
    entry.port = "COM12";
    entry.chip = "HITAG_S";
    entry.chipSerial = "1A2B3C4D";
    entry.run = 42;
    entry.counter = 1000;
    entry.listEntry = 3;
    entry.listLine = 5;
    // Holds quotes, a comma, a line break and non-ASCII text at once. The field is therefore
    // quoted and the row runs over two physical lines, so a reader that split the text at line
    // ends would break it.
    entry.listFile = "say \"hi\",\r\n清单.txt";
    entry.note = "";
    return entry;
}

// Passes the text in one call and collects the entries the reader hands to its callback. The count
// put in taken is how far the reader got; what lies beyond it has to be offered again.
std::vector<LedgerEntry> ReadAll(CJournalReader& reader, std::string_view text, std::size_t* taken = nullptr)
{
    std::vector<LedgerEntry> entries;
    const std::size_t read = reader.Read(text, [&](const LedgerEntry& entry) { entries.push_back(entry); });
    if (taken)
        *taken = read;
    return entries;
}

void ExpectSame(const LedgerEntry& read, const LedgerEntry& written)
{
    EXPECT_EQ(read.state, written.state);
    EXPECT_EQ(read.kind, written.kind);
    // The page is held against the written kind, not the written page, so an entry checked here
    // needs both set alike or both left empty.
    EXPECT_EQ(read.page, written.kind);
    EXPECT_EQ(read.identity, written.identity);
    EXPECT_EQ(read.countryCode, written.countryCode);
    EXPECT_EQ(read.nationalCode, written.nationalCode);
    EXPECT_EQ(read.time, written.time);
    EXPECT_EQ(read.utcOffsetMinutes, written.utcOffsetMinutes);
    EXPECT_EQ(read.station, written.station);
    EXPECT_EQ(read.port, written.port);
    EXPECT_EQ(read.chip, written.chip);
    EXPECT_EQ(read.chipSerial, written.chipSerial);
    EXPECT_EQ(read.run, written.run);
    EXPECT_EQ(read.counter, written.counter);
    EXPECT_EQ(read.listEntry, written.listEntry);
    EXPECT_EQ(read.listLine, written.listLine);
    EXPECT_EQ(read.listFile, written.listFile);
    EXPECT_EQ(read.note, written.note);
}

} // namespace

TEST(Journal, HeaderKeepsTheEarlierColumnsFirstAndNamesTheNewOnesAfterThem)
{
    const std::string header = JournalHeaderLine();
    // Taking two characters off drops the line end, leaving the names from "Time (UTC)" to "List
    // file".
    EXPECT_EQ(header.substr(0, kOldHeader.size() - 2), kOldHeader.substr(0, kOldHeader.size() - 2));
    // The new names begin exactly where the old header had its line end: 11 earlier columns and 7
    // new ones make 18.
    EXPECT_EQ(header.substr(kOldHeader.size() - 2),
              ",Run,Program version,Chip serial,List line,Local time,Row,Note\r\n");
}

TEST(Journal, EveryKindOfEntryIsReadBackAsItWasWritten)
{
    std::vector<LedgerEntry> written;
    // One entry for each of five states, then five stops, a start and an override: 12 rows in the
    // text.
    for (const EntryState state :
         {EntryState::Reserved, EntryState::Counted, EntryState::WrittenNotVerified, EntryState::Released,
          EntryState::VerifiedNotLocked}) {
        written.push_back(AnimalEntry());
        written.back().state = state;
    }
    for (const StopReason reason : {StopReason::Stop, StopReason::Finish, StopReason::WindowClosed, StopReason::PageLeft,
                                    StopReason::RecordFailure}) {
        // A stop carries no kind and no identity. The empty identity must be accepted in such a
        // row, although a reserved row without one counts as malformed.
        LedgerEntry stop;
        stop.state = EntryState::RunStop;
        stop.time = {2026, 1, 2, 3, 4, 5, 6};
        stop.note = StopNote(reason);
        written.push_back(stop);
    }
    // Copied from the last stop to keep its time; the note has to be cleared, or the start would
    // carry a stop's reason.
    LedgerEntry start = written.back();
    start.state = EntryState::RunStart;
    start.note.clear();
    written.push_back(start);
    LedgerEntry override = AnimalEntry();
    override.state = EntryState::Override;
    override.note = "已发放/already issued: written again";
    written.push_back(override);

    std::string text = JournalHeaderLine();
    for (const LedgerEntry& entry : written)
        text += JournalLine(entry, "1.0.1");
    CJournalReader reader;
    const std::vector<LedgerEntry> read = ReadAll(reader, text);
    // An assertion that ends the test, because the loop below indexes both vectors by the same
    // number.
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        ExpectSame(read[i], written[i]);
    EXPECT_EQ(reader.Malformed(), 0);
}

TEST(Journal, LocalTimeStandsBesideUtcWithItsOffset)
{
    struct Case {
        int offsetMinutes;
        const char* local;
    };
    // The offset is added to 23:59:58.007 UTC. 480 minutes give 07:59:58 on 1 January 2027, so
    // day, month and year all roll over; -300 give 18:59:58 on the same day; 345 give 05:44:58 and
    // an offset whose minutes are not zero.
    const Case cases[] = {
        {0, "2026-12-31T23:59:58.007+00:00"},
        {480, "2027-01-01T07:59:58.007+08:00"},
        {-300, "2026-12-31T18:59:58.007-05:00"},
        {345, "2027-01-01T05:44:58.007+05:45"},
    };
    for (const Case& c : cases) {
        LedgerEntry entry = AnimalEntry();
        entry.listFile.clear();
        entry.utcOffsetMinutes = c.offsetMinutes;
        const std::string line = JournalLine(entry, "1.0.1");
        // 25 characters are the 24 of the UTC time and the comma after it. They stay the same
        // whatever the offset.
        EXPECT_EQ(line.substr(0, 25), "2026-12-31T23:59:58.007Z,");
        // The comma in front and the state's words behind tie the local time to its column,
        // directly before the row's state.
        EXPECT_NE(line.find(std::string(",") + c.local + ",written not verified,"), std::string::npos) << line;
    }
    LedgerEntry march;
    march.state = EntryState::RunStart;
    // Goes back over midnight in a leap year: 00:10 on 29 February 2024 less 60 minutes is 23:10
    // on 28 February.
    march.time = {2024, 2, 29, 0, 10, 0, 0};
    march.utcOffsetMinutes = -60;
    EXPECT_NE(JournalLine(march, "").find("2024-02-28T23:10:00.000-01:00"), std::string::npos);
}

TEST(Journal, RowsOfAnEarlierVersionAreCountedTags)
{
    CJournalReader reader;
    const std::vector<LedgerEntry> read = ReadAll(
        reader, kOldHeader + "2026-03-07T04:05:09.042Z,STATION-7,COM3,Write EM4001 Format,T55X7,0123456789,,,12,,\r\n"
                             "2026-03-07T04:05:10.000Z,STATION-7,COM3,Write AnimalID Format,EM4305,"
                             "0123456789038400ABCD,900,4886718345,3,3,\"a,b.txt\"\r\n");
    ASSERT_EQ(read.size(), 2u);
    // The earlier columns have no state, and a row without one stands for a counted tag.
    EXPECT_EQ(read[0].state, EntryState::Counted);
    EXPECT_EQ(read[0].kind, "Write EM4001 Format");
    EXPECT_EQ(read[0].identity, "0123456789");
    EXPECT_EQ(read[0].station, "STATION-7");
    EXPECT_EQ(read[0].counter, 12);
    // The run has no column under the old header and reads as 0.
    EXPECT_EQ(read[0].run, 0);
    EXPECT_EQ(read[1].listEntry, 3);
    EXPECT_EQ(read[1].listFile, "a,b.txt");
    EXPECT_FALSE(read[1].listLine);
}

TEST(Journal, RowsThatCannotBeReadAreCountedAndPassedOver)
{
    const LedgerEntry good = AnimalEntry();
    const std::string goodLine = JournalLine(good, "1.0.1");
    // One fault in each row, in this order: a time that does not parse, an unknown state, a
    // reservation without an identity, a counter that is no number, a local time without its
    // offset, and a row that ends after three fields.
    const std::string badLines[] = {
        "not a time,A,COM3,Write EM4001 Format,EM4305,0123456789,,,1,,,1,1.0.1,,,,counted,\r\n",
        "2026-03-07T04:05:09.042Z,A,COM3,Write EM4001 Format,EM4305,0123456789,,,1,,,1,1.0.1,,,,sold,\r\n",
        "2026-03-07T04:05:09.042Z,A,COM3,Write EM4001 Format,EM4305,,,,1,,,1,1.0.1,,,,reserved,\r\n",
        "2026-03-07T04:05:09.042Z,A,COM3,Write EM4001 Format,EM4305,0123456789,,,twelve,,,1,1.0.1,,,,counted,\r\n",
        "2026-03-07T04:05:09.042Z,A,COM3,Write EM4001 Format,EM4305,0123456789,,,1,,,1,1.0.1,,"
        "2026-03-07T05:05:09.042,counted,\r\n",
        "2026-03-07T04:05:09.042Z,A,COM3\r\n",
    };
    std::string text = JournalHeaderLine() + goodLine;
    // The bad rows bring their own line end, so the one added here leaves a blank line. It must
    // not count as malformed: the total below is exactly the 6 bad rows. The good row after each
    // shows that the reader finds its place again, which makes 1 + 6 = 7 entries.
    for (const std::string& bad : badLines)
        text += bad + "\r\n" + goodLine;
    CJournalReader reader;
    const std::vector<LedgerEntry> read = ReadAll(reader, text);
    EXPECT_EQ(read.size(), std::size(badLines) + 1);
    EXPECT_EQ(reader.Malformed(), static_cast<long long>(std::size(badLines)));
}

TEST(Journal, ALineStillBeingWrittenIsReadWhenItIsComplete)
{
    const std::string text = JournalHeaderLine() + JournalLine(AnimalEntry(), "1.0.1");
    std::size_t taken = 0;
    // Cut inside the quoted list file name, across its line break, and just before the line end.
    for (const std::size_t cut : {text.find("\r\n清单"), text.size() - 1}) {
        CJournalReader partial;
        ASSERT_TRUE(ReadAll(partial, std::string_view(text).substr(0, cut), &taken).empty());
        // The header is taken and the unfinished row is left whole, so the next read can begin at
        // the row's first byte.
        EXPECT_EQ(taken, JournalHeaderLine().size());
        // Uses the same reader, since this text starts with a row and has no header. The old value
        // of taken picks the start before ReadAll overwrites it.
        const std::vector<LedgerEntry> rest = ReadAll(partial, std::string_view(text).substr(taken), &taken);
        ASSERT_EQ(rest.size(), 1u);
        ExpectSame(rest[0], AnimalEntry());
    }
}

TEST(Journal, FileNamesNameTheUtcDayTheStationAndThePort)
{
    // One millisecond before midnight still belongs to the 7th.
    EXPECT_EQ(JournalFileName({2026, 3, 7, 23, 59, 59, 999}, "STATION-7", "COM3"), "production-2026-03-07-STATION-7-COM3.csv");
    struct Case {
        const char* name;
        bool journal;
    };
    // A name without station and port is still a journal's; anything after ".csv", or no day at
    // all, rules it out.
    const Case cases[] = {
        {"production-2026-03-07-STATION-7-COM3.csv", true},
        {"production-2026-03-07.csv", true},
        {"production-2026-03-07.csv.bak", false},
        {"production-.csv", false},
        {"ids.csv", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsJournalFileName(c.name), c.journal) << c.name;
}

TEST(Journal, QuotesOnlyFieldsThatNeedItAndDoublesTheirQuotes)
{
    struct Case {
        const char* text;
        const char* field;
    };
    // Spaces need no quoting, but a comma, a quote or a line feed on its own does. A single quote
    // becomes four characters: the outer pair and the quote doubled inside.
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

TEST(Journal, HeaderNamesTheElevenColumnsOfEarlierVersionsFirstAndEveryRowHasAllColumns)
{
    EXPECT_TRUE(JournalHeaderLine().starts_with("Time (UTC),Computer,Port,Page,Chip,Identity (hex),Country code,"
                                                "National code,Counter,List entry,List file,"));
    LedgerEntry entry;
    entry.listFile = "a,b";
    const std::string line = JournalLine(entry, "1.0.1");
    // A separator inside the quoted list file name, the header's outside it.
    const std::string header = JournalHeaderLine();
    // 18 columns have 17 separators, so this row must show 18 commas: the same 17 and the one in
    // "a,b". An otherwise empty entry still writes its empty columns.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), std::count(header.begin(), header.end(), ',') + 1);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
}

TEST(Journal, FileNameAndTimeFollowTheUtcDay)
{
    EXPECT_EQ(JournalFileName(kRecordTime, "STATION-7", "COM3"), "production-2026-03-07-STATION-7-COM3.csv");
    EXPECT_EQ(JournalFileName({2026, 12, 31, 23, 59, 59, 999}, "A", "COM12"), "production-2026-12-31-A-COM12.csv");
    LedgerEntry entry;
    entry.time = kRecordTime;
    EXPECT_EQ(JournalLine(entry, "1.0.1").substr(0, 25), "2026-03-07T04:05:09.042Z,");
}
