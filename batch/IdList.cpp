#include "batch/IdList.h"

#include "ledger/Ledger.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <set>
#include <string_view>

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// How many line numbers a review line names before it says there are more.
constexpr std::size_t kNamedLines = 5;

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

    IdListContent Finish()
    {
        if (!m_line.empty() || m_tooLong)
            EndLine();
        return std::move(m_file);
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
        ++m_lineNumber;
        if (!m_tooLong && m_line.size() == m_lineLength) {
            m_file.entries.push_back({m_line, m_lineNumber});
        } else {
            if (m_file.firstSkippedLines.size() < kNamedLines)
                m_file.firstSkippedLines.push_back(m_lineNumber);
            ++m_file.skippedLines;
        }
        m_line.clear();
        m_tooLong = false;
    }

    const std::size_t m_lineLength;
    IdListContent m_file;
    long long m_lineNumber = 0;
    std::string m_line;
    bool m_tooLong = false;
};

} // namespace

std::optional<IdListContent> ReadIdListContent(const std::filesystem::path& file, std::size_t lineLength)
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

std::optional<std::vector<std::string>> ReadIdList(const std::filesystem::path& file, std::size_t lineLength)
{
    std::optional<IdListContent> list = ReadIdListContent(file, lineLength);
    if (!list)
        return std::nullopt;
    std::vector<std::string> entries;
    entries.reserve(list->entries.size());
    for (IdListEntry& entry : list->entries)
        entries.push_back(std::move(entry.text));
    return entries;
}

namespace {

// Lines of one kind found in a list: how many, and the first few numbers.
struct FoundLines {
    long long count = 0;
    std::vector<long long> first;

    void Add(long long line)
    {
        if (first.size() < kNamedLines)
            first.push_back(line);
        ++count;
    }
};

// "<what>：3（第 4, 9, 12 行）/<What>: 3 (lines 4, 9, 12)", "…" when there are more.
std::string ReviewLine(const FoundLines& found, const std::string& chinese, const std::string& english)
{
    std::string numbers;
    for (const long long line : found.first)
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(line);
    if (found.count > static_cast<long long>(found.first.size()))
        numbers += ", …";
    const std::string count = std::to_string(found.count);
    return chinese + "：" + count + "（第 " + numbers + " 行）/" + english + ": " + count +
           (found.count == 1 ? " (line " : " (lines ") + numbers + ")";
}

bool IsHexadecimal(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

} // namespace

IdListReview ReviewIdList(const IdListContent& file, const CIdentityKind& kind, const CLedger* ledger)
{
    IdListReview review;
    FoundLines notHexadecimal, repeated, uncarried, issued;
    std::set<std::string> seen;
    std::vector<std::string> recordedEntries; // of review.entries
    for (const IdListEntry& entry : file.entries) {
        if (!IsHexadecimal(entry.text)) {
            notHexadecimal.Add(entry.line);
            continue;
        }
        const IdentityBytes identity = kind.IdentityFromListEntry(entry.text);
        const std::string recorded = kind.Recorded(identity).hex;
        if (!seen.insert(recorded).second) {
            repeated.Add(entry.line);
            continue;
        }
        if (!kind.Doubts(identity).refusals.empty()) {
            uncarried.Add(entry.line);
            continue;
        }
        recordedEntries.push_back(recorded);
        review.entries.push_back(entry);
    }
    if (ledger) {
        for (const std::size_t position : ledger->IssuedAmong(kind.RecordPageName(), recordedEntries))
            issued.Add(review.entries[position].line);
    }
    const FoundLines skipped{file.skippedLines, file.firstSkippedLines};
    const std::string length = std::to_string(kind.ListLineLength());
    const std::pair<const FoundLines&, std::array<std::string, 2>> found[] = {
        {skipped, {"跳过的行（长度不是 " + length + " 个字符）", "Lines skipped, not " + length + " characters long"}},
        {notHexadecimal, {"含非十六进制字符的行，不写入", "Lines with characters that are not hexadecimal, not written"}},
        {repeated, {"清单中重复的条目，不再写入", "Entries repeated in the list, not written again"}},
        {uncarried, {"标签无法携带的动物标识，不写入", "Animal identities no tag can carry, not written"}},
        {issued, {"已发放的条目", "Entries already issued"}},
    };
    for (const auto& [lines, words] : found) {
        if (lines.count > 0)
            review.lines.push_back(ReviewLine(lines, words[0], words[1]));
    }
    return review;
}
