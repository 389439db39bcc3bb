#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>

struct sqlite3;

// What the embedded database said when it could not do what was asked.
class CSqliteError final : public std::runtime_error {
public:
    explicit CSqliteError(const std::string& reason, bool busy = false) : std::runtime_error(reason), m_busy(busy) {}
    // Whether another connection holds the database.
    bool Busy() const { return m_busy; }

private:
    bool m_busy;
};

// One connection to an embedded database file; every failure throws CSqliteError.
class CSqliteDatabase {
public:
    // An empty path opens a private database, deleted when the connection closes.
    explicit CSqliteDatabase(const std::filesystem::path& path);
    ~CSqliteDatabase();
    CSqliteDatabase(const CSqliteDatabase&) = delete;
    CSqliteDatabase& operator=(const CSqliteDatabase&) = delete;

    // Runs statements that return nothing the caller reads.
    void Execute(const char* sql);
    sqlite3* Handle() const { return m_db; }
    // Throws the database's words for result unless it is one of the successes.
    void Check(int result) const;

private:
    sqlite3* m_db = nullptr;
};
