#pragma once
#include "ledger/RecordFolder.h"
#include "ledger/RecordTime.h"

#include <optional>
#include <string>

// Where a record line could not be written, and why, in the system's words.
struct RecordFailure {
    std::wstring path;
    std::wstring reason;
};

// The production record on disk: in the record folder, the file of the row's day,
// created with the header line and otherwise only ever appended to. Every line reaches
// the disk (flushed) before Append returns; the file is opened for each line, so that a
// new day, a removed file or a folder that comes back is taken as it is found. While a
// line is appended no other process may write the file.
class CRecordFile final : public CRecordFolder {
public:
    // The folder the settings file names ([Records] Folder; a relative path is taken from
    // the program's folder); else "records" beside a program whose folder takes files (a
    // portable copy), or the machine's common application data folder for an installed one.
    static CRecordFile Configured();
    explicit CRecordFile(const std::wstring& folder);

    // The folder, as the ledger reads it.
    const std::wstring& Folder() const { return m_folder; }
    std::optional<LedgerFailure> Append(const std::string& fileName, const std::string& header,
                                        const std::string& line) override;

    // Makes sure the record can be kept: the folder exists (created when missing) and
    // takes files.
    std::optional<RecordFailure> Check() const;
    // Appends line to the folder's file fileName, as Append does.
    std::optional<RecordFailure> Write(const std::wstring& fileName, const std::string& header,
                                       const std::string& line) const;

private:
    std::wstring m_folder; // full path, no long-path prefix
};

// The current UTC time, the local time's difference from it, and this computer's name
// (UTF-8), as the record shows them.
RecordTime RecordTimeNow();
int UtcOffsetMinutesNow();
std::string ComputerName();
