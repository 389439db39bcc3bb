#pragma once
// What a ledger server on this machine meets besides a dropped connection: a relay in front of
// it that loses the replies to changes, its processes stopped a while, a constraint a database
// administrator adds and takes away again. Each runs beside the stations as their setup's fault.
#include "bench/LedgerStations.h"

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// A TCP relay on a loopback port in front of the server. It hands every byte on, but now and
// then, once a station has sent a change (an INSERT, an UPDATE, a COMMIT), it swallows the
// server's reply and ends the connection: the server did the work, the station never hears.
class CReplyRelay {
public:
    explicit CReplyRelay(int serverPort);
    CReplyRelay(const CReplyRelay&) = delete;
    CReplyRelay& operator=(const CReplyRelay&) = delete;
    ~CReplyRelay();

    int Port() const { return m_port; }
    // Relays until done, losing a reply about every loseEvery: how many it lost.
    long long Serve(const std::atomic<bool>& done, std::chrono::milliseconds loseEvery, unsigned seed);

private:
    int m_listener = -1;
    int m_serverPort = 0;
    int m_port = 0;
};

// The connection string with its port replaced: the same server reached through a relay.
std::string ThroughPort(const std::string& connection, int port);

// The server's processes that serve the database's other connections, and with postmaster the
// one that accepts new ones; stopped (SIGSTOP) until the object goes.
class CStoppedServer {
public:
    CStoppedServer(const std::string& connection, bool postmaster);
    CStoppedServer(const CStoppedServer&) = delete;
    CStoppedServer& operator=(const CStoppedServer&) = delete;
    ~CStoppedServer();
    bool StoppedAny() const { return !m_stopped.empty(); }

private:
    std::vector<pid_t> m_stopped;
};

// Stops the whole server, postmaster included, for hang about every every, until done: how often.
long long HangServer(const std::string& connection, const std::atomic<bool>& done, std::chrono::milliseconds every,
                     std::chrono::milliseconds hang, unsigned seed);

// A CHECK on the identities' table that refuses the kind's identities ending in 7, added for
// refuse about every every, as a DBA who limits an order's range and then lifts the limit: how often.
long long RefuseSome(const std::string& connection, std::string_view kind, const std::atomic<bool>& done,
                     std::chrono::milliseconds every, std::chrono::milliseconds refuse);
