#include "batch/SeriesStatus.h"

#include <gtest/gtest.h>

namespace {

TEST(SeriesStatus, CountsTheRunAndItsRateOverTheLastMinuteOnly)
{
    CSeriesStatus series;
    EXPECT_EQ(series.Status(0).state, SeriesState::Stopped);
    series.Start(0);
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
    series.Start(0);
    series.Count("0100000001", 0);
    series.Stop();
    EXPECT_EQ(series.Status(1).state, SeriesState::Stopped);
    EXPECT_FALSE(series.Status(1).recordFailed);

    series.Start(3);
    SeriesStatus status = series.Status(2);
    EXPECT_EQ(status.written, 0);
    EXPECT_EQ(status.perMinute, 0);
    EXPECT_EQ(status.lastWritten, "");
    series.Count("A000000000", 3);
    series.Count("A000000001", 4);
    series.Count("A000000002", 5);
    series.Finish();
    status = series.Status(6);
    EXPECT_EQ(status.state, SeriesState::Finished);
    EXPECT_EQ(status.listPosition, 3);
    EXPECT_EQ(status.listTotal, 3);

    series.Start(0);
    series.Stop(true);
    series.Stop();
    EXPECT_TRUE(series.Status(7).recordFailed);
    series.Start(1);
    series.Finish();
    series.Stop();
    EXPECT_EQ(series.Status(8).state, SeriesState::Finished);
}

TEST(SeriesStatus, LineNamesStateCountRateLastIdentityAndListProgress)
{
    const struct {
        SeriesStatus status;
        const char* line;
    } cases[] = {
        {{SeriesState::Running, 0, 0, "", 0, 0, false}, "写卡中/RUNNING   0 tags   0/min"},
        {{SeriesState::Running, 12, 48, "0100000012", 0, 0, false},
         "写卡中/RUNNING   12 tags   48/min   last 0100000012"},
        {{SeriesState::Finished, 10, 9, "01234567890384ABCDEF", 10, 10, false},
         "已写完/FINISHED   10 tags   9/min   last 01234567890384ABCDEF   10 of 10"},
        {{SeriesState::Stopped, 2, 2, "0100000002", 0, 0, false}, "已停止/STOPPED   2 tags   2/min   last 0100000002"},
        {{SeriesState::Stopped, 3, 3, "A000000002", 3, 12, true},
         "记录失败，已停止/STOPPED: record failed   3 tags   3/min   last A000000002   3 of 12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusLine(c.status), c.line);
}

} // namespace
