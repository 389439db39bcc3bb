#pragma once
#include "ledger/OdbcApi.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Why a call to the database failed: the SQLSTATE of its first diagnostic (five characters,
// "08S01" for a lost link, class "23" for a refused insert) and the driver's words.
struct OdbcError {
    std::string state;
    std::string text; // UTF-8; never holds the connection string nor its password
    long native = 0;  // the server's own error number
};

// One connection to a database, opened from an ODBC connection string ("DSN=...", or a
// driver string with its server, database, user and password). Not copied; one thread at a time.
class COdbcConnection {
public:
    COdbcConnection() = default;
    COdbcConnection(const COdbcConnection&) = delete;
    COdbcConnection& operator=(const COdbcConnection&) = delete;
    ~COdbcConnection();

    // Opens the connection, closing any open one first. Never asks the user anything. The
    // driver gives up connecting, and each statement, after timeout (where it can), and a
    // PostgreSQL driver checks an idle link from then on (TCP keepalives), unless the string
    // says otherwise.
    std::optional<OdbcError> Open(std::string_view connection, std::chrono::seconds timeout = std::chrono::seconds(5));
    void Close();
    bool IsOpen() const { return m_connection != SQL_NULL_HDBC; }
    SQLHDBC Handle() const { return m_connection; }
    std::chrono::seconds Timeout() const { return m_timeout; }
    // The database product, as its driver names it ("PostgreSQL", "Microsoft SQL Server"); empty
    // when not connected.
    std::string ServerName() const;

    // The statements from Begin to Commit are one transaction: the server keeps all of them or
    // none. Rollback undoes them; both end the transaction, and each statement is its own again.
    std::optional<OdbcError> Begin();
    std::optional<OdbcError> Commit();
    void Rollback();

    // The first diagnostic of a handle of this connection, with every secret of the
    // connection string taken out of its text.
    OdbcError Diagnostic(SQLSMALLINT handleType, SQLHANDLE handle) const;

private:
    SQLHENV m_environment = SQL_NULL_HENV;
    SQLHDBC m_connection = SQL_NULL_HDBC;
    std::vector<std::string> m_secrets; // the connection string and its password, as texts to hide
    std::chrono::seconds m_timeout{5};
};

// The values of the connection string's keys, without braces; keys in any case.
std::optional<std::string> ConnectionValue(std::string_view connection, std::string_view key);
// Puts *** wherever secret stands in text (a driver's words quoting the connection string).
void HideText(std::string& text, const std::string& secret);
// Why the connection string cannot be read (a '{' not closed, a part without '='), or nothing
// when it can; the reason never quotes the string.
std::optional<std::string> ConnectionStringFault(std::string_view connection);
