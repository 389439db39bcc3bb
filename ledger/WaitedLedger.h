#pragma once
#include "ledger/Ledger.h"
#include "ledger/LedgerWait.h"

#include <functional>
#include <memory>

// A ledger server that cannot hold the station still: each call runs on a thread of the
// server's own while the station waits as its CLedgerWait says, at most the wait's timeout.
// A call not answered in time, or given up by the operator, fails like a lost connection:
// its late answer is thrown away, the server is left to finish it alone, and every call
// fails at once with the same reason until the next Load connects a new server.
class CWaitedLedger final : public CLedger {
public:
    // Makes the server's ledger, not connected yet: at the start, and anew at the Load after a
    // call was given up.
    using Connect = std::function<std::unique_ptr<CLedger>()>;
    // where: the server as a failure names it.
    CWaitedLedger(Connect connect, std::wstring where, ServerWait wait);
    ~CWaitedLedger() override;

    std::optional<LedgerFailure> Load() override;
    std::optional<LedgerEntry> Find(std::string_view kind, std::string_view identity) const override;
    std::optional<LedgerEntry> FindChip(std::string_view chipSerial) const override;
    long long LastRun(std::string_view station, std::string_view port) const override;
    std::optional<LedgerEntry> LastCounted(std::string_view station, std::string_view port) const override;
    Reservation Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure) override;
    std::optional<LedgerFailure> Record(const LedgerEntry& entry) override;
    std::optional<LedgerFailure> LookupFailure() const override;
    std::vector<std::size_t> IssuedAmong(std::string_view kind, std::span<const std::string> identities) const override;
    std::vector<std::size_t> ReservedAmong(std::string_view kind, std::span<const std::string> identities,
                                           std::string_view station, std::string_view port) const override;

    class CServerThread;

private:
    // Runs call on the server's thread and waits for its answer: nothing when the server was
    // given up (m_gone says why).
    template <typename Answer>
    std::optional<Answer> Ask(std::function<Answer(CLedger&)> call) const;
    // A look-up's answer, or none when it got none (a look-up failure until the next Load).
    template <typename Answer>
    Answer Look(std::function<Answer(CLedger&)> call, Answer none) const;

    // A question about many identities, asked of the server about some of them.
    using Among = std::function<std::vector<std::size_t>(const CLedger& server, std::span<const std::string> identities)>;
    std::vector<std::size_t> PositionsAmong(std::span<const std::string> identities, Among question) const;

    Connect m_connect;
    std::wstring m_where;
    ServerWait m_wait;
    mutable std::unique_ptr<CServerThread> m_server; // nothing once given up, until Load
    mutable std::optional<LedgerFailure> m_gone;     // why the server was given up
    mutable std::optional<LedgerFailure> m_lookupFailure; // a look-up given up, until Load
};
