// A reply from the ledger server that never came: the server took the reservation or the row,
// or did not, and the station must find out which before it says anything, and make its copy
// agree with the server at the latest at the next Load.
#include "ledger/MemoryLedger.h"
#include "ledger/MirroredLedger.h"
#include "ledger/LedgerRelay.h"

#include <gtest/gtest.h>

namespace {

enum class Fault {
    NotSent,   // the link dropped before the server saw the call
    ReplyLost, // the server took it; its answer was lost
    GivenUp,   // the station stopped waiting; the server took it later
};

const LedgerFailure kLost{L"ledger-server/production", L"the connection was lost", true};

// A server holding its rows in memory, whose next change meets a fault, and which may then be
// away (no connection to be had) until told otherwise.
class CFlakyServer final : public CLedgerRelay {
public:
    CFlakyServer() : CLedgerRelay(m_rows) {}

    std::optional<LedgerFailure> Load() override
    {
        if (away)
            return kLost;
        m_gone = m_lookupFailed = false;
        return std::nullopt;
    }
    std::optional<LedgerEntry> Find(std::string_view kind, std::string_view identity) const override
    {
        m_lookupFailed = m_lookupFailed || away || m_gone;
        return m_lookupFailed ? std::nullopt : CLedgerRelay::Find(kind, identity);
    }
    std::optional<LedgerFailure> LookupFailure() const override
    {
        return m_lookupFailed || m_gone ? std::optional(kLost) : std::nullopt;
    }
    Reservation Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure) override
    {
        if (!fault)
            return CLedgerRelay::Reserve(entry, failure);
        if (*fault != Fault::NotSent)
            CLedgerRelay::Reserve(entry, failure);
        failure = Faulted();
        return Reservation::Failed;
    }
    std::optional<LedgerFailure> Record(const LedgerEntry& entry) override
    {
        if (!fault)
            return CLedgerRelay::Record(entry);
        if (*fault != Fault::NotSent)
            CLedgerRelay::Record(entry);
        return Faulted();
    }

    const CMemoryLedger& Rows() const { return m_rows; }

    std::optional<Fault> fault;
    bool awayAfterFault = false;
    bool away = false;

private:
    LedgerFailure Faulted()
    {
        m_gone = *fault == Fault::GivenUp;
        fault.reset();
        away = awayAfterFault;
        return kLost;
    }

    CMemoryLedger m_rows;
    bool m_gone = false;
    mutable bool m_lookupFailed = false;
};

LedgerEntry Entry(EntryState state)
{
    LedgerEntry entry;
    entry.state = state;
    entry.kind = entry.page = "EM4001 batch";
    entry.identity = "0100000007";
    entry.time = RecordTime{2026, 12, 18, 7, 30, 0, 125};
    entry.station = "STATION-2";
    entry.port = "COM3";
    entry.run = 12;
    return entry;
}

std::vector<EntryState> States(const CMemoryLedger& ledger)
{
    std::vector<EntryState> states;
    for (const LedgerEntry& entry : ledger.Entries())
        states.push_back(entry.state);
    return states;
}

} // namespace

TEST(LostReply, TheStationReadsTheServersRowBackAndItsCopyAgreesByTheNextLoad)
{
    using enum EntryState;
    const struct {
        const char* name;
        EntryState state; // of the call that meets the fault; a count follows a reservation
        Fault fault;
        bool away; // the server cannot be reached after the fault, until the next Load
        bool answered;
        std::vector<EntryState> copy, copyAfterLoad;
        std::optional<EntryState> server; // the identity's state there after the Load
    } cases[] = {
        {"reservation taken, reply lost", Reserved, Fault::ReplyLost, false, true, {Reserved}, {Reserved}, Reserved},
        {"count taken, reply lost", Counted, Fault::ReplyLost, false, true, {Reserved, Counted}, {Reserved, Counted}, Counted},
        {"reservation never sent", Reserved, Fault::NotSent, false, false, {}, {}, std::nullopt},
        {"count never sent", Counted, Fault::NotSent, false, false, {Reserved}, {Reserved}, Reserved},
        {"reservation taken, server away", Reserved, Fault::ReplyLost, true, false, {}, {Reserved, Released}, std::nullopt},
        {"count taken, server away", Counted, Fault::ReplyLost, true, false, {Reserved}, {Reserved, Counted}, Counted},
        {"reservation given up, taken late", Reserved, Fault::GivenUp, false, false, {}, {Reserved, Released}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = std::make_unique<CFlakyServer>();
        auto copy = std::make_unique<CMemoryLedger>();
        CFlakyServer& flaky = *server;
        const CMemoryLedger& kept = *copy;
        CMirroredLedger station(std::move(server), std::move(copy));
        ASSERT_FALSE(station.Load());
        std::optional<LedgerFailure> failure;
        if (c.state == Counted) {
            ASSERT_EQ(station.Reserve(Entry(Reserved), failure), Reservation::Reserved);
        }

        flaky.fault = c.fault;
        flaky.awayAfterFault = c.away;
        if (c.state == Reserved)
            EXPECT_EQ(station.Reserve(Entry(Reserved), failure) == Reservation::Reserved, c.answered);
        else
            EXPECT_EQ(!station.Record(Entry(Counted)), c.answered);
        EXPECT_EQ(States(kept), c.copy);

        flaky.away = false;
        ASSERT_FALSE(station.Load());
        EXPECT_EQ(States(kept), c.copyAfterLoad);
        const std::optional<LedgerEntry> row = flaky.Rows().Find("EM4001 batch", "0100000007");
        EXPECT_EQ(row ? std::optional(row->state) : std::nullopt, c.server);
        if (c.copyAfterLoad.size() == 2 && c.copyAfterLoad.back() == Released) {
            EXPECT_EQ(flaky.Rows().Entries().back().state, Released) << "the server's row released too";
            EXPECT_EQ(kept.Entries().back().note, "reply lost, nothing written");
        }
    }
}
