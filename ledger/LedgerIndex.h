#pragma once
#include "ledger/Ledger.h"
#include "ledger/SqliteStatement.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// What a records folder's journals say, kept on the station's own disk in an embedded
// database so that a series starts without reading them all again: the latest state of
// every identity, the counted chips, every reader's last run and last count, and how far
// each journal file was read with a checksum of what was read. Answers as CLedgerView does;
// its rows are always those of the files as far as they were read. Every failure throws
// CSqliteError.
class CLedgerIndex {
public:
    // How far one journal file was read.
    struct JournalFile {
        std::uint64_t taken = 0;    // bytes of complete lines read
        std::uint64_t checksum = 0; // of those bytes
        std::uint64_t tail = 0;     // of the last kTail of them
        long long modified = 0;     // the file's time of last change when it was read
        long long malformed = 0;    // rows found that this version cannot read
    };
    static constexpr std::size_t kTail = 4096;

    // Opens the index at path, made when missing; an empty path makes a private one that
    // lasts as long as the object.
    explicit CLedgerIndex(const std::filesystem::path& path);
    ~CLedgerIndex();
    // Deletes the index at path with what its database keeps beside it.
    static void Remove(const std::filesystem::path& path);

    // Whether the index holds a complete reading of the folder, made by this version.
    bool Complete(std::string_view folder);
    // Starts a new reading of the folder on an empty index, unsafe for a power failure
    // until Completed: reading the journals again is the way back.
    void Start(std::string_view folder);
    void Completed();
    // A file's rows may have changed under a reading: the next Load reads them all again.
    void Doubt();

    void Begin();
    void Commit();
    // Gives up a transaction a failure left open; the index is then no longer used.
    void Abandon();
    bool Abandoned() const { return m_abandoned; }

    // Every journal file read, by its name relative to the folder.
    std::map<std::string, JournalFile> Files();
    void PutFile(const std::string& name, const JournalFile& file);

    // An entry already added may be added again (a journal read twice): it changes nothing.
    void Add(const LedgerEntry& entry);
    std::optional<LedgerEntry> Find(std::string_view kind, std::string_view identity);
    std::optional<LedgerEntry> FindChip(std::string_view chipSerial);
    long long LastRun(std::string_view station, std::string_view port) const;
    std::optional<LedgerEntry> LastCounted(std::string_view station, std::string_view port);
    // Whether a reservation of entry's identity must be refused: the identity was counted,
    // or issued other than by this very run (a run may write again an identity it reserved).
    bool Taken(const LedgerEntry& entry);

private:
    using Reader = std::pair<long long, long long>; // the numbers of its station and port
    struct ReaderState {
        long long run = 0;
        std::optional<long long> lastKind; // the identity counted last, and when
        std::string lastIdentity;
        long long lastTime = 0;
        bool changed = false;
    };
    struct Statements;

    void MakeTables();
    void Prepare();
    std::string Meta(const char* key);
    void PutMeta(const char* key, std::string_view value);
    // The number of a text kept once; hint is the number the same field had last time.
    long long Name(const std::string& text, long long& hint);
    std::optional<long long> KnownName(std::string_view text) const;
    std::optional<Reader> KnownReader(std::string_view station, std::string_view port) const;
    std::optional<LedgerEntry> Held(long long kind, std::string_view packed);
    LedgerEntry Entry(const CSqliteStatement& row, long long kind, std::string_view packed) const;

    std::unique_ptr<CSqliteDatabase> m_db;
    std::unique_ptr<Statements> m_statements;
    std::vector<std::string> m_names;
    std::unordered_map<std::string, long long> m_nameIds;
    std::map<Reader, ReaderState> m_readers;
    bool m_abandoned = false;
    struct Hints {
        long long station = -1, port = -1, kind = -1, chip = -1, listFile = -1;
    } m_hints;
};
