#pragma once
// The database server the ledger's tests reach: the connection string in KORVEL_TEST_ODBC
// (the test command starts a throw-away server and sets it). Without it the tests skip.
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
