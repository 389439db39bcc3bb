#include "simulator/Trace.h"

namespace sim {

void CTrace::Restart(std::size_t memoryLines)
{
    m_memoryLines = memoryLines;
    m_lines.clear();
}

bool CTrace::OpenFile(const std::filesystem::path& path)
{
    m_file.close();
    if (path.empty())
        return true;
    m_file.open(path, std::ios::out | std::ios::trunc);
    return m_file.is_open();
}

void CTrace::Add(const std::string& line)
{
    if (m_memoryLines > 0) {
        if (m_lines.size() == m_memoryLines)
            m_lines.pop_front();
        m_lines.push_back(line);
    }
    if (m_file.is_open())
        m_file << line << std::endl; // flushed, so a test can read the file while the program runs
}

} // namespace sim
