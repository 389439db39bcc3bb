#pragma once
#include "ledger/OdbcConnection.h"
#include "ledger/RecordTime.h"

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// A value a statement's '?' stands for: a whole number (none: NULL), a UTF-8 text, or a UTC time.
using OdbcValue = std::variant<std::optional<long long>, std::string, RecordTime>;

// One statement on an open connection: executed with its parameters, then its rows fetched
// one at a time and their columns (from 1) read. A statement the server does not answer
// within the connection's timeout fails, where the driver can tell.
class COdbcStatement {
public:
    explicit COdbcStatement(const COdbcConnection& connection);
    COdbcStatement(const COdbcStatement&) = delete;
    COdbcStatement& operator=(const COdbcStatement&) = delete;
    ~COdbcStatement();

    std::optional<OdbcError> Execute(std::string_view sql, std::span<const OdbcValue> parameters = {});
    // The rows the last INSERT, UPDATE or DELETE changed.
    long long ChangedRows();
    // Moves to the next row: false after the last row, or on a failure (then error says why).
    bool Fetch(std::optional<OdbcError>& error);

    std::optional<std::string> Text(int column);
    std::optional<long long> Number(int column);
    std::optional<RecordTime> Time(int column);

    SQLHSTMT Handle() const { return m_statement; }
    OdbcError Diagnostic() const;

private:
    const COdbcConnection& m_connection;
    SQLHSTMT m_statement = SQL_NULL_HSTMT;
    // What the bound parameters point to, until the next Execute.
    std::deque<OdbcText> m_texts;
    std::deque<SQLBIGINT> m_numbers;
    std::deque<SQL_TIMESTAMP_STRUCT> m_times;
    std::deque<SQLLEN> m_lengths;
};
