#pragma once
// The database server the ledger's tests reach: the connection string in KORVEL_TEST_ODBC
// (the test command starts a throw-away server and sets it). Without it the tests skip.
#include "ledger/OdbcConnection.h"
#include "ledger/OdbcStatement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

class OnTestServer : public testing::Test {
protected:
    void SetUp() override
    {
        const char* server = std::getenv("KORVEL_TEST_ODBC");
        if (server == nullptr || *server == '\0')
            GTEST_SKIP() << "KORVEL_TEST_ODBC names no database (bash scripts/pg-cluster.sh start)";
        m_connection = server;
    }

    // An identity kind no other test uses, so that tests share the table and never meet.
    static std::string UniqueKind()
    {
        std::random_device random;
        return "test " + std::to_string(random()) + std::to_string(random());
    }

    std::string m_connection;
};

// Ends every other connection to the test database, as a server restart or a lost network would.
inline void DropOtherConnections(const std::string& connection)
{
    COdbcConnection admin;
    ASSERT_FALSE(admin.Open(connection));
    COdbcStatement statement(admin);
    ASSERT_FALSE(statement.Execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                   "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
}
