#pragma once
#include "ledger/Journal.h"
#include "ledger/ViewedLedger.h"
#include "ledger/RecordFolder.h"

#include <filesystem>
#include <map>

// The ledger kept in the records folder: the journal files of every station and every day
// there are the ledger. Each station writes only its own files (one per reader port and
// day), so no two processes ever append to one file; every station reads them all.
// A reservation reads what the other stations wrote since, puts its row on record and reads
// again: when another station reserved the same identity meanwhile, both refuse it, so
// that no two tags get it even when the two rows land at the same moment.
class CFileLedger final : public CViewedLedger {
public:
    CFileLedger(std::filesystem::path folder, CRecordFolder& writer, std::string programVersion);

    std::optional<LedgerFailure> Load() override;
    Reservation Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure) override;
    std::optional<LedgerFailure> Record(const LedgerEntry& entry) override;

    // Rows found that this version cannot read, in all files read.
    long long MalformedRows() const;

private:
    struct FileRead {
        std::uintmax_t taken = 0; // bytes of complete lines read
        CJournalReader reader;
    };
    // What a reservation watches for while the files are read again after its row.
    struct Watch {
        const LedgerEntry* reservation = nullptr;
        bool ownRowRead = false;
        bool otherStation = false;
    };

    // Reads what the files gained since they were last read.
    std::optional<LedgerFailure> Refresh();
    std::optional<LedgerFailure> ReadFile(const std::filesystem::path& path, std::uintmax_t size, FileRead& file);
    void Take(const LedgerEntry& entry);
    std::optional<LedgerFailure> Append(const LedgerEntry& entry);

    const std::filesystem::path m_folder;
    CRecordFolder& m_writer;
    const std::string m_programVersion;
    std::map<std::filesystem::path, FileRead> m_files;
    Watch m_watch;
};
