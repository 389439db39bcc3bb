#pragma once
#include "overview/LineRow.h"
#include "overview/TextTable.h"

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Every row read from the ledger, in the order read, with each identity's rows found at once:
// what the search and the export read.
class CLineRecord {
public:
    CTextTable& Texts() { return m_texts; }
    const CTextTable& Texts() const { return m_texts; }

    void Add(LineRow row);
    const std::deque<LineRow>& Rows() const { return m_rows; }

    // The rows of an identity, oldest first: by its hexadecimal digits (any case), or by an
    // animal's country code and national code.
    std::vector<const LineRow*> RowsOf(std::string_view hex) const;
    std::vector<const LineRow*> RowsOfAnimal(int countryCode, std::int64_t nationalCode) const;

private:
    static constexpr std::uint32_t kNoRow = UINT32_MAX;

    CTextTable m_texts;
    std::deque<LineRow> m_rows;
    std::deque<std::uint32_t> m_earlierRow;                   // each row's identity's row before it
    std::unordered_map<std::string, std::uint32_t> m_lastRow; // each identity's latest row
    std::unordered_map<std::string, std::string> m_animals;   // "country national" -> identity
};
