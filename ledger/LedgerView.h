#pragma once
#include "ledger/Ledger.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>

// What a ledger knows, in memory: the latest state of every identity, the counted chips
// and every station's last run, built from entries as they are read or made. Kept compact
// (a million entries load in well under a second): station, port, kind, chip and list file
// names are stored once, identities as packed digits.
class CLedgerView {
public:
    // An entry already added may be added again (a journal read twice): it changes nothing.
    void Add(const LedgerEntry& entry);
    void Clear();
    // Makes room for about this many more identities at once, rather than as they come.
    void Expect(std::size_t identities);

    std::optional<LedgerEntry> Find(std::string_view kind, std::string_view identity) const;
    std::optional<LedgerEntry> FindChip(std::string_view chipSerial) const;
    long long LastRun(std::string_view station, std::string_view port) const;
    std::optional<LedgerEntry> LastCounted(std::string_view station, std::string_view port) const;
    // Whether a reservation of entry's identity must be refused: the identity was counted,
    // or issued other than by this very run (a run may write again an identity it reserved).
    bool Taken(const LedgerEntry& entry) const;

private:
    struct Held {
        EntryState state;
        RecordTime time;
        int utcOffsetMinutes;
        std::uint32_t station, port, kind, chip, listFile;
        long long run;
        std::optional<long long> counter, listEntry, listLine;
        std::string chipSerial;
    };
    using Identities = std::unordered_map<std::string, Held>;
    // A station's reader: the numbers of its station and port texts.
    using Reader = std::pair<std::uint32_t, std::uint32_t>;

    // The number of a text kept once; hint is the number the same field had last time.
    std::uint32_t Intern(std::string_view text, std::uint32_t& hint);
    std::optional<std::uint32_t> Known(std::string_view text) const;
    std::optional<Reader> KnownReader(std::string_view station, std::string_view port) const;
    static std::string Key(std::uint32_t kind, std::string_view identity);
    LedgerEntry Entry(const Identities::value_type& held) const;

    std::deque<std::string> m_texts;
    std::unordered_map<std::string_view, std::uint32_t> m_textIds;
    Identities m_identities;                                    // by kind and identity
    std::unordered_map<std::string, const Identities::value_type*> m_chips; // by chip serial
    std::map<Reader, long long> m_runs; // the last run number
    struct LastCount {
        const Identities::value_type* at;
        RecordTime time;
    };
    std::map<Reader, LastCount> m_lastCounts; // the tag counted last
    // Rows come in runs of one station, port, kind, chip and list file.
    struct Hints {
        std::uint32_t station = 0, port = 0, kind = 0, chip = 0, listFile = 0;
    } m_hints;
};
