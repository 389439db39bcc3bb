#pragma once
#include "ledger/RecordFolder.h"

#include <optional>
#include <string>
#include <vector>

// The production record on disk: in the record folder, the file of the row's day,
// created with the header line and otherwise only ever appended to. Every line reaches
// the disk (flushed) before Append returns; the file is opened for each line, so that a
// new day, a removed file or a folder that comes back is taken as it is found. While a
// line is appended no other process may write the file.
class CRecordFile final : public CRecordFolder {
public:
    // The folder the settings file names ([Records] Folder; a relative path is taken from
    // the program's folder); else the machine's common application data folder for an
    // installed copy, whoever runs it, or "records" beside a portable one.
    static CRecordFile Configured();
    explicit CRecordFile(const std::wstring& folder);

    // The folder, as the boxes name it.
    const std::wstring& Folder() const { return m_folder; }
    // The folder as the ledger reads it: by its short name where its files' paths would reach
    // MAX_PATH (the folder is created for it).
    std::wstring ReadableFolder() const;
    std::optional<LedgerFailure> Append(const std::string& fileName, const std::string& header,
                                        const std::string& line) override;

    // The other folders holding journal files where this copy may have kept its records before
    // (beside the program, the common data folder, or the program folder's virtualised copy for
    // this user), when the settings name no folder. A series must not start on a ledger that lacks them.
    std::vector<std::wstring> RecordsElsewhere() const;
    // Makes sure the record can be kept: the folder exists (created when missing) and
    // takes files.
    std::optional<LedgerFailure> Check() const;

private:
    std::wstring m_folder; // full path, no long-path prefix
};
