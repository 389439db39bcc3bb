/*
 * Wraps one prepared SQLite statement: values are bound, Step runs it row by row, the column
 * readers read the current row, and Reset readies it for another run. Failures to prepare, bind or
 * step go through the connection's Check, which throws, so the connection must outlive the
 * statement.
 */
#include "ledger/SqliteStatement.h"

#include <sqlite3.h>

CSqliteStatement::CSqliteStatement(const CSqliteDatabase& db, const char* sql) : m_db(db)
{
    // A throw here skips the destructor, but a failed prepare leaves m_statement null, so there is
    // nothing to finalize.
    m_db.Check(::sqlite3_prepare_v3(db.Handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr));
}

CSqliteStatement::~CSqliteStatement()
{
    ::sqlite3_finalize(m_statement);
}

CSqliteStatement& CSqliteStatement::Bind(int index, long long value)
{
    m_db.Check(::sqlite3_bind_int64(m_statement, index, value));
    return *this;
}

CSqliteStatement& CSqliteStatement::Bind(int index, const std::optional<long long>& value)
{
    m_db.Check(value ? ::sqlite3_bind_int64(m_statement, index, *value) : ::sqlite3_bind_null(m_statement, index));
    return *this;
}

CSqliteStatement& CSqliteStatement::BindText(int index, std::string_view text)
{
    // SQLITE_TRANSIENT has SQLite copy the bytes before the call returns, so text may be a
    // temporary.
    m_db.Check(::sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
}

CSqliteStatement& CSqliteStatement::BindBlob(int index, std::string_view bytes)
{
    m_db.Check(::sqlite3_bind_blob(m_statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
    return *this;
}

bool CSqliteStatement::Step()
{
    const int result = ::sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    // A failed step leaves the statement to be reset before it runs again.
    if (result != SQLITE_DONE) {
        ::sqlite3_reset(m_statement);
        // The reset reports the step's error once more on the connection, so Check still finds its
        // words.
        m_db.Check(result);
    }
    return false;
}

void CSqliteStatement::Reset()
{
    ::sqlite3_reset(m_statement);
    ::sqlite3_clear_bindings(m_statement);
}

long long CSqliteStatement::Integer(int column) const
{
    return ::sqlite3_column_int64(m_statement, column);
}

std::optional<long long> CSqliteStatement::Optional(int column) const
{
    // Integer would read NULL as 0, so the type is asked first.
    if (::sqlite3_column_type(m_statement, column) == SQLITE_NULL)
        return std::nullopt;
    return Integer(column);
}

// The view points into SQLite's memory and ends with the next Step or Reset; copy what must last
// longer.
std::string_view CSqliteStatement::Text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(::sqlite3_column_text(m_statement, column));
    // Counted after sqlite3_column_text, which may convert the value, so the length is that of the
    // UTF-8 text.
    return text ? std::string_view(text, static_cast<std::size_t>(::sqlite3_column_bytes(m_statement, column)))
                : std::string_view();
}

std::string_view CSqliteStatement::Blob(int column) const
{
    const auto* bytes = static_cast<const char*>(::sqlite3_column_blob(m_statement, column));
    return bytes ? std::string_view(bytes, static_cast<std::size_t>(::sqlite3_column_bytes(m_statement, column)))
                 : std::string_view();
}
