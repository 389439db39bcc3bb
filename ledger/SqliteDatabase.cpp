/*
 * Opens and closes one SQLite connection and turns failed result codes into CSqliteError, marked
 * busy for lock conflicts.
 */
#include "ledger/SqliteDatabase.h"

#include <sqlite3.h>

#include <string>

CSqliteDatabase::CSqliteDatabase(const std::filesystem::path& path)
{
    const std::u8string name = path.u8string();
    // NOMUTEX leaves out the connection's own lock, so two threads must not use it at the same
    // time.
    const int result = ::sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &m_db,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        // A failed open can still leave a handle; it holds the message, so the words are copied
        // before it is closed.
        const std::string reason = m_db ? ::sqlite3_errmsg(m_db) : ::sqlite3_errstr(result);
        ::sqlite3_close(m_db);
        throw CSqliteError(reason);
    }
    ::sqlite3_extended_result_codes(m_db, 1);
}

CSqliteDatabase::~CSqliteDatabase()
{
    ::sqlite3_close_v2(m_db);
}

void CSqliteDatabase::Execute(const char* sql)
{
    char* message = nullptr;
    const int result = ::sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        const std::string reason = message ? message : ::sqlite3_errstr(result);
        ::sqlite3_free(message);
        // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT, 517, masks
        // to 5, SQLITE_BUSY.
        throw CSqliteError(reason, (result & 0xFF) == SQLITE_BUSY || (result & 0xFF) == SQLITE_LOCKED);
    }
}

void CSqliteDatabase::Check(int result) const
{
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE)
        throw CSqliteError(::sqlite3_errmsg(m_db), (result & 0xFF) == SQLITE_BUSY || (result & 0xFF) == SQLITE_LOCKED);
}
