#include "ledger/OdbcConnection.h"

#include "ledger/Utf16.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

namespace {

// How long a station waits for the server to answer a connection.
constexpr SQLULEN kLoginTimeoutSeconds = 5;

std::string Upper(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// The key=value pairs of a connection string; a value in braces may hold ';' and '}}' for '}'.
std::vector<std::pair<std::string, std::string>> ConnectionPairs(std::string_view connection)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t i = 0;
    while (i < connection.size()) {
        const size_t equals = connection.find('=', i);
        if (equals == std::string_view::npos)
            break;
        std::string key(connection.substr(i, equals - i));
        key.erase(0, key.find_first_not_of(' '));
        std::string value;
        i = equals + 1;
        if (i < connection.size() && connection[i] == '{') {
            for (++i; i < connection.size(); ++i) {
                if (connection[i] == '}' && (i + 1 >= connection.size() || connection[i + 1] != '}'))
                    break;
                if (connection[i] == '}')
                    ++i;
                value.push_back(connection[i]);
            }
            i = connection.find(';', i);
        } else {
            const size_t end = connection.find(';', i);
            value = connection.substr(i, end - i);
            i = end;
        }
        pairs.emplace_back(Upper(key), value);
        if (i == std::string_view::npos)
            break;
        ++i;
    }
    return pairs;
}

void ReplaceAll(std::string& text, const std::string& secret, std::string_view replacement)
{
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + replacement.size()))
        text.replace(at, secret.size(), replacement);
}

} // namespace

std::optional<std::string> ConnectionValue(std::string_view connection, std::string_view key)
{
    for (auto& [name, value] : ConnectionPairs(connection)) {
        if (name == Upper(key))
            return value;
    }
    return std::nullopt;
}

COdbcConnection::~COdbcConnection()
{
    Close();
    if (m_environment != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
}

std::optional<OdbcError> COdbcConnection::Open(std::string_view connection)
{
    Close();
    m_secrets = {std::string(connection)};
    for (const char* key : {"PWD", "PASSWORD"}) {
        if (auto password = ConnectionValue(connection, key); password && !password->empty())
            m_secrets.push_back(*password);
    }
    if (m_environment == SQL_NULL_HENV) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_environment))) {
            m_environment = SQL_NULL_HENV;
            return OdbcError{"HY001", "ODBC is not available on this computer"};
        }
        SQLSetEnvAttr(m_environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection))) {
        m_connection = SQL_NULL_HDBC;
        return Diagnostic(SQL_HANDLE_ENV, m_environment);
    }
    SQLSetConnectAttr(m_connection, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);
    const std::u16string wide = Utf8ToUtf16(connection);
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
    const OdbcError error = Diagnostic(SQL_HANDLE_DBC, m_connection);
    SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
    m_connection = SQL_NULL_HDBC;
    return error;
}

void COdbcConnection::Close()
{
    if (m_connection == SQL_NULL_HDBC)
        return;
    SQLDisconnect(m_connection);
    SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
    m_connection = SQL_NULL_HDBC;
}

OdbcError COdbcConnection::Diagnostic(SQLSMALLINT handleType, SQLHANDLE handle) const
{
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
    OdbcError error{text(state), text(message)};
    for (const std::string& secret : m_secrets)
        ReplaceAll(error.text, secret, "***");
    while (!error.text.empty() && (error.text.back() == '\n' || error.text.back() == ' ' || error.text.back() == ';'))
        error.text.pop_back();
    return error;
}
