// A batch page whose ledger is the database server, reached through Windows' ODBC (Wine's, and
// the PostgreSQL driver behind it) on the test server: a table or an account that cannot guard
// the identities starts nothing and the box says what is missing; a server whose processes are
// stopped leaves the window answering, the status line shows the wait, and Write stops the run
// with nothing written. The test program has a folder of its own for its settings file.
#include "framework/ModulePath.h"
#include "ledger/OdbcConnection.h"
#include "ledger/OdbcStatement.h"
#include "pages/batch/CFormatEMDlg.h"
#include "res/resource.h"
#include "tests/win/pages/BatchPageFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The box texts are matched against these word for word, line breaks between them included.
// kWaiting is only the start of the status line; what follows it is not checked.
constexpr wchar_t kNotRead[] = L"无法读取已发放的标识/The identities already issued cannot be read.";
constexpr wchar_t kNothingWritten[] = L"没有写标签/No tag was written.";
constexpr wchar_t kWaiting[] = L"等待台账服务器/WAITING FOR THE LEDGER SERVER   ";
// Five bytes, as long as the ten hex digits of an identity. Putting it into reader->tag stands for
// a new tag on the antenna.
const Bytes kBlank{0x11, 0x11, 0x11, 0x11, 0x11};

// A failing statement is recorded with its SQL and the caller goes on, so in TearDown one failed
// drop does not keep the others from running.
void Execute(const COdbcConnection& connection, const std::string& sql)
{
    COdbcStatement statement(connection);
    const std::optional<OdbcError> error = statement.Execute(sql);
    EXPECT_FALSE(error) << sql << ": " << (error ? error->text : "");
}

// Widens byte by byte without a code page, so it is right for ASCII text only.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Whether the host's process is stopped, as /proc shows it to a program under Wine.
bool Stopped(long long pid)
{
    // Z: is the drive on which Wine usually shows the host's root.
    std::ifstream status("Z:\\proc\\" + std::to_string(pid) + "\\status");
    for (std::string line; std::getline(status, line);) {
        // The line reads like "State: T (stopped)" or "State: S (sleeping)". The search is
        // case-sensitive, so the small t in "State" does not count.
        if (line.starts_with("State:"))
            return line.find('T') != std::string::npos;
    }
    // A process that is gone, or whose status cannot be opened, counts as not stopped.
    return false;
}

// The server processes serving the test database's other connections (the page's), stopped
// with SIGSTOP until the object goes, as a hung server or a silent network leaves a station.
// Wine starts a host program as it is, though without a handle to wait on.
class CStoppedBackends {
public:
    // The query leaves out the admin connection's own backend, which would otherwise be frozen
    // along with the rest. Every other process listed for the database is stopped, whoever opened
    // it.
    explicit CStoppedBackends(const COdbcConnection& admin)
    {
        COdbcStatement statement(admin);
        EXPECT_FALSE(statement.Execute("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                                       "AND pid <> pg_backend_pid()"));
        std::optional<OdbcError> error;
        while (statement.Fetch(error))
            m_pids.push_back(statement.Number(1).value_or(0));
        Signal("STOP", true);
    }
    // Runs on every way out of the scope, a failed ASSERT included, so that no backend stays
    // frozen for later tests.
    ~CStoppedBackends() { Signal("CONT", false); }
    // With no backend to stop, the server would not be hanging at all; the test asks this before
    // it relies on the wait.
    bool StoppedAny() const { return !m_pids.empty(); }

private:
    // One kill command serves all processes, for example "Z:\bin\kill -STOP 812 815". It returns
    // once each process shows the wanted state, or after recording a failure.
    void Signal(const std::string& signal, bool stopped) const
    {
        std::wstring command = L"Z:\\bin\\kill -" + Wide(signal);
        for (const long long pid : m_pids)
            command += L" " + std::to_wstring(pid);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // CreateProcessW may write into the command line, so it gets the string's own buffer and
        // not a constant.
        ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
        for (const HANDLE handle : {process.hProcess, process.hThread}) {
            if (handle != nullptr)
                ::CloseHandle(handle);
        }
        // With no handle to wait on, the effect is polled: up to 100 times 20 ms, about 2 s for
        // each process, and then checked once more.
        for (const long long pid : m_pids) {
            for (int tries = 0; tries < 100 && Stopped(pid) != stopped; ++tries)
                ::Sleep(20);
            EXPECT_EQ(Stopped(pid), stopped) << pid;
        }
    }

    std::vector<long long> m_pids;
};

// Runs the page against the server named by KORVEL_TEST_ODBC. An admin connection stays open
// through the test to create databases and logins and to drop them afterwards. The page is already
// open when a test calls UseServer, which has to come before Write is pressed.
class LedgerServerPageTest : public BatchPageFixture<CFormatEMDlg, ID_TOOLS_FORMAT_EM> {
protected:
    void SetUp() override
    {
        const char* server = std::getenv("KORVEL_TEST_ODBC");
        if (server == nullptr || *server == '\0')
            GTEST_SKIP() << "KORVEL_TEST_ODBC names no database (bash scripts/pg-cluster.sh start)";
        m_server = server;
        BatchPageFixture::SetUp();
        ASSERT_FALSE(m_admin.Open(m_server));
        MarkConnected(L"COM7");
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when the admin connection was never opened.
        // Databases go before roles, because PostgreSQL refuses to drop a role that still holds
        // rights on a table; FORCE ends sessions still connected, which would block the drop.
        if (m_admin.IsOpen()) {
            for (const std::string& database : m_databases)
                Execute(m_admin, "DROP DATABASE " + database + " WITH (FORCE)");
            for (const std::string& role : m_roles)
                Execute(m_admin, "DROP ROLE " + role);
        }
        BatchPageFixture::TearDown();
    }

    // The settings file names the server as the ledger, with its timeout.
    void UseServer(const std::string& connection, int timeoutSeconds = 5)
    {
        WriteSettingsFile(L"[Records]\r\nFolder=" + records.wstring() + L"\r\n[Ledger]\r\nConnection=" + Wide(connection) +
                          L"\r\nTimeout=" + std::to_wstring(timeoutSeconds) + L"\r\n");
    }
    // A database of the test's own on the test server; the connection of its owner.
    std::string Database(std::string& name)
    {
        // The name is noted before the database is created, so TearDown drops it however the test
        // ends. The random number keeps runs on the same server apart.
        name = m_databases.emplace_back("korvel_page_" + std::to_string(std::random_device()()));
        Execute(m_admin, "CREATE DATABASE " + name);
        // PostgreSQL makes the creating role the owner, so KORVEL_TEST_ODBC has to log in as
        // korvel for this to be the owner's connection.
        return Connection(name, "korvel", ConnectionValue(m_server, "Pwd").value_or(""));
    }
    std::string Connection(const std::string& database, const std::string& user, const std::string& password) const
    {
        // Only the port comes from KORVEL_TEST_ODBC; the host is fixed to this machine.
        return "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + ConnectionValue(m_server, "Port").value_or("") +
               ";Database=" + database + ";Uid=" + user + ";Pwd=" + password;
    }
    // A new login; its connection string to database.
    std::string Login(const std::string& database)
    {
        // Callers grant rights to m_roles.back(), so the grants for a login must come before the
        // next call of Login.
        const std::string name = m_roles.emplace_back("station_" + std::to_string(std::random_device()()));
        // The password is "pw-" and the name, so that a test can look for "pw-" in any text that
        // must not show it. The new role has no rights on the tables until they are granted.
        Execute(m_admin, "CREATE ROLE " + name + " LOGIN PASSWORD 'pw-" + name + "'");
        return Connection(database, name, "pw-" + name);
    }
    // An increasing batch from start, Write pressed.
    void StartIncreasing(const std::wstring& start)
    {
        Press(IDC_BATCH_CHECK_INCREASE);
        SetText(IDC_FMTEM_HEXID, start);
        // The identity must be in its field before this. Write is a toggle: pressed again, it
        // stops the run.
        Press(IDC_BATCH_WRITE);
    }

    std::string m_server;
    COdbcConnection m_admin;
    std::vector<std::string> m_databases, m_roles;
};

// Identities issued by earlier runs stay in the server's database, so a fixed start could already
// be taken.
std::wstring FreshStart()
{
    wchar_t start[16] = {};
    // The remainder plus one lies between 0001 and FFFE: 0x1A2A becomes "1A2B000000". The six
    // zeros leave 16,777,216 identities before a batch reaches the next prefix.
    std::swprintf(start, std::size(start), L"%04X000000", static_cast<unsigned>(std::random_device()() % 0xFFFE + 1));
    return start;
}

} // namespace

// Both cases share one database and their order matters: the second adds the unique key the first
// one lacks, which leaves the missing insert right as the reason.
TEST_F(LedgerServerPageTest, ATableThatCannotGuardOrAnAccountWithoutRightsStartsNothingAndTheBoxSaysWhatIsMissing)
{
    std::string database;
    COdbcConnection owner;
    ASSERT_FALSE(owner.Open(Database(database)));
    // The only key is the running id, so the table would take the same kind and identity twice.
    Execute(owner, "CREATE TABLE issued_identities (id BIGSERIAL PRIMARY KEY, kind VARCHAR(64) NOT NULL, "
               "identity_hex VARCHAR(32) NOT NULL, state VARCHAR(24) NOT NULL, station_utc TIMESTAMP WITH TIME ZONE NOT NULL, "
               "server_time TIMESTAMP WITH TIME ZONE DEFAULT CURRENT_TIMESTAMP NOT NULL, station VARCHAR(64) NOT NULL, "
               "port VARCHAR(32) NOT NULL, page VARCHAR(64) NOT NULL, chip VARCHAR(32) NOT NULL, chip_serial VARCHAR(32) NOT NULL, "
               "run_number BIGINT NOT NULL, tag_counter BIGINT, list_line BIGINT, list_file VARCHAR(260) NOT NULL)");
    Execute(owner, "CREATE TABLE issued_identity_events (kind VARCHAR(64) NOT NULL, identity_hex VARCHAR(32) NOT NULL, "
                   "event VARCHAR(24) NOT NULL, station_utc TIMESTAMP WITH TIME ZONE NOT NULL, "
                   "server_time TIMESTAMP WITH TIME ZONE DEFAULT CURRENT_TIMESTAMP NOT NULL, station VARCHAR(64) NOT NULL, "
                   "port VARCHAR(32) NOT NULL, page VARCHAR(64) NOT NULL, chip VARCHAR(32) NOT NULL, "
                   "chip_serial VARCHAR(32) NOT NULL, run_number BIGINT NOT NULL, tag_counter BIGINT, list_line BIGINT, "
                   "list_file VARCHAR(260) NOT NULL, note VARCHAR(1000) NOT NULL)");
    const std::string station = Login(database);
    Execute(owner, "GRANT SELECT, INSERT, UPDATE ON issued_identities TO " + m_roles.back());
    Execute(owner, "GRANT SELECT, INSERT ON issued_identity_events TO " + m_roles.back());
    // BIGSERIAL draws each id from this sequence, so INSERT alone would not let the account add a
    // row.
    Execute(owner, "GRANT USAGE ON SEQUENCE issued_identities_id_seq TO " + m_roles.back());
    const std::string readOnly = Login(database);
    Execute(owner, "GRANT SELECT ON issued_identities TO " + m_roles.back());
    Execute(owner, "GRANT SELECT, INSERT ON issued_identity_events TO " + m_roles.back());

    const struct {
        const char* name;
        const std::string& connection;
        // Run as the owner, since creating an index needs the table's ownership; empty means
        // nothing to do.
        const char* beforeIt; // what the DBA did before the start
        const wchar_t* missing;
    } cases[] = {
        {"a surrogate key", station, "", L"the table has no unique key on kind and identity"},
        {"a reading account", readOnly, "CREATE UNIQUE INDEX issued_identities_key ON issued_identities (kind, identity_hex)",
         L"this account may not insert into issued_identities"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.beforeIt != '\0')
            Execute(owner, c.beforeIt);
        Command(ID_TOOLS_FORMAT_EM);
        // Fetched again, so that the fixture's helpers work on the page the command has just
        // opened.
        page = dynamic_cast<CFormatEMDlg*>(Page());
        UseServer(c.connection);
        reader->calls.clear();
        boxes.Clear();
        // Queued beforehand, because the box comes up while the press on Write is still being
        // handled.
        boxes.Answer(IDOK);

        StartIncreasing(FreshStart());

        ASSERT_EQ(boxes.Boxes().size(), 1u);
        const std::wstring& text = boxes.Boxes()[0].text;
        EXPECT_TRUE(text.starts_with(std::wstring(kNotRead) + L"\n" + kNothingWritten + L"\n")) << text;
        EXPECT_TRUE(text.ends_with(std::wstring(L"\n原因/Reason: ") + c.missing)) << text;
        EXPECT_EQ(text.find(L"pw-"), std::wstring::npos) << "no password in the box";
        // The calls were cleared after the page opened, so the refused start did not even read a
        // tag.
        EXPECT_TRUE(reader->calls.empty());
        EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
        EXPECT_EQ(page->Series().Run(), BatchRun::None);
    }
}

TEST_F(LedgerServerPageTest, AHungServerLeavesTheWindowAnsweringShowsTheWaitAndWriteStopsTheRunWithNothingWritten)
{
    // Far above the 5 s limit checked below, so a wait ended by the timeout cannot pass for one
    // ended by Write.
    UseServer(m_server, 30);
    const std::wstring start = FreshStart();
    StartIncreasing(start);
    reader->tag = kBlank;
    Tick(1);
    // Also shows that the page has reached the server, so there is a connection to hang.
    ASSERT_EQ(Written("WriteEM4001").size(), 1u) << "the first tag, on a server that answers";

    // The operator's hand, on a thread of its own while the page waits inside its tick.
    bool answered = false;
    // Written by the other thread and read only after join, so no lock is needed.
    std::wstring shown;
    std::chrono::steady_clock::duration waited{};
    {
        const CStoppedBackends stopped(m_admin);
        ASSERT_TRUE(stopped.StoppedAny());
        // Started before the tick, which blocks this thread; the 1.5 s pause lets the page get
        // into its wait.
        std::thread hand([&] {
            ::Sleep(1500);
            DWORD_PTR result = 0;
            // WM_NULL does nothing, but it is answered only if the window's thread still takes
            // messages, here within one second.
            answered = ::SendMessageTimeoutW(page->m_hWnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
            wchar_t text[128] = {};
            ::SendMessageTimeoutW(page->GetDlgItem(IDC_BATCH_STATUS), WM_GETTEXT, std::size(text),
                                  reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000, &result);
            // Taken before the click, which ends the wait that the status shows. If the text could
            // not be read, it stays empty and the check on it fails.
            shown = text;
            ::SendMessageW(page->GetDlgItem(IDC_BATCH_WRITE), BM_CLICK, 0, 0);
        });
        // Without a fresh tag there would be nothing to write, and the unchanged count at the end
        // would prove nothing.
        reader->tag = kBlank;
        boxes.Answer(IDOK);
        const auto tickStart = std::chrono::steady_clock::now();
        Tick(1);
        waited = std::chrono::steady_clock::now() - tickStart;
        // Joined inside the block, so the backends resume only when the click has been handled.
        hand.join();
    }

    EXPECT_TRUE(answered) << "the window took a message while it waited";
    EXPECT_TRUE(shown.starts_with(kWaiting)) << shown;
    EXPECT_LT(waited, std::chrono::seconds(5)) << "Write ended the wait, not the 30 s timeout";
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const std::wstring& text = boxes.Boxes()[0].text;
    EXPECT_NE(text.find(kNothingWritten), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"the series was stopped while waiting for the server"), std::wstring::npos) << text;
    // The one write is the first tag's, from before the stop.
    EXPECT_EQ(Written("WriteEM4001").size(), 1u) << "nothing written after the server stopped answering";
    EXPECT_EQ(page->Series().Run(), BatchRun::None);
    EXPECT_FALSE(Checked(IDC_BATCH_WRITE));
}
