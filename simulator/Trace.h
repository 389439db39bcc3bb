#pragma once
// The record of every call: the most recent lines in memory, and every line in a file
// when one is open.
#include <cstddef>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sim {

class CTrace {
public:
    void Restart(std::size_t memoryLines);
    bool OpenFile(const std::filesystem::path& path);
    void Add(const std::string& line);
    std::vector<std::string> Lines() const { return {m_lines.begin(), m_lines.end()}; }

private:
    std::size_t m_memoryLines = 0;
    std::deque<std::string> m_lines;
    std::ofstream m_file;
};

} // namespace sim
