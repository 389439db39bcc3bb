#pragma once
#include "ledger/Ledger.h"

#include <string>

// The folder the station's journal files are written to.
class CRecordFolder {
public:
    virtual ~CRecordFolder() = default;
    // Appends line to the folder's file, creating the folder, and the file with header as
    // its first line, when missing. The line is on disk before this returns.
    virtual std::optional<LedgerFailure> Append(const std::string& fileName, const std::string& header,
                                                const std::string& line) = 0;
};
