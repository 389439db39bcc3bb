/*
 * Keeps rows in the order they were added and finds those of one identity without searching them
 * all. Add links each row to the identity's row before it, and RowsOf walks that chain back from
 * m_lastRow, then reverses it so the oldest comes first.
 */
#include "overview/LineRecord.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

std::string AnimalKey(int countryCode, std::int64_t nationalCode)
{
    // The space keeps codes 1 and 23 apart from 12 and 3.
    return std::to_string(countryCode) + ' ' + std::to_string(nationalCode);
}

} // namespace

void CLineRecord::Add(LineRow row)
{
    const auto number = static_cast<std::uint32_t>(m_rows.size());
    std::uint32_t earlier = kNoRow;
    if (!row.identity.empty()) {
        auto [last, added] = m_lastRow.try_emplace(row.identity, number);
        if (!added)
            earlier = std::exchange(last->second, number);
        // try_emplace keeps the first identity seen for an animal, and RowsOfAnimal follows that
        // one.
        if (row.countryCode >= 0 && row.nationalCode >= 0)
            m_animals.try_emplace(AnimalKey(row.countryCode, row.nationalCode), row.identity);
    }
    // Grows in step with m_rows, so one number indexes both; a row without an identity gets
    // kNoRow.
    m_earlierRow.push_back(earlier);
    m_rows.push_back(std::move(row));
}

std::vector<const LineRow*> CLineRecord::RowsOf(std::string_view hex) const
{
    std::string identity(hex);
    std::transform(identity.begin(), identity.end(), identity.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::vector<const LineRow*> rows;
    const auto found = m_lastRow.find(identity);
    for (std::uint32_t at = found == m_lastRow.end() ? kNoRow : found->second; at != kNoRow; at = m_earlierRow[at])
        rows.push_back(&m_rows[at]);
    std::reverse(rows.begin(), rows.end());
    return rows;
}

std::vector<const LineRow*> CLineRecord::RowsOfAnimal(int countryCode, std::int64_t nationalCode) const
{
    const auto found = m_animals.find(AnimalKey(countryCode, nationalCode));
    return found == m_animals.end() ? std::vector<const LineRow*>{} : RowsOf(found->second);
}
