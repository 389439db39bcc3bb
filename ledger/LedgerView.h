#pragma once
#include "ledger/Ledger.h"

#include <map>
#include <string>
#include <unordered_map>

// What a ledger knows, in memory: the latest state of every identity, the counted chips
// and every station's last run, built from entries in the order they were put on record.
class CLedgerView {
public:
    void Add(const LedgerEntry& entry);
    void Clear();

    std::optional<LedgerEntry> Find(std::string_view kind, std::string_view identity) const;
    std::optional<LedgerEntry> FindChip(std::string_view chipSerial) const;
    long long LastRun(std::string_view station, std::string_view port) const;
    // Whether a reservation of entry's identity must be refused: the identity was issued,
    // other than by this very run (a run may write an identity again that it reserved).
    bool Taken(const LedgerEntry& entry) const;

private:
    static std::string Key(std::string_view first, std::string_view second);

    std::unordered_map<std::string, LedgerEntry> m_identities; // by kind and identity
    std::unordered_map<std::string, LedgerEntry> m_chips;      // counted, by chip serial
    std::map<std::string, long long> m_runs;                   // by station and port
};
