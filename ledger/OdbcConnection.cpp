/*
 * Opens an ODBC connection from a key=value string, masks that string and its password in error
 * texts, and groups statements into transactions. Open parses the string first: a malformed one is
 * refused before the driver sees it, and a well-formed one yields the secrets that Diagnostic
 * masks later. Diagnostic reads the record of the last call on a handle, so it has to run before
 * that handle is freed or used again. The environment handle outlives Close and serves the next
 * Open, while the connection handle goes back to null, which is how IsOpen tells.
 */
#include "ledger/OdbcConnection.h"

#include "ledger/Utf16.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

namespace {

std::string Upper(std::string_view text)
{
    std::string upper(text);
    // The unsigned char parameter matters: std::toupper is undefined for a negative char, which a
    // UTF-8 byte can be.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// One key=value pair of a connection string: the key in upper case, the value without its
// braces, and the value as the string spells it (braces and doubled '}' included).
struct ConnectionPair {
    std::string key, value, spelled;
};

// The pairs of a connection string, or why it is malformed. A value in braces may hold ';',
// and '}}' for '}'; nothing but spaces may follow its closing brace.
std::vector<ConnectionPair> ConnectionPairs(std::string_view connection, std::string* fault = nullptr)
{
    // For example, Server=db; Pwd={a;b}}c} gives SERVER with the value db, then PWD with the value
    // a;b}c and the spelling {a;b}}c}.
    std::vector<ConnectionPair> pairs;
    // Stops the parse at the first fault and hands back the pairs read so far, so a caller that
    // passes no fault pointer cannot tell a cut list from a full one.
    const auto malformed = [&](const char* why) {
        if (fault)
            *fault = why;
        return pairs;
    };
    size_t i = 0;
    while (i < connection.size()) {
        const size_t end = connection.find(';', i);
        const size_t equals = connection.find('=', i);
        // With no '=' before the next ';' the part holds no pair. A blank one, as in a doubled or
        // trailing ';', is skipped; other text is a fault.
        if (equals == std::string_view::npos || equals > end) {
            if (connection.substr(i, end - i).find_first_not_of(' ') != std::string_view::npos)
                return malformed("the connection string has a part without '=' in it");
            if (end == std::string_view::npos)
                break;
            i = end + 1;
            continue;
        }
        std::string key(connection.substr(i, equals - i));
        // A key of spaces alone becomes empty here, and the check below refuses it.
        key.erase(0, key.find_first_not_of(' '));
        key.erase(key.find_last_not_of(' ') + 1);
        if (key.empty())
            return malformed("the connection string has a value without a name before its '='");
        ConnectionPair pair{Upper(key), "", ""};
        i = equals + 1;
        const size_t start = i;
        // The brace has to follow '=' directly. After a space the value counts as one without
        // braces, and its '{' is then refused.
        if (i < connection.size() && connection[i] == '{') {
            bool closed = false;
            for (++i; i < connection.size(); ++i) {
                if (connection[i] == '}') {
                    // The first '}' of a pair goes into the value and the second is skipped; a
                    // single '}' ends the value.
                    if (i + 1 < connection.size() && connection[i + 1] == '}') {
                        pair.value.push_back('}');
                        ++i;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                pair.value.push_back(connection[i]);
            }
            if (!closed)
                return malformed("the connection string has a '{' that is not closed");
            pair.spelled = connection.substr(start, i - start);
            const size_t next = connection.find(';', i);
            if (connection.substr(i, next - i).find_first_not_of(' ') != std::string_view::npos)
                return malformed("the connection string has text after a '}' before the next ';'");
            // From here i stands on the ';' after the value, or is npos at the end of the string,
            // as it does in the other branch.
            i = next;
        } else {
            i = connection.find(';', i);
            pair.value = pair.spelled = connection.substr(start, i - start);
            if (pair.value.find_first_of("{}") != std::string::npos)
                return malformed("the connection string has a '{' or '}' inside a value not in braces");
        }
        pairs.push_back(std::move(pair));
        if (i == std::string_view::npos)
            break;
        ++i;
    }
    return pairs;
}

// The PostgreSQL driver's TCP keepalives, so that a link that went silent fails the statement
// waiting on it within about timeout and ten probes a second apart, not when TCP gives up
// minutes later. A string that sets them keeps its own.
std::string WithKeepalives(std::string_view connection, std::chrono::seconds timeout)
{
    std::string with(connection);
    const std::string driver = Upper(ConnectionValue(connection, "DRIVER").value_or(""));
    // The driver is known only by a DRIVER key in the string itself, so a string that names just a
    // DSN comes back unchanged.
    if (driver.find("POSTGRESQL") == std::string::npos || ConnectionValue(connection, "KEEPALIVETIME") ||
        ConnectionValue(connection, "KEEPALIVEINTERVAL"))
        return with;
    if (!with.empty() && with.back() != ';')
        with += ';';
    // With a timeout of 5 seconds this adds KeepaliveTime=5;KeepaliveInterval=1.
    return with + "KeepaliveTime=" + std::to_string(timeout.count()) + ";KeepaliveInterval=1";
}

} // namespace

void HideText(std::string& text, const std::string& secret)
{
    constexpr std::string_view kHidden = "***";
    // The search goes on behind the mask, or a secret such as a single * would be found in its own
    // mask without end.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kHidden.size()))
        text.replace(at, secret.size(), kHidden);
}

std::optional<std::string> ConnectionValue(std::string_view connection, std::string_view key)
{
    // The first pair with the key wins when a key is repeated.
    for (const ConnectionPair& pair : ConnectionPairs(connection)) {
        if (pair.key == Upper(key))
            return pair.value;
    }
    return std::nullopt;
}

std::optional<std::string> ConnectionStringFault(std::string_view connection)
{
    std::string fault;
    ConnectionPairs(connection, &fault);
    if (fault.empty())
        return std::nullopt;
    return fault;
}

COdbcConnection::~COdbcConnection()
{
    // The connection goes first: ODBC does not free an environment that still has a connection
    // allocated.
    Close();
    if (m_environment != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
}

std::optional<OdbcError> COdbcConnection::Open(std::string_view connection, std::chrono::seconds timeout)
{
    // Without this the handle of an open connection would be overwritten below and lost.
    Close();
    // The driver echoes parts of a string it cannot read, its password included: such a
    // string never reaches it.
    if (auto fault = ConnectionStringFault(connection))
        return OdbcError{"HY000", *fault};
    // Assigning drops the secrets of an earlier string. They are set before the first call that
    // can fail with the driver's words.
    m_secrets = {std::string(connection)};
    for (const ConnectionPair& pair : ConnectionPairs(connection)) {
        // The password is kept both as spelled and as read, since a driver may quote either:
        // {a}}b} and a}b.
        if ((pair.key == "PWD" || pair.key == "PASSWORD") && !pair.value.empty())
            m_secrets.insert(m_secrets.end(), {pair.spelled, pair.value});
    }
    // The longest first, so that no part of a longer secret is left beside a shorter one's mask.
    std::sort(m_secrets.begin(), m_secrets.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    if (m_environment == SQL_NULL_HENV) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_environment))) {
            m_environment = SQL_NULL_HENV;
            return OdbcError{"HY001", "ODBC is not available on this computer"};
        }
        // The ODBC version has to be set before a connection handle can be allocated from the
        // environment.
        SQLSetEnvAttr(m_environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection))) {
        m_connection = SQL_NULL_HDBC;
        // There is no connection handle to ask yet, so the reason is on the environment.
        return Diagnostic(SQL_HANDLE_ENV, m_environment);
    }
    m_timeout = timeout;
    const auto seconds = reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout.count()));
    // The login timeout counts only when set before connecting. Both attributes take the number
    // itself in the pointer argument.
    SQLSetConnectAttr(m_connection, SQL_ATTR_LOGIN_TIMEOUT, seconds, 0);
    SQLSetConnectAttr(m_connection, SQL_ATTR_CONNECTION_TIMEOUT, seconds, 0);
    const std::u16string wide = Utf8ToUtf16(WithKeepalives(connection, timeout));
    OdbcText text(wide.begin(), wide.end());
    // Some drivers change the process's locale while they connect: one connection at a time.
    static std::mutex connecting;
    std::unique_lock<std::mutex> lock(connecting);
    const SQLRETURN result = SQLDriverConnectW(m_connection, nullptr, text.data(), static_cast<SQLSMALLINT>(text.size()),
                                               nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    lock.unlock();
    std::fill(text.begin(), text.end(), SQLWCHAR{});
    if (SQL_SUCCEEDED(result))
        return std::nullopt;
    // The reason is read before the handle is freed, since it goes with it.
    const OdbcError error = Diagnostic(SQL_HANDLE_DBC, m_connection);
    SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
    m_connection = SQL_NULL_HDBC;
    return error;
}

void COdbcConnection::Close()
{
    // Closing twice is harmless, which Open and the destructor rely on.
    if (m_connection == SQL_NULL_HDBC)
        return;
    SQLDisconnect(m_connection);
    SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
    m_connection = SQL_NULL_HDBC;
}

std::string COdbcConnection::ServerName() const
{
    SQLWCHAR name[64] = {};
    SQLSMALLINT length = 0;
    // SQLGetInfoW takes the buffer's size in bytes, whereas SQLGetDiagRecW in Diagnostic takes it
    // in characters.
    if (!IsOpen() || !SQL_SUCCEEDED(SQLGetInfoW(m_connection, SQL_DBMS_NAME, name, sizeof name, &length)))
        return "";
    std::u16string wide;
    for (const SQLWCHAR* unit = name; *unit; ++unit)
        wide.push_back(static_cast<char16_t>(*unit));
    return Utf16ToUtf8(wide);
}

std::optional<OdbcError> COdbcConnection::Begin()
{
    // ODBC has no call to begin a transaction: with autocommit off, the next statement starts one.
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(m_connection, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        return Diagnostic(SQL_HANDLE_DBC, m_connection);
    return std::nullopt;
}

std::optional<OdbcError> COdbcConnection::Commit()
{
    std::optional<OdbcError> error;
    // The diagnostic is taken before autocommit is set again, because another call on the handle
    // clears it.
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, m_connection, SQL_COMMIT)))
        error = Diagnostic(SQL_HANDLE_DBC, m_connection);
    SQLSetConnectAttr(m_connection, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    return error;
}

void COdbcConnection::Rollback()
{
    // The order matters: turning autocommit on commits a transaction still open, so the rollback
    // has to come first.
    SQLEndTran(SQL_HANDLE_DBC, m_connection, SQL_ROLLBACK);
    SQLSetConnectAttr(m_connection, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

OdbcError COdbcConnection::Diagnostic(SQLSMALLINT handleType, SQLHANDLE handle) const
{
    // Five characters of SQLSTATE and the closing zero.
    SQLWCHAR state[6] = {};
    SQLWCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN result = SQLGetDiagRecW(handleType, handle, 1, state, &native, message,
                                            static_cast<SQLSMALLINT>(std::size(message)), &length);
    if (!SQL_SUCCEEDED(result))
        return OdbcError{"HY000", "the database driver gave no reason"};
    const auto text = [](const SQLWCHAR* units) {
        std::u16string wide;
        for (; *units; ++units)
            wide.push_back(static_cast<char16_t>(*units));
        return Utf16ToUtf8(wide);
    };
    OdbcError error{text(state), text(message), static_cast<long>(native)};
    for (const std::string& secret : m_secrets)
        HideText(error.text, secret);
    // Trimming waits until the secrets are masked: a connection string that ends in ';' would no
    // longer match its quote once that ';' was cut off.
    while (!error.text.empty() && (error.text.back() == '\n' || error.text.back() == ' ' || error.text.back() == ';'))
        error.text.pop_back();
    return error;
}
