#pragma once
#include "ledger/SqliteDatabase.h"

#include <optional>
#include <string_view>

struct sqlite3_stmt;

// A statement prepared once and run many times: its parameters bound from 1, its columns
// read from 0 while Step has a row.
class CSqliteStatement {
public:
    CSqliteStatement(const CSqliteDatabase& db, const char* sql);
    ~CSqliteStatement();
    CSqliteStatement(const CSqliteStatement&) = delete;
    CSqliteStatement& operator=(const CSqliteStatement&) = delete;

    CSqliteStatement& Bind(int index, long long value);
    CSqliteStatement& Bind(int index, const std::optional<long long>& value);
    CSqliteStatement& BindText(int index, std::string_view text);
    CSqliteStatement& BindBlob(int index, std::string_view bytes);
    // Whether it has a row to read; false when it is done. Runs from the start after Reset.
    bool Step();
    void Reset();

    long long Integer(int column) const;
    std::optional<long long> Optional(int column) const;
    std::string_view Text(int column) const;
    std::string_view Blob(int column) const;

private:
    const CSqliteDatabase& m_db;
    sqlite3_stmt* m_statement = nullptr;
};
