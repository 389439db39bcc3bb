#pragma once
#include "overview/LineRecord.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The identities a shipment holds: the tags counted of one list file, of one run of a
// station's reader, or of a time span (on one station or all), in list order where there is
// one, else in the order counted.
struct ShipmentSelection {
    std::optional<std::string> listFile = {};
    std::optional<std::string> computer = {}, port = {}; // a station, and the reader port of a run
    std::optional<std::int64_t> run = {};
    std::optional<std::int64_t> fromLocalMs = {}, toLocalMs = {}; // the span, on the stations' clocks, to excluded
};

std::vector<const LineRow*> ShipmentRows(const CLineRecord& record, const ShipmentSelection& selection);

// The rows for a spreadsheet: UTF-8 with a byte-order mark, CR LF line ends, bilingual column
// names, every cell that a spreadsheet would take for a formula made plain text, and the
// identity as a text (="0100000001"), so that its digits stay as they are.
std::string ShipmentCsv(const CLineRecord& record, const std::vector<const LineRow*>& rows);
nlohmann::json ShipmentJson(const CLineRecord& record, const std::vector<const LineRow*>& rows);

// A cell as CSV writes it, with a leading apostrophe when it begins like a formula.
std::string SpreadsheetCell(std::string_view text);
