#include "batch/IdList.h"

#include <array>
#include <fstream>
#include <string_view>

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Collects the lines of the wanted length from a stream of chunks.
class CLineCollector {
public:
    explicit CLineCollector(std::size_t lineLength) : m_lineLength(lineLength) {}

    void Feed(std::string_view chunk)
    {
        while (!chunk.empty()) {
            const auto end = chunk.find('\n');
            Append(chunk.substr(0, end));
            if (end == std::string_view::npos)
                return;
            EndLine();
            chunk.remove_prefix(end + 1);
        }
    }

    std::vector<std::string> Finish()
    {
        if (!m_line.empty() || m_tooLong)
            EndLine();
        return std::move(m_lines);
    }

private:
    void Append(std::string_view part)
    {
        // One character more than wanted may still be the CR of a CR LF line end.
        if (m_tooLong || m_line.size() + part.size() > m_lineLength + 1) {
            m_tooLong = true;
            return;
        }
        m_line.append(part);
    }

    void EndLine()
    {
        if (!m_line.empty() && m_line.back() == '\r')
            m_line.pop_back();
        if (!m_tooLong && m_line.size() == m_lineLength)
            m_lines.push_back(m_line);
        m_line.clear();
        m_tooLong = false;
    }

    const std::size_t m_lineLength;
    std::vector<std::string> m_lines;
    std::string m_line;
    bool m_tooLong = false;
};

} // namespace

std::optional<std::vector<std::string>> ReadIdList(const std::filesystem::path& file,
                                                   std::size_t lineLength)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;

    CLineCollector collector(lineLength);
    std::array<char, 64 * 1024> chunk;
    bool first = true;
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        std::string_view data(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (first && data.starts_with(kUtf8ByteOrderMark))
            data.remove_prefix(kUtf8ByteOrderMark.size());
        first = false;
        collector.Feed(data);
    }
    if (in.bad())
        return std::nullopt;
    return collector.Finish();
}
