#pragma once
#include "ledger/RecordFolder.h"

#include <filesystem>

// A records folder written with the standard library alone, the line handed to the
// system before Append returns: for the simulator's stations and the tests.
class CPlainRecordFolder final : public CRecordFolder {
public:
    explicit CPlainRecordFolder(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    std::optional<LedgerFailure> Append(const std::string& fileName, const std::string& header,
                                        const std::string& line) override;

private:
    std::filesystem::path m_folder;
};
