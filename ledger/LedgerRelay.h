/*
 * Hands each ledger call, with its arguments unchanged, to a second ledger held by reference and
 * returns that ledger's answer as it came. The forwarded calls run on the second ledger, so
 * whatever it calls on itself while answering does not come back through an override here. A
 * wrapper that has to see both reservations and records must therefore override both Reserve and
 * Record.
 */
#pragma once
#include "ledger/Ledger.h"

// A ledger that hands every call on to another: a wrapper overrides the calls it watches or
// changes and inherits the rest.
class CLedgerRelay : public CLedger {
public:
    // ledger must outlive the relay; it need not be built yet.
    explicit CLedgerRelay(CLedger& ledger) : m_next(ledger) {}

    std::optional<LedgerFailure> Load() override { return m_next.Load(); }
    std::optional<LedgerEntry> Find(std::string_view kind, std::string_view identity) const override
    {
        return m_next.Find(kind, identity);
    }
    std::optional<LedgerEntry> FindChip(std::string_view chipSerial) const override { return m_next.FindChip(chipSerial); }
    long long LastRun(std::string_view station, std::string_view port) const override
    {
        return m_next.LastRun(station, port);
    }
    std::optional<LedgerEntry> LastCounted(std::string_view station, std::string_view port) const override
    {
        return m_next.LastCounted(station, port);
    }
    // failure goes on by reference, so what the next ledger sets or clears there is what the
    // caller sees.
    Reservation Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure) override
    {
        return m_next.Reserve(entry, failure);
    }
    std::optional<LedgerFailure> Record(const LedgerEntry& entry) override { return m_next.Record(entry); }
    std::optional<LedgerFailure> LookupFailure() const override { return m_next.LookupFailure(); }
    std::vector<std::size_t> IssuedAmong(std::string_view kind, std::span<const std::string> identities) const override
    {
        return m_next.IssuedAmong(kind, identities);
    }
    std::vector<std::size_t> ReservedAmong(std::string_view kind, std::span<const std::string> identities,
                                           std::string_view station, std::string_view port) const override
    {
        return m_next.ReservedAmong(kind, identities, station, port);
    }

private:
    // Not owned. Const methods can still call non-const ones through it.
    CLedger& m_next;
};
