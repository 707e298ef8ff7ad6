// Host-script runs over the private PostgreSQL server the ODBC tests run on: one server for the
// suite, reached through the shop's data source; a test that needs it is skipped where
// PostgreSQL is not installed.
#pragma once

#include "tests/acthost/host/ScriptFixture.h"
#include "tests/platform/jet/odbc/OdbcTestSupport.h"

namespace hostscript {

// The shop's data source as a linked table's connect text, and as the driver's connection.
inline constexpr const char* kShopLogin = "ODBC;DSN=PgShop;UID=brindle;PWD=Shop-Pw1";
inline constexpr const char* kShopServer = "DSN=PgShop;UID=brindle;PWD=Shop-Pw1";

class ServerScriptFixture : public ScriptFixture {
protected:
    // Opens the suite's server to the fixture.
    struct Server : odbctest::PostgresTest {
        using PostgresTest::ready;
        using PostgresTest::server;
        using PostgresTest::StartServer;
        using PostgresTest::TearDownTestSuite;
    };

    static void SetUpTestSuite() { Server::StartServer(); }
    static void TearDownTestSuite() { Server::TearDownTestSuite(); }

    // Skips without PostgreSQL and fails when its server did not start; a fixture that goes on
    // returns when IsSkipped() or HasFatalFailure().
    void SetUp() override {
        if (!odbctest::TPostgresServer::Installed())
            GTEST_SKIP() << "PostgreSQL is not installed on this machine";
        ASSERT_TRUE(Server::ready);
        ScriptFixture::SetUp();
    }
    bool Stopped() const { return IsSkipped() || HasFatalFailure(); }

    // Links the server's table `source` into the demo's database as `name`.
    void LinkServerTable(const QString& name, const QString& source) const {
        WithLinked([&](dao::Database& database) {
            database.DbTableDefs()->Append(database.CreateTableDef(name, 0, source, kShopLogin));
        });
    }
};

}  // namespace hostscript
