// The ledger server that does not answer: its processes stopped (SIGSTOP), as a hung server
// or a silent network leaves a station. A call gives up within the timeout, or at once when
// the operator stops; nothing reaches the station's copy; the next Load connects anew.
#include "OdbcTestServer.h"
#include "bench/LedgerFaults.h"
#include "ledger/MemoryLedger.h"
#include "ledger/MirroredLedger.h"
#include "ledger/OdbcLedger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An operator who presses Stop after a while; counts how often the wait was shown.
class CStopAfter final : public CLedgerWait {
public:
    explicit CStopAfter(std::chrono::milliseconds stopAt) : m_stopAt(stopAt) {}
    bool KeepWaiting(std::chrono::milliseconds waited) override
    {
        ++shown;
        return waited < m_stopAt;
    }
    void WaitEnded() override { ++ended; }

    int shown = 0, ended = 0;

private:
    std::chrono::milliseconds m_stopAt;
};

LedgerEntry Due(const std::string& kind, const std::string& identity)
{
    LedgerEntry entry;
    entry.kind = kind;
    entry.identity = identity;
    entry.station = "hung";
    entry.port = "COM1";
    entry.time = RecordTime{2026, 12, 18, 3, 0, 0, 0};
    return entry;
}

// The threads this process runs now.
std::ptrdiff_t ThreadsOfThisProcess()
{
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
}

class OdbcWait : public OnTestServer {
protected:
    void SetUp() override
    {
        OnTestServer::SetUp();
        m_threads = ThreadsOfThisProcess();
    }
    // A call given up on a stopped server ends on its own thread once the server goes on. Waited
    // for here, so that no thread is still inside the driver when the process's exit tears down
    // what the driver uses.
    void TearDown() override
    {
        const Clock::time_point start = Clock::now();
        while (ThreadsOfThisProcess() > m_threads && Clock::now() - start < 20s)
            std::this_thread::sleep_for(20ms);
        EXPECT_LE(ThreadsOfThisProcess(), m_threads) << "a given-up call still runs";
    }

    // A station with its copy in memory, waiting wait's way.
    std::unique_ptr<CLedger> Station(ServerWait wait)
    {
        auto copy = std::make_unique<CMemoryLedger>();
        m_copy = copy.get();
        return MakeLedger(m_connection, std::move(copy), wait);
    }

    CMemoryLedger* m_copy = nullptr;
    const std::string m_kind = UniqueKind();
    std::ptrdiff_t m_threads = 0;
};

// The test database's connections besides the one asking.
long long OtherConnections(const std::string& connection)
{
    COdbcConnection admin;
    EXPECT_FALSE(admin.Open(connection));
    COdbcStatement statement(admin);
    EXPECT_FALSE(statement.Execute("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                   "AND pid <> pg_backend_pid()"));
    std::optional<OdbcError> error;
    EXPECT_TRUE(statement.Fetch(error));
    return statement.Number(1).value_or(-1);
}

double Seconds(Clock::duration elapsed)
{
    return std::chrono::duration<double>(elapsed).count();
}

} // namespace

TEST_F(OdbcWait, AHungServerFailsEachCallWithinTheTimeoutUntilTheNextLoadConnectsAgain)
{
    const std::unique_ptr<CLedger> station = Station({2s, nullptr});
    ASSERT_FALSE(station->Load());
    std::optional<LedgerFailure> failure;
    {
        const CStoppedServer stopped(m_connection, false);
        ASSERT_TRUE(stopped.StoppedAny());
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(station->Reserve(Due(m_kind, "0000000001"), failure), Reservation::Failed);
        EXPECT_LT(Seconds(Clock::now() - start), 3.0);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->reason, L"the server did not answer within 2 s");
        EXPECT_FALSE(failure->where.empty());

        // Given up: every call fails at once, a look-up says why, nothing reached the copy.
        const Clock::time_point again = Clock::now();
        EXPECT_FALSE(station->Find(m_kind, "0000000002"));
        EXPECT_EQ(station->LookupFailure()->reason, failure->reason);
        EXPECT_EQ(station->Record(Due(m_kind, "0000000003"))->reason, failure->reason);
        EXPECT_LT(Seconds(Clock::now() - again), 0.5);
        EXPECT_FALSE(m_copy->Find(m_kind, "0000000001"));
    }
    ASSERT_FALSE(station->Load());
    EXPECT_FALSE(station->LookupFailure());
    EXPECT_EQ(station->Reserve(Due(m_kind, "0000000004"), failure), Reservation::Reserved);
    EXPECT_TRUE(m_copy->Find(m_kind, "0000000004"));
}

TEST_F(OdbcWait, AServerThatAcceptsNoConnectionFailsTheLoadWithinTheTimeout)
{
    const std::unique_ptr<CLedger> station = Station({2s, nullptr});
    const CStoppedServer stopped(m_connection, true);
    const Clock::time_point start = Clock::now();
    const std::optional<LedgerFailure> failure = station->Load();
    EXPECT_LT(Seconds(Clock::now() - start), 3.0);
    EXPECT_TRUE(failure); // the driver's own login timeout, or the station's
}

TEST_F(OdbcWait, StopWhileWaitingGivesTheCallUpAtOnceAndShowsTheWaitTillThen)
{
    CStopAfter operatorStops(30s); // the Load is not stopped: it checks the tables
    const std::unique_ptr<CLedger> station = Station({30s, &operatorStops});
    ASSERT_FALSE(station->Load());
    operatorStops = CStopAfter(300ms);
    std::optional<LedgerFailure> failure;
    {
        const CStoppedServer stopped(m_connection, false);
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(station->Reserve(Due(m_kind, "0000000001"), failure), Reservation::Failed);
        EXPECT_LT(Seconds(Clock::now() - start), 1.0);
        EXPECT_EQ(failure->reason, L"the series was stopped while waiting for the server");
        EXPECT_GE(operatorStops.shown, 3);
        EXPECT_EQ(operatorStops.ended, 1);
        EXPECT_FALSE(m_copy->Find(m_kind, "0000000001"));
    }
    // Answered at last, the given-up call's reservation stands on the server, unconfirmed,
    // and its connection goes.
    COdbcLedger server(m_connection);
    ASSERT_FALSE(server.Load());
    const Clock::time_point resumed = Clock::now();
    while (OtherConnections(m_connection) > 1 && Clock::now() - resumed < 5s)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(OtherConnections(m_connection), 1);
    EXPECT_EQ(server.Find(m_kind, "0000000001")->state, EntryState::Reserved);
}
