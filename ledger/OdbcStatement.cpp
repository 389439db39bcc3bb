/*
 * Runs one SQL statement through ODBC: Execute binds the values and sends the text, Fetch then
 * steps through the rows, and Text, Number and Time read columns of the row reached. Texts cross
 * between UTF-8 and ODBC's UTF-16 on the way. The driver is given only the addresses of the
 * values, so they stay in the object's deques until the next Execute. Once the handle could not be
 * allocated, Execute returns the reason instead of running.
 */
#include "ledger/OdbcStatement.h"

#include "ledger/Utf16.h"

namespace {

OdbcText ToOdbcText(std::string_view text)
{
    const std::u16string wide = Utf8ToUtf16(text);
    return OdbcText(wide.begin(), wide.end());
}

} // namespace

COdbcStatement::COdbcStatement(const COdbcConnection& connection) : m_connection(connection)
{
    // A constructor returns no error, so a failed allocation leaves the null handle, which the
    // destructor skips and Diagnostic recognises.
    if (!connection.IsOpen() || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &m_statement))) {
        m_statement = SQL_NULL_HSTMT;
        return;
    }
    SQLSetStmtAttr(m_statement, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connection.Timeout().count())), 0);
}

COdbcStatement::~COdbcStatement()
{
    if (m_statement != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, m_statement);
}

OdbcError COdbcStatement::Diagnostic() const
{
    // Without a statement handle the reason lies with the connection: either it is not open, or
    // its own diagnostics say why the allocation failed.
    if (m_statement == SQL_NULL_HSTMT) {
        if (!m_connection.IsOpen())
            return OdbcError{"08003", "not connected to the database"};
        return m_connection.Diagnostic(SQL_HANDLE_DBC, m_connection.Handle());
    }
    return m_connection.Diagnostic(SQL_HANDLE_STMT, m_statement);
}

std::optional<OdbcError> COdbcStatement::Execute(std::string_view sql, std::span<const OdbcValue> parameters)
{
    if (m_statement == SQL_NULL_HSTMT)
        return Diagnostic();
    // Closes a cursor left open by the previous run, then drops the old bindings before the values
    // they point to are cleared below.
    SQLFreeStmt(m_statement, SQL_CLOSE);
    SQLFreeStmt(m_statement, SQL_RESET_PARAMS);
    m_texts.clear();
    m_numbers.clear();
    m_times.clear();
    m_lengths.clear();
    // The last first: a driver that grows its parameter table to each number bound then grows it
    // once, not once for every one of a thousand values.
    for (SQLUSMALLINT number = static_cast<SQLUSMALLINT>(parameters.size()); number > 0; --number) {
        // ODBC numbers parameters from 1, the span from 0.
        const OdbcValue& parameter = parameters[number - 1];
        SQLRETURN bound = SQL_ERROR;
        if (const auto* whole = std::get_if<std::optional<long long>>(&parameter)) {
            // A deque's emplace_back leaves earlier elements where they are; a vector could move
            // them and leave the driver with dangling addresses. A missing number binds 0, but the
            // length SQL_NULL_DATA makes it NULL.
            SQLBIGINT& value = m_numbers.emplace_back(whole->value_or(0));
            SQLLEN& length = m_lengths.emplace_back(*whole ? SQLLEN{0} : SQLLEN{SQL_NULL_DATA});
            bound = SQLBindParameter(m_statement, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &value, 0, &length);
        } else if (const auto* text = std::get_if<std::string>(&parameter)) {
            OdbcText& value = m_texts.emplace_back(ToOdbcText(*text));
            // The length is in bytes, the column size in characters: "AB" gives 4 and 2. An empty
            // text declares size 1, as drivers may refuse 0, while its length stays 0.
            const SQLLEN bytes = static_cast<SQLLEN>(value.size() * sizeof(SQLWCHAR));
            SQLLEN& length = m_lengths.emplace_back(bytes);
            const SQLULEN columnSize = value.empty() ? 1 : value.size();
            bound = SQLBindParameter(m_statement, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, columnSize, 0,
                                     value.data(), bytes, &length);
        } else {
            const RecordTime& time = std::get<RecordTime>(parameter);
            // The fraction counts nanoseconds: 789 milliseconds become 789000000. Size 23 with 3
            // decimals below fits "2024-01-31 12:34:56.789".
            SQL_TIMESTAMP_STRUCT& value = m_times.emplace_back(SQL_TIMESTAMP_STRUCT{
                static_cast<SQLSMALLINT>(time.year), static_cast<SQLUSMALLINT>(time.month),
                static_cast<SQLUSMALLINT>(time.day), static_cast<SQLUSMALLINT>(time.hour),
                static_cast<SQLUSMALLINT>(time.minute), static_cast<SQLUSMALLINT>(time.second),
                static_cast<SQLUINTEGER>(time.millisecond) * 1000000u});
            SQLLEN& length = m_lengths.emplace_back(SQLLEN{sizeof value});
            bound = SQLBindParameter(m_statement, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
                                     &value, 0, &length);
        }
        if (!SQL_SUCCEEDED(bound))
            return Diagnostic();
    }
    OdbcText text = ToOdbcText(sql);
    const SQLRETURN result = SQLExecDirectW(m_statement, text.data(), static_cast<SQLINTEGER>(text.size()));
    // SQL_NO_DATA is what an UPDATE or DELETE that matched no row gives, so it is no failure;
    // ChangedRows tells the difference.
    if (SQL_SUCCEEDED(result) || result == SQL_NO_DATA)
        return std::nullopt;
    return Diagnostic();
}

long long COdbcStatement::ChangedRows()
{
    // A count that cannot be had is given as 0.
    SQLLEN rows = 0;
    return SQL_SUCCEEDED(SQLRowCount(m_statement, &rows)) ? rows : 0;
}

bool COdbcStatement::Fetch(std::optional<OdbcError>& error)
{
    const SQLRETURN result = SQLFetch(m_statement);
    if (SQL_SUCCEEDED(result))
        return true;
    // The end of the rows leaves error as the caller set it, so a caller can tell it from a
    // failure only if error was empty before.
    if (result != SQL_NO_DATA)
        error = Diagnostic();
    return false;
}

// Reads the column in parts until the driver has no more, and converts only the whole, so that a
// surrogate pair split between two parts survives. NULL and a failed read both give nothing.
std::optional<std::string> COdbcStatement::Text(int column)
{
    std::u16string text;
    SQLWCHAR part[256];
    for (;;) {
        SQLLEN length = 0;
        const SQLRETURN result = SQLGetData(m_statement, static_cast<SQLUSMALLINT>(column), SQL_C_WCHAR, part, sizeof part, &length);
        if (!SQL_SUCCEEDED(result) || length == SQL_NULL_DATA)
            return result == SQL_NO_DATA ? std::optional<std::string>(Utf16ToUtf8(text)) : std::nullopt;
        // length is what remained before this call, in bytes. If that is 512 or more, or unknown,
        // the part was cut to 255 units and a terminator; 510 bytes are 255 units that just fit.
        const size_t units = length == SQL_NO_TOTAL || length >= static_cast<SQLLEN>(sizeof part)
                                 ? std::size(part) - 1
                                 : static_cast<size_t>(length) / sizeof(SQLWCHAR);
        text.append(part, part + units);
        // SQL_SUCCESS_WITH_INFO, which reports a cut part, goes round again.
        if (result == SQL_SUCCESS)
            return Utf16ToUtf8(text);
    }
}

std::optional<long long> COdbcStatement::Number(int column)
{
    SQLBIGINT value = 0;
    SQLLEN length = 0;
    const SQLRETURN result = SQLGetData(m_statement, static_cast<SQLUSMALLINT>(column), SQL_C_SBIGINT, &value, 0, &length);
    if (!SQL_SUCCEEDED(result) || length == SQL_NULL_DATA)
        return std::nullopt;
    return value;
}

std::optional<RecordTime> COdbcStatement::Time(int column)
{
    SQL_TIMESTAMP_STRUCT value{};
    SQLLEN length = 0;
    const SQLRETURN result = SQLGetData(m_statement, static_cast<SQLUSMALLINT>(column), SQL_C_TYPE_TIMESTAMP, &value, 0, &length);
    if (!SQL_SUCCEEDED(result) || length == SQL_NULL_DATA)
        return std::nullopt;
    // Back from nanoseconds to milliseconds; anything finer is dropped.
    return RecordTime{value.year, value.month, value.day, value.hour, value.minute, value.second,
                      static_cast<int>(value.fraction / 1000000u)};
}
