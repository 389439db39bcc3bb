#pragma once
#include "ledger/Journal.h"
#include "ledger/LedgerIndex.h"
#include "ledger/RecordFolder.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

// The ledger kept in the records folder: the journal files of every station and every day
// there are the ledger. Each station writes only its own files (one per reader port and
// day), so no two processes ever append to one file; every station reads them all, and the
// files moved into the folder's archive folder (any folder below it) too.
// A reservation reads what the other stations wrote since, puts its row on record and reads
// again: when another station reserved the same identity meanwhile, both refuse it, so
// that no two tags get it even when the two rows land at the same moment.
// What the files say is kept in the station's own index, brought up to date from them at
// every Load: the index is never trusted beyond what the files still show.
class CFileLedger final : public CLedger {
public:
    // How far a reading of the journals has come: bytes read of the bytes to read.
    using Progress = std::function<void(std::uintmax_t read, std::uintmax_t total)>;

    // index: the file of the station's index of this folder, on the station's own disk
    // (never in a shared folder); made when missing. Empty: a private index, made at the
    // first Load and gone with the ledger. Ledgers of one process share an index (they are
    // used from one thread); a ledger whose index another process holds, or that must make
    // anew an index another ledger shares, keeps a private one.
    CFileLedger(std::filesystem::path folder, CRecordFolder& writer, std::string programVersion,
                std::filesystem::path index = {});
    ~CFileLedger() override;

    // Told while Load reads the journals, after every few megabytes.
    void OnProgress(Progress progress) { m_progress = std::move(progress); }

    std::optional<LedgerFailure> Load() override;
    std::optional<LedgerEntry> Find(std::string_view kind, std::string_view identity) const override;
    std::optional<LedgerEntry> FindChip(std::string_view chipSerial) const override;
    long long LastRun(std::string_view station, std::string_view port) const override;
    std::optional<LedgerEntry> LastCounted(std::string_view station, std::string_view port) const override;
    Reservation Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure) override;
    std::optional<LedgerFailure> Record(const LedgerEntry& entry) override;
    std::optional<LedgerFailure> LookupFailure() const override { return m_lookupFailure; }

    // Rows found that this version cannot read, in all files read.
    long long MalformedRows() const;

private:
    // A journal file as the folder shows it now.
    struct Journal {
        std::string name; // relative to the folder, with forward slashes
        std::filesystem::path path;
        std::uintmax_t size = 0;
        long long modified = 0;
    };
    struct FileRead {
        CLedgerIndex::JournalFile indexed;
        std::string tail; // the last bytes read, up to CLedgerIndex::kTail
        bool primed = false; // the reader knows the file's columns
        CJournalReader reader;
    };
    // What a reservation, or another row put on record, watches for while the files are
    // read again after its row.
    struct Watch {
        const LedgerEntry* reservation = nullptr;
        const LedgerEntry* recorded = nullptr;
        bool ownRowRead = false;
        bool otherStation = false;
        bool recordedRead = false;
    };
    // Bytes read of the bytes a Load reads.
    struct Reading {
        std::uintmax_t read = 0;
        std::uintmax_t total = 0;
    };

    std::optional<LedgerFailure> ListJournals(bool archived, std::vector<Journal>& journals) const;
    std::optional<LedgerFailure> CatchUp(const std::vector<Journal>& journals);
    // Whether the index's files still hold what it read of them; their tails are kept meanwhile.
    std::optional<LedgerFailure> Verify(const std::vector<Journal>& journals, std::map<std::string, FileRead>& files,
                                        bool& trusted) const;
    // The index at m_indexPath, shared with the other ledgers of the process that use it.
    std::shared_ptr<CLedgerIndex> OpenIndex() const;
    void DropIndex();
    // Reads what the files gained since they were last read.
    std::optional<LedgerFailure> Refresh();
    std::optional<LedgerFailure> ReadFile(const Journal& journal, FileRead& file, Reading* reading);
    void Take(const LedgerEntry& entry);
    std::optional<LedgerFailure> Append(const LedgerEntry& entry);
    CLedgerIndex& Index() const;
    LedgerFailure IndexFailure(const std::exception& error) const;
    template <typename Answer>
    Answer Ask(const std::function<Answer(CLedgerIndex&)>& question) const;

    const std::filesystem::path m_folder;
    CRecordFolder& m_writer;
    const std::string m_programVersion;
    std::filesystem::path m_indexPath;
    std::shared_ptr<CLedgerIndex> m_index;
    std::map<std::string, FileRead> m_files; // by name
    Progress m_progress;
    Watch m_watch;
    mutable std::optional<LedgerFailure> m_lookupFailure;
};
