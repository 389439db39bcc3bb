// The page's figures from the ledger: a table of journals, each with the numbers the page
// must show for it at a given moment.
#include "Journals.h"
#include "overview/JournalFolders.h"
#include "overview/Overview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace {

using journals::Row;
namespace fs = std::filesystem;

// Checks the overview's figures against a table of cases. Each case lists the rows its stations
// journalled, a moment to ask at, and the values expected at given places in the JSON. The test
// writes the rows as real journal files into a folder of its own, lets COverview read them once,
// and compares only the figures the case names.
struct Station {
    std::string computer, port;
    std::vector<Row> rows;
    // Minutes the station's local time is ahead of UTC, while the rows' times stay in UTC: with
    // 480, a row of 16:30 belongs to 00:30 of the next day.
    int offsetMinutes = 0;
};

struct Case {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    std::vector<Station> stations;
    std::string now; // UTC
    std::vector<std::pair<std::string, nlohmann::json>> expected; // JSON pointer -> value
};

// Has to stay above kCases, whose initializer builds rows from it: within one file such objects
// are constructed in the order they are defined.
const std::string kDay = "2026-12-17T";

// A run of up to 59 tags, tag i at minute i and 30 seconds, so that each comes before the stop row
// at minute 59. Identities count up in hexadecimal from firstId: three tags from 1 end at
// 0100000003, and a firstId of 100 gives 0100000064. An empty stop leaves the run open, as on a
// station still at work.
std::vector<Row> CountedRun(long long run, const std::string& hour, int tags, int firstId, const std::string& stop)
{
    std::vector<Row> rows{{"run start", kDay + hour + ":00:00", run}};
    for (int i = 0; i < tags; ++i) {
        char identity[16];
        std::snprintf(identity, sizeof identity, "01%08X", firstId + i);
        const std::string at = kDay + hour + ":" + (i < 10 ? "0" : "") + std::to_string(i) + ":30";
        rows.push_back({"reserved", at, run, identity});
        rows.push_back({"counted", at, run, identity});
    }
    if (!stop.empty())
        rows.push_back({"run stop", kDay + hour + ":59:00", run, "", "", 0, stop});
    return rows;
}

const Case kCases[] = {
    {"AFinishedRunShowsItsTagsAndItsHour",
     {{"PC1", "COM3", CountedRun(1, "08", 3, 1, "finish")}},
     "2026-12-17T09:30",
     {{"/stations/0/state", "finished"},
      {"/stations/0/tagsInRun", 3},
      {"/stations/0/lastIdentity", "0100000003"},
      {"/line/tagsToday", 3},
      {"/line/tagsThisHour", 0},
      {"/line/tagsByHour/8", 3},
      {"/line/passedOver", 0}}},
    {"RunningStationsWithTheirRunsAndTheLastHour",
     {{"PC1", "COM3", CountedRun(1, "09", 2, 1, "")}, {"PC2", "COM4", CountedRun(4, "09", 1, 100, "")}},
     "2026-12-17T09:11",
     {{"/stations/0/state", "running"},
      {"/stations/0/tagsLastHour", 2},
      {"/stations/1/computer", "PC2"},
      {"/stations/1/run", 4},
      {"/line/tagsThisHour", 3}}},
    {"ARunningStationWithoutARowForTenMinutesIsSilent",
     {{"PC1", "COM3", CountedRun(1, "09", 2, 1, "")}},
     "2026-12-17T09:12",
     {{"/stations/0/state", "silent"}}},
    {"StopsSayWhy",
     {{"PC1", "COM3", CountedRun(1, "08", 1, 1, "record failure")}, {"PC1", "COM4", CountedRun(1, "08", 1, 5, "stop")}},
     "2026-12-17T09:00",
     {{"/stations/0/state", "record failure"}, {"/stations/1/state", "stopped"}}},
    {"TheNextRunStartsItsCountAnew",
     {{"PC1", "COM3", [] {
           // Run 2 goes on from identity 5 in the same journal, so the run's count must be 2 while
           // the day's is 4 + 2 = 6.
           std::vector<Row> rows = CountedRun(1, "08", 4, 1, "stop");
           for (const Row& row : CountedRun(2, "09", 2, 5, ""))
               rows.push_back(row);
           return rows;
       }()}},
     "2026-12-17T09:05",
     {{"/stations/0/run", 2}, {"/stations/0/tagsInRun", 2}, {"/line/tagsToday", 6}, {"/line/tagsThisHour", 2}}},
    {"SetAsideOverridesAndIdentitiesPassedOver",
     {{"PC1",
       "COM3",
       {{"run start", kDay + "10:00:00"},
        {"reserved", kDay + "10:00:01", 1, "0100000001"}, // taken elsewhere: passed over by the next
        {"reserved", kDay + "10:00:02", 1, "0100000002"},
        {"written not verified", kDay + "10:00:03", 1, "0100000002"},
        {"reserved", kDay + "10:00:04", 1, "0100000003"},
        {"counted", kDay + "10:00:05", 1, "0100000003"},
        {"override", kDay + "10:00:06", 1, "0100000003", "", 0, "issued identity written again"},
        {"counted", kDay + "10:00:07", 1, "0100000003"},
        {"reserved", kDay + "10:00:08", 1, "0100000004"}, // left by the stop: on no tag
        {"run stop", kDay + "10:00:09", 1, "", "", 0, "stop"}}}},
     "2026-12-17T10:30",
     {{"/line/setAside", 1},
      {"/line/overrides", 1},
      {"/line/passedOver", 2},
      {"/line/tagsToday", 2},
      {"/line/unconfirmed", 0}}},
    {"AListRunCountsItsEntriesAndNamesTheOneACrashLeftUnconfirmed",
     {{"PC1",
       "COM3",
       {{"run start", kDay + "11:00:00"},
        {"reserved", kDay + "11:00:01", 1, "0100000010", "ids.txt", 1},
        {"counted", kDay + "11:00:02", 1, "0100000010", "ids.txt", 1},
        {"reserved", kDay + "11:00:03", 1, "0100000011", "ids.txt", 2},
        {"counted", kDay + "11:00:04", 1, "0100000011", "ids.txt", 2},
        {"reserved", kDay + "11:00:05", 1, "0100000012", "ids.txt", 3},
        // the power went: no stop row; the next run resumes after the entry reserved
        {"run start", kDay + "11:10:00", 2},
        {"reserved", kDay + "11:10:01", 2, "0100000013", "ids.txt", 4},
        {"counted", kDay + "11:10:02", 2, "0100000013", "ids.txt", 4}}},
      {"PC2", "COM3", {{"run start", kDay + "11:00:00", 7}, {"reserved", kDay + "11:05:00", 7, "0100000099", "other.txt", 1}}}},
     "2026-12-17T11:11",
     {{"/lists/0/file", "ids.txt"},
      {"/lists/0/counted", 3},
      {"/lists/0/highestEntry", 4},
      {"/lists/0/unconfirmed/0/line", 4},
      {"/lists/0/unconfirmed/0/identity", "0100000012"},
      {"/lists/0/stations/0", "PC1/COM3"},
      {"/lists/1/stations/0", "PC2/COM3"},
      {"/line/unconfirmed", 1}}},
    {"TheLineDayIsTheStationsLocalDay",
     // 23:30 UTC yesterday is 07:30 today at UTC+8; the tag counted at 16:30 UTC is 00:30 today.
     {{"PC1", "COM3", {{"counted", "2026-12-16T15:30:00", 1, "0100000001"},
                       {"counted", "2026-12-16T16:30:00", 1, "0100000002"},
                       {"counted", "2026-12-16T23:30:00", 1, "0100000003"}}, 480}},
     "2026-12-16T23:45",
     {{"/line/day", "2026-12-17"},
      {"/line/tagsToday", 2},
      {"/line/tagsByHour/0", 1},
      {"/line/tagsByHour/7", 1},
      {"/stations/0/lastTime", "2026-12-17T07:30:00.000+08:00"}}},
};

class LineFigures : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // Numbers the folders made within this process; the process id in the name keeps test
        // processes running side by side apart.
        static std::atomic<int> made;
        m_folder = fs::temp_directory_path() / ("overview-figures-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(made++));
        // journals::Write appends to files it finds, so rows left by an earlier process with the
        // same id would add to the figures.
        fs::remove_all(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
};

} // namespace

TEST_P(LineFigures, ShowTheJournalsNumbers)
{
    const Case& c = GetParam();
    for (const Station& station : c.stations)
        journals::Write(m_folder, station.computer, station.port, station.rows, station.offsetMinutes);
    // The 10 is the minutes without a row after which a running station shows as silent.
    COverview overview(std::make_unique<CJournalFolders>(std::vector{m_folder}), 10);
    overview.Refresh();
    const nlohmann::json figures = overview.Figures(*ParseLocalTime(c.now));
    EXPECT_EQ(figures["ledger"]["readable"], true);
    for (const auto& [pointer, value] : c.expected) {
        const nlohmann::json::json_pointer at(pointer);
        // Asserted before the access below, since figures is const and operator[] cannot add a
        // missing value; the dump shows what was there instead.
        ASSERT_TRUE(figures.contains(at)) << pointer << " in " << figures.dump(2);
        EXPECT_EQ(figures[at], value) << pointer << " in " << figures.dump(2);
    }
}

INSTANTIATE_TEST_SUITE_P(Journals, LineFigures, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });
