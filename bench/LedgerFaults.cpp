/*
 * Disturbs a database server while other threads work against it: replies are lost on the way,
 * processes frozen, rows refused by a constraint. The relay gets its port in the constructor, so
 * ThroughPort can put that port into a connection string before Serve runs. HangServer and
 * RefuseSome take their rhythm from Pause and reach the server over connections of their own. The
 * loops end on an atomic flag that the caller sets, and return how often their fault took place.
 * Freezing goes by process id and signal, so the server must run on this machine, under a user
 * this process may signal.
 */
#include "bench/LedgerFaults.h"

#include "ledger/OdbcConnection.h"
#include "ledger/OdbcStatement.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Port and address go in network byte order, as the socket calls expect. Port 0 asks bind for a
// free one.
sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// send may take fewer bytes than offered, so the rest is offered again: of 1000 bytes with 600
// taken, the second round sends the last 400. After false, part of the data may already have gone
// out.
bool SendAll(int socket, const char* data, ssize_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // would by default end the whole process.
        const ssize_t sent = ::send(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

// A station's connection through the relay: its socket, the server's, and whether the last
// thing the station sent was a change, whose reply may be lost.
struct RelayedConnection {
    int station = -1;
    int server = -1;
    bool changeSent = false;
};

// Searches the raw bytes of one read for the words in capitals, wherever they stand; the
// protocol's messages are not taken apart.
bool HoldsChange(std::string_view sent)
{
    constexpr std::array<std::string_view, 3> kChanges = {"INSERT", "UPDATE", "COMMIT"};
    return std::any_of(kChanges.begin(), kChanges.end(), [&](std::string_view word) { return sent.find(word) != std::string_view::npos; });
}

} // namespace

CReplyRelay::CReplyRelay(int serverPort) : m_serverPort(serverPort)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // With port 0 the system picks a free port, which getsockname reads back into address. If one
    // of the calls fails, m_port stays 0.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
}

CReplyRelay::~CReplyRelay()
{
    ::close(m_listener);
}

// One thread serves every pair: a round polls the listener and both ends of each pair, then moves
// at most one buffer in each direction. The pair at index n has its station at watched[1 + 2n] and
// its server at watched[2 + 2n], so connections must keep its order during a round.
long long CReplyRelay::Serve(const std::atomic<bool>& done, std::chrono::milliseconds loseEvery, unsigned seed)
{
    std::mt19937 random(seed);
    std::exponential_distribution<double> pause(1.0 / static_cast<double>(loseEvery.count()));
    // The distribution has loseEvery as its mean, in milliseconds; a draw of 2.5 waits 2500
    // microseconds. loseEvery must be above zero, as it is divided by.
    const auto nextLoss = [&] { return Clock::now() + std::chrono::microseconds(static_cast<long long>(1000 * pause(random))); };
    Clock::time_point loseAt = nextLoss();
    std::vector<RelayedConnection> connections;
    const auto end = [](RelayedConnection& connection) {
        ::close(connection.station);
        ::close(connection.server);
        connection.station = connection.server = -1;
    };
    long long lost = 0;
    std::array<char, 65536> buffer;
    while (!done) {
        std::vector<pollfd> watched{{m_listener, POLLIN, 0}};
        for (const RelayedConnection& connection : connections) {
            watched.push_back({connection.station, POLLIN, 0});
            watched.push_back({connection.server, POLLIN, 0});
        }
        // The limit of 10 ms lets the loop notice done when no bytes arrive.
        if (::poll(watched.data(), watched.size(), 10) < 0)
            break;
        if (watched[0].revents & POLLIN) {
            const int station = ::accept(m_listener, nullptr, nullptr);
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in address = Loopback(m_serverPort);
            if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                connections.push_back({station, server, false});
            } else {
                ::close(station);
                ::close(server);
            }
        }
        // A pair accepted in this round has no entry in watched yet; the first bound leaves it for
        // the next round.
        for (std::size_t i = 0; i + 1 < watched.size() && i / 2 < connections.size(); i += 2) {
            RelayedConnection& connection = connections[i / 2];
            // A hang-up or error is read like data, so that recv reports it and the pair is
            // closed.
            if (watched[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t size = ::recv(connection.station, buffer.data(), buffer.size(), 0);
                if (size <= 0 || !SendAll(connection.server, buffer.data(), size)) {
                    end(connection);
                    // The server's half must be skipped, as its socket is closed by now.
                    continue;
                }
                connection.changeSent = HoldsChange(std::string_view(buffer.data(), static_cast<size_t>(size)));
            }
            if (watched[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t size = ::recv(connection.server, buffer.data(), buffer.size(), 0);
                // A loss falls due at loseAt but waits for the next reply to a change, so answers
                // to plain queries pass. The reply is already in the buffer and is dropped there.
                if (size > 0 && connection.changeSent && Clock::now() >= loseAt) {
                    ++lost;
                    loseAt = nextLoss();
                    end(connection);
                    continue;
                }
                if (size <= 0 || !SendAll(connection.station, buffer.data(), size))
                    end(connection);
                connection.changeSent = false;
            }
        }
        // Erasing waits until the loop is over, because it shifts the indexes that tie connections
        // to watched.
        std::erase_if(connections, [](const RelayedConnection& connection) { return connection.station < 0; });
    }
    for (RelayedConnection& connection : connections)
        end(connection);
    return lost;
}

// Swaps the text "Port=5432" for, say, "Port=40001" and leaves the rest as it is. The string must
// spell the key exactly "Port=", since replace throws when find meets nothing.
std::string ThroughPort(const std::string& connection, int port)
{
    const std::string server = "Port=" + ConnectionValue(connection, "Port").value_or("");
    std::string through = connection;
    through.replace(through.find(server), server.size(), "Port=" + std::to_string(port));
    return through;
}

namespace {

// Reads the parent from the PPid line of /proc; stol skips the blank after the colon. 0 means that
// the process is gone or the line was not found.
pid_t Parent(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("PPid:", 0) == 0)
            return static_cast<pid_t>(std::stol(line.substr(5)));
    }
    return 0;
}

} // namespace

// Collects the process ids first and signals afterwards, since the queries need a running server.
// Its own backend is left out of the first query; that backend's parent is the postmaster. If the
// connection can't be opened, nothing is stopped and StoppedAny is false.
CStoppedServer::CStoppedServer(const std::string& connection, bool postmaster)
{
    COdbcConnection admin;
    if (admin.Open(connection))
        return;
    COdbcStatement statement(admin);
    std::optional<OdbcError> error = statement.Execute(
        "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()");
    while (!error && statement.Fetch(error))
        m_stopped.push_back(static_cast<pid_t>(statement.Number(1).value_or(0)));
    if (postmaster && !statement.Execute("SELECT pg_backend_pid()") && statement.Fetch(error))
        m_stopped.push_back(Parent(static_cast<pid_t>(statement.Number(1).value_or(0))));
    // 0 stands for a missing number or parent. It must go, because kill with process id 0 signals
    // the caller's own process group, which would freeze this program.
    std::erase(m_stopped, 0);
    for (const pid_t pid : m_stopped)
        ::kill(pid, SIGSTOP);
}

CStoppedServer::~CStoppedServer()
{
    for (const pid_t pid : m_stopped)
        ::kill(pid, SIGCONT);
}

namespace {

// Sleeps about every at random, the first time a quarter of it, so that even a short run meets
// the fault; in short steps, so that done ends it: false when done.
bool Pause(const std::atomic<bool>& done, std::mt19937& random, std::chrono::milliseconds every, bool first)
{
    std::exponential_distribution<double> pause(1.0 / static_cast<double>(every.count()));
    // With every at 2000 ms the first pause is 500 ms; later ones are drawn with 2000 ms as their
    // mean.
    const double milliseconds = first ? static_cast<double>(every.count()) / 4 : pause(random);
    const Clock::time_point until = Clock::now() + std::chrono::microseconds(static_cast<long long>(1000 * milliseconds));
    while (!done && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !done;
}

} // namespace

long long HangServer(const std::string& connection, const std::atomic<bool>& done, std::chrono::milliseconds every,
                     std::chrono::milliseconds hang, unsigned seed)
{
    std::mt19937 random(seed);
    long long hangs = 0;
    while (Pause(done, random, every, hangs == 0)) {
        // The processes run again when this object goes at the end of the round, so the sleep
        // below sets the length of the hang. A round that stopped nothing is not counted, and
        // while hangs is 0 the next pause is the short one again.
        const CStoppedServer stopped(connection, true);
        hangs += stopped.StoppedAny() ? 1 : 0;
        std::this_thread::sleep_for(hang);
    }
    return hangs;
}

long long RefuseSome(const std::string& connection, std::string_view kind, const std::atomic<bool>& done,
                     std::chrono::milliseconds every, std::chrono::milliseconds refuse)
{
    std::mt19937 random(1);
    long long refusals = 0;
    COdbcConnection dba;
    while (Pause(done, random, every, refusals == 0)) {
        // The connection is kept from round to round. When it can't be opened the round is given
        // up, and Pause comes before the next try.
        if (!dba.IsOpen() && dba.Open(connection))
            continue;
        COdbcStatement statement(dba);
        // NOT VALID: the rows already there stay as they are; new rows and changes are checked.
        if (statement.Execute("ALTER TABLE issued_identities ADD CONSTRAINT bench_order_range CHECK (kind <> '" +
                              std::string(kind) + "' OR identity_hex NOT LIKE '%7') NOT VALID"))
            continue;
        ++refusals;
        std::this_thread::sleep_for(refuse);
        // done is not looked at between adding and dropping, so a run that ends during the sleep
        // still gets to this statement.
        statement.Execute("ALTER TABLE issued_identities DROP CONSTRAINT bench_order_range");
    }
    return refusals;
}
