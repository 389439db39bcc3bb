#include "batch/SeriesStatus.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

TEST(SeriesStatus, CountsTheRunAndItsRateOverTheLastMinuteOnly)
{
    CSeriesStatus series;
    EXPECT_EQ(series.Status(0).state, SeriesState::Ready);
    series.Start(0, 0);
    series.Count("0100000001", 1000);
    series.Count("0100000002", 30000);
    series.Count("0100000003", 59000);

    SeriesStatus status = series.Status(60000);
    EXPECT_EQ(status.state, SeriesState::Running);
    EXPECT_EQ(status.written, 3);
    EXPECT_EQ(status.perMinute, 3);
    EXPECT_EQ(status.lastWritten, "0100000003");
    EXPECT_EQ(status.listTotal, 0);
    // A count leaves the rate a full minute after it was made.
    EXPECT_EQ(series.Status(61000).perMinute, 2);
    EXPECT_EQ(series.Status(200000).perMinute, 0);
    EXPECT_EQ(series.Status(200000).written, 3);
}

TEST(SeriesStatus, ANewRunStartsAfreshAndEachEndShowsAsItsState)
{
    CSeriesStatus series;
    series.Start(0, 0);
    series.Count("0100000001", 0);
    series.Stop(1);
    EXPECT_EQ(series.Status(1).state, SeriesState::Stopped);
    EXPECT_FALSE(series.Status(1).recordFailed);

    series.Start(3, 2);
    SeriesStatus status = series.Status(2);
    EXPECT_EQ(status.written, 0);
    EXPECT_EQ(status.perMinute, 0);
    EXPECT_EQ(status.lastWritten, "");
    series.Count("A000000000", 3);
    series.Count("A000000001", 4);
    series.Count("A000000002", 5);
    series.Finish(5);
    status = series.Status(6);
    EXPECT_EQ(status.state, SeriesState::Finished);
    EXPECT_EQ(status.listPosition, 3);
    EXPECT_EQ(status.listTotal, 3);

    series.Start(0, 7);
    series.Stop(7, true);
    series.Stop(7);
    EXPECT_TRUE(series.Status(7).recordFailed);
    series.Start(1, 8);
    series.Finish(8);
    series.Stop(8);
    EXPECT_EQ(series.Status(8).state, SeriesState::Finished);
}

// The pace in tags a minute, for a run started at 0: over the run so far while it is younger
// than a minute, over its last minute after that; a run that ended keeps the pace of its end.
TEST(SeriesStatus, PaceIsOverTheRunSoFarThenOverTheLastMinute)
{
    const struct {
        std::vector<std::uint64_t> counts; // when each tag was counted
        std::uint64_t now;
        std::optional<std::uint64_t> stoppedAt;
        int pace;
    } cases[] = {
        {{}, 0, {}, 0},
        {{}, 5000, {}, 0},
        // 16 tags in the first 3 s: 320 a minute, not 16.
        {{200, 400, 600, 800, 1000, 1200, 1400, 1600, 1800, 2000, 2200, 2400, 2600, 2800, 2900, 3000}, 3000, {}, 320},
        {{100}, 200, {}, 300},
        {{10000, 20000, 30000}, 40000, {}, 5},  // 4.5 rounds up
        {{10000, 20000, 30000}, 59999, {}, 3},
        // From the first minute on, the tags of the last minute alone.
        {{10000, 20000, 30000}, 60000, {}, 3},
        {{10000, 20000, 30000}, 70000, {}, 2},
        {{10000, 20000, 30000}, 90000, {}, 0},
        // Stopped, the run shows the pace it ended with, however long ago.
        {{10000, 20000, 30000}, 500000, 30000, 6},
        {{10000, 20000, 30000}, 500000, 75000, 2},
    };
    for (const auto& c : cases) {
        CSeriesStatus series;
        series.Start(0, 0);
        for (const std::uint64_t at : c.counts)
            series.Count("0100000001", at);
        if (c.stoppedAt)
            series.Stop(*c.stoppedAt);
        EXPECT_EQ(series.Status(c.now).perMinute, c.pace) << c.counts.size() << " tags, at " << c.now;
    }
}

TEST(SeriesStatus, LineNamesStateCountPaceLastIdentityAndListProgress)
{
    const struct {
        SeriesStatus status;
        const char* line;
    } cases[] = {
        {{SeriesState::Ready, 0, 0, "", 0, 0, false}, "就绪/READY"},
        {{SeriesState::Running, 0, 0, "", 0, 0, false}, "写卡中/RUNNING   0 tags   pace 0/min"},
        {{SeriesState::Running, 12, 48, "0100000012", 0, 0, false},
         "写卡中/RUNNING   12 tags   pace 48/min   last 0100000012"},
        {{SeriesState::Finished, 10, 9, "01234567890384ABCDEF", 10, 10, false},
         "已写完/FINISHED   10 tags   pace 9/min   last 01234567890384ABCDEF   10 of 10"},
        {{SeriesState::Stopped, 2, 2, "0100000002", 0, 0, false}, "已停止/STOPPED   2 tags   pace 2/min   last 0100000002"},
        {{SeriesState::Stopped, 3, 3, "A000000002", 3, 12, true},
         "记录失败，已停止/STOPPED: record failed   3 tags   pace 3/min   last A000000002   3 of 12"},
        {{SeriesState::Stopped, 5, 4, "A000000007", 7, 8, false, false, false, 1},
         "已停止/STOPPED   5 tags   pace 4/min   last A000000007   7 of 8, 1 未确认/unconfirmed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusLine(c.status), c.line);
}

} // namespace
