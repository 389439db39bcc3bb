#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// Texts kept once and named by number: a million rows name a few computers, ports and lists.
// Number 0 is the empty text.
class CTextTable {
public:
    CTextTable() { Number({}); }

    std::uint32_t Number(std::string_view text)
    {
        if (const auto found = m_numbers.find(text); found != m_numbers.end())
            return found->second;
        const std::string& kept = m_texts.emplace_back(text);
        const auto number = static_cast<std::uint32_t>(m_texts.size() - 1);
        m_numbers.emplace(kept, number);
        return number;
    }
    std::optional<std::uint32_t> Known(std::string_view text) const
    {
        const auto found = m_numbers.find(text);
        return found == m_numbers.end() ? std::nullopt : std::optional(found->second);
    }
    const std::string& Text(std::uint32_t number) const { return m_texts[number]; }

private:
    std::deque<std::string> m_texts;
    std::unordered_map<std::string_view, std::uint32_t> m_numbers;
};
