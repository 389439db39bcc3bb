/*
 * Keeps the state, counts and pace of one run and turns them into a line of text. Start resets
 * everything, Count adds a tag and its time, and Stop or Finish fixes the end time. Status works
 * out the pace only when asked, dropping times that have left the last minute, which is why it is
 * not const.
 */
#include "batch/SeriesStatus.h"

namespace {

constexpr std::uint64_t kMinuteMs = 60000;

const char* StateText(const SeriesStatus& status)
{
    switch (status.state) {
    case SeriesState::Ready:
        return "就绪/READY";
    case SeriesState::Running:
        return "写卡中/RUNNING";
    case SeriesState::Finished:
        return "已写完/FINISHED";
    // Leaves the switch because the text also depends on whether the record failed.
    case SeriesState::Stopped:
        break;
    }
    return status.recordFailed ? "记录失败，已停止/STOPPED: record failed" : "已停止/STOPPED";
}

} // namespace

void CSeriesStatus::Start(long long listTotal, std::uint64_t nowMs, bool locks, bool protects)
{
    // The values follow the order of the struct's members. unconfirmed is not among them and falls
    // back to 0, so Unconfirmed has to be called after Start.
    m_status = SeriesStatus{SeriesState::Running, 0, 0, {}, 0, listTotal, false, locks, protects};
    m_startMs = nowMs;
    m_countTimes.clear();
}

void CSeriesStatus::Count(const std::string& identityHex, std::uint64_t nowMs)
{
    ++m_status.written;
    if (m_status.listTotal > 0)
        ++m_status.listPosition;
    m_status.lastWritten = identityHex;
    m_countTimes.push_back(nowMs);
}

void CSeriesStatus::Stop(std::uint64_t nowMs, bool recordFailed)
{
    // A run ends once: a later stop leaves a finished or failed run as it ended.
    if (m_status.state != SeriesState::Running)
        return;
    m_status.state = SeriesState::Stopped;
    m_status.recordFailed = recordFailed;
    m_endMs = nowMs;
}

void CSeriesStatus::Finish(std::uint64_t nowMs)
{
    // A run already stopped keeps its earlier end time, and so its pace, though its state still
    // becomes Finished.
    if (m_status.state == SeriesState::Running)
        m_endMs = nowMs;
    m_status.state = SeriesState::Finished;
}

// A count over the last minute alone reads far too low while the run is younger than that:
// three seconds in, 16 tags are a pace of 320 a minute, not 16.
SeriesStatus CSeriesStatus::Status(std::uint64_t nowMs)
{
    if (m_status.state == SeriesState::Ready)
        return m_status;
    // An ended run is measured at its end, so later calls give the same pace.
    const std::uint64_t at = m_status.state == SeriesState::Running ? nowMs : m_endMs;
    const std::uint64_t age = at - m_startMs;
    while (!m_countTimes.empty() && at - m_countTimes.front() >= kMinuteMs)
        m_countTimes.pop_front();
    // Younger runs are scaled up to a minute, and adding age / 2 rounds to the nearest: 7 tags in
    // 8 seconds give (420000 + 4000) / 8000 = 53. Age 0 is kept out of the division.
    if (age >= kMinuteMs)
        m_status.perMinute = static_cast<int>(m_countTimes.size());
    else if (age > 0)
        m_status.perMinute = static_cast<int>((m_countTimes.size() * kMinuteMs + age / 2) / age);
    else
        m_status.perMinute = 0;
    return m_status;
}

std::string StatusLine(const SeriesStatus& status)
{
    std::string line = StateText(status);
    if (status.state == SeriesState::Ready)
        return line;
    line += "   " + std::to_string(status.written) + " tags   pace " + std::to_string(status.perMinute) + "/min";
    if (!status.lastWritten.empty())
        line += "   last " + status.lastWritten;
    if (status.listTotal > 0)
        line += "   " + std::to_string(status.listPosition) + " of " + std::to_string(status.listTotal);
    // Starts with a comma because it continues the list progress.
    if (status.unconfirmed > 0)
        line += ", " + std::to_string(status.unconfirmed) + " 未确认/unconfirmed";
    if (status.locks)
        line += "   锁定/LOCKING";
    if (status.protects)
        line += "   密码保护/PROTECTING";
    return line;
}
