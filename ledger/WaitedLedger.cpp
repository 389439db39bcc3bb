/*
 * Puts a limit on how long a caller waits for another ledger: that ledger belongs to a worker
 * thread, and Ask queues a call there and waits in slices until it is answered or given up. Giving
 * up abandons the worker and keeps the reason in m_gone; later calls then get no answer at once,
 * until Load connects anew. Look builds on Ask for lookups, which return a default and leave the
 * failure for LookupFailure to tell.
 */
#include "ledger/WaitedLedger.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#endif

#include <algorithm>
#include <deque>
#include <string>
#include <thread>
#include <utility>

namespace {

// How long the first look at a call waits before the station's wait is told: most calls have
// answered by then.
constexpr std::chrono::milliseconds kWaitSlice{40};

// A lock and the condition its holders wait for. Windows' own wake a waiting thread some twenty
// times sooner under Wine than the threads library's, and a station waits so for every call.
class CMonitor {
public:
#ifdef _WIN32
    void Lock() { ::AcquireSRWLockExclusive(&m_lock); }
    void Unlock() { ::ReleaseSRWLockExclusive(&m_lock); }
    // Unlocked meanwhile; at most timeout, or until NotifyAll.
    void Wait(std::chrono::milliseconds timeout)
    {
        ::SleepConditionVariableSRW(&m_changed, &m_lock, static_cast<DWORD>(timeout.count()), 0);
    }
    void WaitForever() { ::SleepConditionVariableSRW(&m_changed, &m_lock, INFINITE, 0); }
    void NotifyAll() { ::WakeAllConditionVariable(&m_changed); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_changed = CONDITION_VARIABLE_INIT;
#else
    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }
    void Wait(std::chrono::milliseconds timeout)
    {
        // The caller already holds the lock, so it is adopted, and afterwards released from the
        // guard without unlocking: the caller's own Unlock is still due.
        std::unique_lock lock(m_lock, std::adopt_lock);
        m_changed.wait_for(lock, timeout);
        lock.release();
    }
    void WaitForever()
    {
        std::unique_lock lock(m_lock, std::adopt_lock);
        m_changed.wait(lock);
        lock.release();
    }
    void NotifyAll() { m_changed.notify_all(); }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
#endif
};

// Holds the monitor for a scope. The lock may be let go in between, as Run does, but must be held
// again when the scope ends.
class CLocked {
public:
    explicit CLocked(CMonitor& monitor) : m_monitor(monitor) { m_monitor.Lock(); }
    CLocked(const CLocked&) = delete;
    CLocked& operator=(const CLocked&) = delete;
    ~CLocked() { m_monitor.Unlock(); }

private:
    CMonitor& m_monitor;
};

} // namespace

// One thread that runs a server's calls one after another. Given up, it finishes the call at
// hand, drops the server's ledger and ends, with nobody waiting for it.
class CWaitedLedger::CServerThread {
public:
    explicit CServerThread(std::unique_ptr<CLedger> ledger) : m_shared(std::make_shared<Shared>())
    {
        m_shared->ledger = std::move(ledger);
        // The thread has its own share of Shared, so after a detach the monitor, queue and ledger
        // last until Serve returns.
        m_thread = std::thread([shared = m_shared] { shared->Serve(); });
    }
    CServerThread(const CServerThread&) = delete;
    CServerThread& operator=(const CServerThread&) = delete;
    // Waits for a call that is still running only when it was not given up.
    ~CServerThread()
    {
        {
            CLocked locked(m_shared->monitor);
            // Set under the lock, so that Serve cannot find quit false and then sleep through the
            // notice.
            m_shared->quit = true;
            m_shared->monitor.NotifyAll();
        }
        if (m_givenUp)
            m_thread.detach();
        else
            m_thread.join();
    }

    // Runs call on the thread and waits for its answer, slice by slice, while keepWaiting
    // (given how long it has waited) says so: nothing when it stopped waiting.
    template <typename Answer, typename KeepWaiting>
    std::optional<Answer> Run(std::function<Answer(CLedger&)> call, KeepWaiting keepWaiting)
    {
        // Shared with the queued call, which may finish after Run has returned; its answer then
        // goes where nobody reads it.
        auto answer = std::make_shared<std::optional<Answer>>();
        CLocked locked(m_shared->monitor);
        m_shared->calls.push_back([answer, call = std::move(call)](CLedger& ledger, CMonitor& monitor) {
            // The call runs unlocked, so that the waiting side can go on timing it; only storing
            // the answer takes the lock.
            Answer given = call(ledger);
            CLocked answered(monitor);
            *answer = std::move(given);
        });
        m_shared->monitor.NotifyAll();
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            // A wake may come early or without cause, so the answer itself is tested, not the
            // reason for waking.
            m_shared->monitor.Wait(kWaitSlice);
            if (answer->has_value())
                return std::move(*answer);
            // The worker needs the lock to store its answer, so it is not held while keepWaiting
            // runs.
            m_shared->monitor.Unlock();
            const bool keep = keepWaiting(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start));
            m_shared->monitor.Lock();
            // The answer may have come while the lock was open, its notice unheard. It is taken
            // even when keepWaiting has just said no.
            if (answer->has_value())
                return std::move(*answer);
            if (!keep)
                return std::nullopt;
        }
    }
    // Must come before the destructor, which then detaches instead of joining; the worker itself
    // does not read it.
    void GiveUp() { m_givenUp = true; }

private:
    // What both threads use: calls and quit only under the monitor, ledger only by the worker once
    // it runs.
    struct Shared {
        CMonitor monitor;
        std::deque<std::function<void(CLedger&, CMonitor&)>> calls;
        bool quit = false;
        std::unique_ptr<CLedger> ledger;

        void Serve()
        {
            for (;;) {
                std::function<void(CLedger&, CMonitor&)> call;
                {
                    CLocked locked(monitor);
                    while (!quit && calls.empty())
                        monitor.WaitForever();
                    // Calls already queued are run even after quit; the thread ends only when none
                    // is left.
                    if (calls.empty())
                        break;
                    call = std::move(calls.front());
                    calls.pop_front();
                }
                call(*ledger, monitor);
                CLocked locked(monitor);
                monitor.NotifyAll();
            }
            // The ledger is dropped on this thread, so a slow close does not hold up a caller that
            // gave up.
            ledger.reset();
        }
    };

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    bool m_givenUp = false;
};

// The connection is made on the caller's thread, outside the time limit. m_connect must be
// initialised before m_server, which calls it.
CWaitedLedger::CWaitedLedger(Connect connect, std::wstring where, ServerWait wait)
    : m_connect(std::move(connect)), m_where(std::move(where)), m_wait(wait),
      m_server(std::make_unique<CServerThread>(m_connect()))
{
}

// Defined here because CServerThread is complete only in this file.
CWaitedLedger::~CWaitedLedger() = default;

template <typename Answer>
std::optional<Answer> CWaitedLedger::Ask(std::function<Answer(CLedger&)> call) const
{
    if (!m_server)
        return std::nullopt;
    std::optional<std::wstring> givenUp;
    std::optional<Answer> answer = m_server->Run(std::move(call), [&](std::chrono::milliseconds waited) {
        // The limit is tested first, so a wait that is both too long and stopped is reported as
        // the server's silence.
        if (waited >= m_wait.timeout)
            givenUp = L"the server did not answer within " + std::to_wstring(m_wait.timeout.count()) + L" s";
        else if (m_wait.wait && !m_wait.wait->KeepWaiting(waited))
            givenUp = L"the series was stopped while waiting for the server";
        return !givenUp;
    });
    // Told also when the answer came within the first slice and KeepWaiting was not asked.
    if (m_wait.wait)
        m_wait.wait->WaitEnded();
    if (!answer) {
        // Run returns nothing only after the callback has refused, so givenUp is set here.
        m_gone = LedgerFailure{m_where, *givenUp, true};
        // Without this the reset below would join the thread and wait for the very call that was
        // given up.
        m_server->GiveUp();
        m_server.reset();
    }
    return answer;
}

template <typename Answer>
Answer CWaitedLedger::Look(std::function<Answer(CLedger&)> call, Answer none) const
{
    if (std::optional<Answer> answer = Ask(std::move(call)))
        return std::move(*answer);
    // The first failure is kept until Load, since the default alone looks like an honest "not
    // found".
    if (!m_lookupFailure)
        m_lookupFailure = m_gone;
    return none;
}

std::optional<LedgerFailure> CWaitedLedger::Load()
{
    m_lookupFailure.reset();
    if (!m_server) {
        // An abandoned thread may still be at its last call; this one has a ledger of its own.
        // m_gone is cleared only once connecting has succeeded.
        m_server = std::make_unique<CServerThread>(m_connect());
        m_gone.reset();
    }
    // The outer optional tells whether the server answered, the inner one whether loading failed.
    if (std::optional<std::optional<LedgerFailure>> loaded = Ask<std::optional<LedgerFailure>>([](CLedger& server) { return server.Load(); }))
        return *loaded;
    return m_gone;
}

std::optional<LedgerEntry> CWaitedLedger::Find(std::string_view kind, std::string_view identity) const
{
    // The views are copied into strings because a call given up may still read them after the
    // caller's text is gone.
    return Look<std::optional<LedgerEntry>>(
        [kind = std::string(kind), identity = std::string(identity)](CLedger& server) { return server.Find(kind, identity); },
        std::nullopt);
}

std::optional<LedgerEntry> CWaitedLedger::FindChip(std::string_view chipSerial) const
{
    return Look<std::optional<LedgerEntry>>(
        [chipSerial = std::string(chipSerial)](CLedger& server) { return server.FindChip(chipSerial); }, std::nullopt);
}

long long CWaitedLedger::LastRun(std::string_view station, std::string_view port) const
{
    // Asks without Look, so no answer gives 0 and leaves m_lookupFailure alone; LookupFailure
    // still tells of it through m_gone.
    return Ask<long long>([station = std::string(station), port = std::string(port)](CLedger& server) {
               return server.LastRun(station, port);
           }).value_or(0);
}

std::optional<LedgerEntry> CWaitedLedger::LastCounted(std::string_view station, std::string_view port) const
{
    return Look<std::optional<LedgerEntry>>(
        [station = std::string(station), port = std::string(port)](CLedger& server) {
            return server.LastCounted(station, port);
        },
        std::nullopt);
}

Reservation CWaitedLedger::Reserve(const LedgerEntry& entry, std::optional<LedgerFailure>& failure)
{
    using Answer = std::pair<Reservation, std::optional<LedgerFailure>>;
    const std::optional<Answer> answer = Ask<Answer>([entry](CLedger& server) {
        // The worker writes to its own variable, not to the caller's failure, which may no longer
        // exist when a late call ends.
        std::optional<LedgerFailure> refused;
        const Reservation reservation = server.Reserve(entry, refused);
        return Answer{reservation, refused};
    });
    if (!answer) {
        // The abandoned call may still go through, so Failed does not prove here that nothing was
        // reserved.
        failure = m_gone;
        return Reservation::Failed;
    }
    failure = answer->second;
    return answer->first;
}

std::optional<LedgerFailure> CWaitedLedger::Record(const LedgerEntry& entry)
{
    if (std::optional<std::optional<LedgerFailure>> recorded =
            Ask<std::optional<LedgerFailure>>([entry](CLedger& server) { return server.Record(entry); }))
        return *recorded;
    // As in Reserve, the entry may yet be recorded after this failure is returned.
    return m_gone;
}

std::optional<LedgerFailure> CWaitedLedger::LookupFailure() const
{
    if (m_lookupFailure)
        return m_lookupFailure;
    // m_gone serves when this question itself gets no answer, or when the server was given up
    // before.
    return Ask<std::optional<LedgerFailure>>([](CLedger& server) { return server.LookupFailure(); }).value_or(m_gone);
}

// A slice at a time, each waited on for itself: a long list is no server that does not answer.
std::vector<std::size_t> CWaitedLedger::PositionsAmong(std::span<const std::string> identities, Among question) const
{
    // With 2500 identities the server is asked about 1000, 1000 and 500, each time with a fresh
    // time limit.
    constexpr std::size_t kSlice = 1000;
    std::vector<std::size_t> positions;
    for (std::size_t start = 0; start < identities.size(); start += kSlice) {
        const std::span<const std::string> slice = identities.subspan(start, std::min(kSlice, identities.size() - start));
        const std::vector<std::size_t> found = Look<std::vector<std::size_t>>(
            [question, slice = std::vector<std::string>(slice.begin(), slice.end())](CLedger& server) {
                return question(server, slice);
            },
            {});
        for (const std::size_t position : found)
            positions.push_back(start + position);
        // The positions found so far are still returned, so callers need LookupFailure to tell a
        // partial list from a full one.
        if (m_lookupFailure)
            break;
    }
    return positions;
}

std::vector<std::size_t> CWaitedLedger::IssuedAmong(std::string_view kind, std::span<const std::string> identities) const
{
    return PositionsAmong(identities, [kind = std::string(kind)](const CLedger& server, std::span<const std::string> slice) {
        return server.IssuedAmong(kind, slice);
    });
}

std::vector<std::size_t> CWaitedLedger::ReservedAmong(std::string_view kind, std::span<const std::string> identities,
                                                      std::string_view station, std::string_view port) const
{
    // The question is copied into each slice's call, so it too owns its strings.
    return PositionsAmong(identities, [kind = std::string(kind), station = std::string(station), port = std::string(port)](
                                          const CLedger& server, std::span<const std::string> slice) {
        return server.ReservedAmong(kind, slice, station, port);
    });
}
