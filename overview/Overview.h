#pragma once
#include "overview/LedgerSource.h"
#include "overview/LineFigures.h"
#include "overview/LineRecord.h"
#include "overview/ShipmentExport.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The line as the ledger shows it, read-only, for any number of readers at once: the rows read
// so far, their figures, and whether the ledger could be read at the last look.
class COverview {
public:
    COverview(std::unique_ptr<CLedgerSource> source, int silentMinutes);

    // Reads what the ledger gained since the last call, a slice at a time; answers wait at
    // most while one slice's rows are counted, never while the ledger is read.
    void Refresh();

    nlohmann::json Figures(std::int64_t nowUtcMs) const;
    // The rows of one identity: hexadecimal digits, or an animal's country code and national
    // code ("999 123456789012", "999-123456789012" or the fifteen digits together). Nothing
    // when the text is neither.
    std::optional<nlohmann::json> Search(std::string_view identity) const;
    std::string ExportCsv(const ShipmentSelection& selection) const;
    nlohmann::json ExportJson(const ShipmentSelection& selection) const;

private:
    const std::unique_ptr<CLedgerSource> m_source; // read by Refresh alone
    mutable std::mutex m_mutex;                     // over all below
    CLineRecord m_record;
    CLineFigures m_figures;
    std::optional<std::string> m_failure;
    long long m_unreadableRows = 0;
    bool m_loaded = false; // the whole ledger was read once
};
