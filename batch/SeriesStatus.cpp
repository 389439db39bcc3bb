#include "batch/SeriesStatus.h"

namespace {

constexpr std::uint64_t kMinuteMs = 60000;

const char* StateText(const SeriesStatus& status)
{
    switch (status.state) {
    case SeriesState::Running:
        return "写卡中/RUNNING";
    case SeriesState::Finished:
        return "已写完/FINISHED";
    case SeriesState::Stopped:
        break;
    }
    return status.recordFailed ? "记录失败，已停止/STOPPED: record failed" : "已停止/STOPPED";
}

} // namespace

void CSeriesStatus::Start(long long listTotal)
{
    m_status = SeriesStatus{SeriesState::Running, 0, 0, {}, 0, listTotal, false};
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

void CSeriesStatus::Stop(bool recordFailed)
{
    // A run ends once: a later stop leaves a finished or failed run as it ended.
    if (m_status.state != SeriesState::Running)
        return;
    m_status.state = SeriesState::Stopped;
    m_status.recordFailed = recordFailed;
}

void CSeriesStatus::Finish()
{
    m_status.state = SeriesState::Finished;
}

SeriesStatus CSeriesStatus::Status(std::uint64_t nowMs)
{
    while (!m_countTimes.empty() && nowMs - m_countTimes.front() >= kMinuteMs)
        m_countTimes.pop_front();
    m_status.perMinute = static_cast<int>(m_countTimes.size());
    return m_status;
}

std::string StatusLine(const SeriesStatus& status)
{
    std::string line = StateText(status);
    line += "   " + std::to_string(status.written) + " tags   " + std::to_string(status.perMinute) + "/min";
    if (!status.lastWritten.empty())
        line += "   last " + status.lastWritten;
    if (status.listTotal > 0)
        line += "   " + std::to_string(status.listPosition) + " of " + std::to_string(status.listTotal);
    return line;
}
