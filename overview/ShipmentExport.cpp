/*
 * Picks the counted rows of a line record that match a selection, puts them in order, and writes
 * them as CSV for a spreadsheet or as JSON. ShipmentRows filters and sorts and returns pointers
 * into the record; ShipmentCsv and ShipmentJson take those pointers with the same record, because
 * a row holds its texts only as numbers that the record's table resolves. Both writers share the
 * decimal and time conversions, so a tag reads alike in either form.
 */
#include "overview/ShipmentExport.h"

#include "ledger/Journal.h"
#include "overview/LocalTime.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Matched to the cells of Cells by position alone, so a column added, removed or moved here needs
// the same change there.
constexpr std::string_view kColumns[] = {
    "标识（十六进制）/Identity (hex)", "十进制/Decimal",  "国家代码/Country code", "国家编号/National number",
    "清单行/List line",                "时间/Time",       "计算机/Computer",       "端口/Port"};

// The identity as a decimal number, for badges; an animal identity is read by its codes.
std::string Decimal(const LineRow& row)
{
    // Sixteen hexadecimal digits just fill 64 bits, hence the length limit. The whole text must
    // parse: "0100000001" gives 4294967297, while "12G4" stops at the G and gives an empty result.
    std::uint64_t value = 0;
    const char* end = row.identity.data() + row.identity.size();
    if (row.countryCode >= 0 || row.identity.empty() || row.identity.size() > 16 ||
        std::from_chars(row.identity.data(), end, value, 16).ptr != end)
        return {};
    return std::to_string(value);
}

std::string Optional(std::int64_t number)
{
    return number == LineRow::kNone ? std::string() : std::to_string(number);
}

std::string NationalCode(const LineRow& row)
{
    return row.nationalCode < 0 ? std::string() : std::to_string(row.nationalCode);
}

// The identity as a text a spreadsheet keeps as it is: as a number it would lose its leading
// zeros, read "1E5" as a power of ten and round sixteen digits.
std::string IdentityCell(std::string_view identity)
{
    // The test for empty is needed because all_of holds for an empty range. The cast to unsigned
    // char matters too, since isxdigit is undefined for negative values.
    const bool hex = !identity.empty() && std::all_of(identity.begin(), identity.end(),
                                                      [](unsigned char c) { return std::isxdigit(c) != 0; });
    // Hexadecimal digits include no quotation mark, so the identity cannot end the quoted text of
    // the formula early.
    return hex ? CsvField("=\"" + std::string(identity) + "\"") : SpreadsheetCell(identity);
}

// The row's cells as CSV writes them.
std::vector<std::string> Cells(const CLineRecord& record, const LineRow& row)
{
    return {IdentityCell(row.identity),
            SpreadsheetCell(Decimal(row)),
            SpreadsheetCell(row.countryCode >= 0 ? std::to_string(row.countryCode) : std::string()),
            SpreadsheetCell(NationalCode(row)),
            SpreadsheetCell(Optional(row.listLine)),
            SpreadsheetCell(LocalIsoTime(row.utcMs, row.utcOffsetMinutes)),
            SpreadsheetCell(record.Texts().Text(row.station)),
            SpreadsheetCell(record.Texts().Text(row.port))};
}

} // namespace

std::vector<const LineRow*> ShipmentRows(const CLineRecord& record, const ShipmentSelection& selection)
{
    const CTextTable& texts = record.Texts();
    const auto number = [&](const std::optional<std::string>& text) {
        return text ? texts.Known(*text) : std::nullopt;
    };
    // An unset filter and a text the table does not know both become nullopt. The check below
    // tells them apart; without it an unknown list name would act as no filter and select every
    // list.
    const std::optional<std::uint32_t> listFile = number(selection.listFile);
    const std::optional<std::uint32_t> computer = number(selection.computer);
    const std::optional<std::uint32_t> port = number(selection.port);
    // A text no row holds selects nothing.
    if ((selection.listFile && !listFile) || (selection.computer && !computer) || (selection.port && !port))
        return {};
    std::vector<const LineRow*> rows;
    for (const LineRow& row : record.Rows()) {
        if (row.kind != LineRowKind::Counted || (listFile && row.listFile != *listFile) ||
            (computer && row.station != *computer) || (port && row.port != *port) ||
            (selection.run && row.run != *selection.run) ||
            (selection.fromLocalMs && row.LocalMs() < *selection.fromLocalMs) ||
            (selection.toLocalMs && row.LocalMs() >= *selection.toLocalMs))
            continue;
        // The result points into the record and owns nothing, so the record's rows must stay in
        // place while it is used.
        rows.push_back(&row);
    }
    // List order is used only if every selected row comes from the same list and has an entry in
    // it. One row without an entry turns the whole result to time order, so the two keys are never
    // mixed in one sort.
    const bool oneList = !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](const LineRow* row) {
        return row->listFile != 0 && row->listFile == rows.front()->listFile && row->listEntry >= 0;
    });
    // Rows with equal keys stay in the record's order. Time order compares UTC, so stations with
    // different clock offsets still line up.
    std::stable_sort(rows.begin(), rows.end(), [oneList](const LineRow* a, const LineRow* b) {
        return oneList ? a->listEntry < b->listEntry : a->utcMs < b->utcMs;
    });
    return rows;
}

std::string SpreadsheetCell(std::string_view text)
{
    std::string cell;
    if (!text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos)
        cell = '\'';
    cell.append(text);
    return CsvField(cell);
}

std::string ShipmentCsv(const CLineRecord& record, const std::vector<const LineRow*>& rows)
{
    std::string csv = "\xEF\xBB\xBF";
    // Cells are joined as they come, so they must already be escaped by CsvField.
    const auto line = [&csv](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            csv.append(i == 0 ? "" : ",").append(cells[i]);
        csv += "\r\n";
    };
    std::vector<std::string> names;
    for (const std::string_view name : kColumns)
        names.push_back(SpreadsheetCell(name));
    line(names);
    for (const LineRow* row : rows)
        line(Cells(record, *row));
    return csv;
}

nlohmann::json ShipmentJson(const CLineRecord& record, const std::vector<const LineRow*>& rows)
{
    // An explicit array, so that a selection without rows gives an empty list and not null.
    nlohmann::json tags = nlohmann::json::array();
    for (const LineRow* row : rows) {
        nlohmann::json tag = {{"identity", row->identity},
                              {"time", LocalIsoTime(row->utcMs, row->utcOffsetMinutes)},
                              {"computer", record.Texts().Text(row->station)},
                              {"port", record.Texts().Text(row->port)},
                              {"run", row->run}};
        // Sent as a string: 64-bit values can exceed 2^53, beyond which a reader that keeps
        // numbers as doubles would round them.
        if (const std::string decimal = Decimal(*row); !decimal.empty())
            tag["decimal"] = decimal;
        if (row->countryCode >= 0) {
            tag["countryCode"] = row->countryCode;
            tag["nationalCode"] = NationalCode(*row);
        }
        if (row->listFile != 0) {
            tag["listFile"] = record.Texts().Text(row->listFile);
            tag["listLine"] = row->listLine;
        }
        tags.push_back(std::move(tag));
    }
    return {{"tags", std::move(tags)}};
}
