#include "platform/odbc/OdbcInstaller.h"

#include "platform/core/Trace.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempHome.h"
#include "tests/support/Printers.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

using namespace plat;

QT_BEGIN_NAMESPACE
QT_END_NAMESPACE

namespace {

// A private unixODBC configuration for the whole program, named before the first ODBC call: the
// SQLite driver, a FreeTDS entry (its library need not exist: no source is ever opened) and a
// system data source.
class OdbcInstaller : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static QTemporaryDir dir;
        QFile drivers(dir.filePath("odbcinst.ini"));
        ASSERT_TRUE(drivers.open(QIODevice::WriteOnly | QIODevice::Truncate));
        drivers.write("[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n\n"
                      "[FreeTDS]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n");
        QFile systemSources(dir.filePath("odbc.ini"));
        ASSERT_TRUE(systemSources.open(QIODevice::WriteOnly | QIODevice::Truncate));
        systemSources.write("[Shared]\nDriver=SQLite3\nDatabase=/srv/shared.db\n");
        qputenv("ODBCSYSINI", dir.path().toUtf8());
        qputenv("ODBCINI", dir.filePath("user.ini").toUtf8());
    }

    // The user's data sources with their drivers, as programs list them.
    static QMap<QString, QString> userSources() {
        SQLHENV env = SQL_NULL_HENV;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        QMap<QString, QString> sources;
        SQLCHAR name[256], driver[256];
        SQLSMALLINT nameLength = 0, driverLength = 0;
        for (SQLUSMALLINT direction = SQL_FETCH_FIRST_USER;
             SQL_SUCCEEDED(SQLDataSources(env, direction, name, sizeof name, &nameLength, driver,
                                          sizeof driver, &driverLength));
             direction = SQL_FETCH_NEXT)
            sources.insert(QString::fromUtf8(reinterpret_cast<char*>(name)),
                           QString::fromUtf8(reinterpret_cast<char*>(driver)));
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return sources;
    }

    // The keys of a user source (a NULL key lists them) or the value of one key.
    static QStringList keys(const QString& dsn) { return profile(dsn, nullptr).split(QChar(0), Qt::SkipEmptyParts); }
    static QString value(const QString& dsn, const char* key) { return profile(dsn, key); }

    static QByteArray userIniBytes() { return fileBytes(qEnvironmentVariable("ODBCINI")); }
    static QByteArray systemIniBytes() { return fileBytes(qEnvironmentVariable("ODBCSYSINI") + "/odbc.ini"); }
    static QByteArray fileBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static uint32_t lastErrorCode() {
        uint32_t code = 0;
        SQLInstallerError(1, &code, nullptr);
        return code;
    }

    static QString lastErrorText() {
        QString text;
        SQLInstallerError(1, nullptr, &text);
        return text;
    }

    testsupport::TempHome home;  // the registry of the driver mapping

private:
    static QString profile(const QString& dsn, const char* key) {
        QByteArray buffer(4096, '\0');
        UWORD mode = ODBC_BOTH_DSN;
        SQLGetConfigMode(&mode);
        SQLSetConfigMode(ODBC_USER_DSN);
        const int length = SQLGetPrivateProfileString(dsn.toUtf8().constData(), key, "", buffer.data(),
                                                      static_cast<int>(buffer.size()), "odbc.ini");
        SQLSetConfigMode(mode);
        return QString::fromUtf8(buffer.left(qMax(length, 0)));
    }
};

// unixODBC's installer header declares a function of the same name in the global namespace.
bool configure(int request, const QString& driver, const QString& attributes) {
    return plat::SQLConfigDataSource(0, request, driver, attributes);
}

// "KEY=value" pairs each ended by NUL, one more NUL at the end, as Windows programs pass them.
QString nulList(const QStringList& pairs) {
    QString text;
    for (const QString& pair : pairs)
        text += pair + QChar(0);
    return text + QChar(0);
}

TEST_F(OdbcInstaller, AddsReconfiguresAndRemovesUserSource) {
    ASSERT_TRUE(configure(ODBC_ADD_DSN, "SQLite3",
                                    nulList({"DSN=Sales", "DESCRIPTION=Sales data", "DATABASE=/data/sales.db"})));
    EXPECT_EQ(userSources().value("Sales"), "SQLite3");
    EXPECT_EQ(value("Sales", "Description"), "Sales data");
    EXPECT_EQ(value("Sales", "Database"), "/data/sales.db");

    // Reconfiguring changes the keys given and keeps the others; ";" separates as well.
    ASSERT_TRUE(configure(ODBC_CONFIG_DSN, "SQLite3", "DSN=Sales;database=/data/new.db;Timeout=5"));
    EXPECT_EQ(value("Sales", "Database"), "/data/new.db");
    EXPECT_EQ(value("Sales", "Timeout"), "5");
    EXPECT_EQ(value("Sales", "Description"), "Sales data");

    // Adding a source that exists replaces it as a whole.
    ASSERT_TRUE(configure(ODBC_ADD_DSN, "SQLite3", nulList({"DSN=Sales", "DATABASE=/data/third.db"})));
    EXPECT_EQ(keys("Sales"), QStringList({"Driver", "DATABASE"}));

    ASSERT_TRUE(configure(ODBC_REMOVE_DSN, "SQLite3", "DSN=Sales"));
    EXPECT_FALSE(userSources().contains("Sales"));
    EXPECT_TRUE(keys("Sales").isEmpty());

    // Reconfiguring or removing a source that is not there fails and creates nothing.
    for (const int request : {ODBC_CONFIG_DSN, ODBC_REMOVE_DSN}) {
        EXPECT_FALSE(configure(request, "SQLite3", "DSN=Sales;DATABASE=/x.db")) << request;
        EXPECT_EQ(lastErrorCode(), uint32_t(ODBC_ERROR_REQUEST_FAILED));
        EXPECT_TRUE(lastErrorText().contains("Sales")) << lastErrorText().toStdString();
    }
    EXPECT_FALSE(userSources().contains("Sales"));
}

TEST_F(OdbcInstaller, SqlServerDriverNamesMapToConfiguredDriver) {
    for (const char* name : {"SQL Native Client", "sql server", "SQL Server Native Client 10.0",
                             "SQL Server Native Client 11.0"}) {
        ASSERT_TRUE(configure(ODBC_ADD_DSN, name,
                                        nulList({"DSN=VantorSQL", "SERVER=Main", "DATABASE=Sales"})))
            << name << ": " << lastErrorText().toStdString();
        EXPECT_EQ(userSources().value("VantorSQL"), "FreeTDS") << name;
    }

    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Brindle\\ODBC", true));
    registry.WriteString("SqlServerDriver", "SQLite3");
    ASSERT_TRUE(configure(ODBC_ADD_DSN, "SQL Native Client", nulList({"DSN=VantorSQL", "SERVER=Main"})));
    EXPECT_EQ(value("VantorSQL", "Driver"), "SQLite3");
    EXPECT_EQ(value("VantorSQL", "SERVER"), "Main");

    // A configured driver that is not installed fails like any unknown driver.
    registry.WriteString("SqlServerDriver", "Vendor Driver 17");
    EXPECT_FALSE(configure(ODBC_ADD_DSN, "SQL Server", nulList({"DSN=VantorSQL", "SERVER=Other"})));
    EXPECT_TRUE(lastErrorText().contains("Vendor Driver 17")) << lastErrorText().toStdString();
    EXPECT_EQ(value("VantorSQL", "SERVER"), "Main");
}

TEST_F(OdbcInstaller, UnknownDriverFailsWithInstallerError) {
    EXPECT_FALSE(configure(ODBC_ADD_DSN, "Oracle in XE", nulList({"DSN=Ora", "SERVER=db"})));
    uint32_t code = 0;
    QString text;
    ASSERT_TRUE(SQLInstallerError(1, &code, &text));
    EXPECT_EQ(code, uint32_t(ODBC_ERROR_INVALID_NAME));
    EXPECT_TRUE(text.contains("Oracle in XE")) << text.toStdString();
    EXPECT_FALSE(SQLInstallerError(2, &code, &text));
    EXPECT_FALSE(userSources().contains("Ora"));

    // The next successful call clears the error.
    ASSERT_TRUE(configure(ODBC_ADD_DSN, "SQLite3", "DSN=Ora"));
    EXPECT_FALSE(SQLInstallerError(1, &code, &text));
}

TEST_F(OdbcInstaller, RefusedRequestsLeaveTheFileAsItWas) {
    ASSERT_TRUE(configure(ODBC_ADD_DSN, "SQLite3", nulList({"DSN=Kept", "DATABASE=/k.db"})));
    const QByteArray before = userIniBytes();
    const QByteArray systemBefore = systemIniBytes();
    const struct {
        int request;
        QString attributes;
        uint32_t code;
    } cases[] = {
        {ODBC_ADD_SYS_DSN, "DSN=Sys", ODBC_ERROR_REQUEST_FAILED},
        {ODBC_CONFIG_SYS_DSN, "DSN=Kept", ODBC_ERROR_REQUEST_FAILED},
        {ODBC_REMOVE_SYS_DSN, "DSN=Kept", ODBC_ERROR_REQUEST_FAILED},
        {7, "DSN=Kept", ODBC_ERROR_INVALID_REQUEST_TYPE},
        {ODBC_CONFIG_DSN, "DSN=Shared;DATABASE=/x.db", ODBC_ERROR_REQUEST_FAILED},
        {ODBC_REMOVE_DSN, "DSN=Shared", ODBC_ERROR_REQUEST_FAILED},
        {ODBC_ADD_DSN, "DATABASE=/no/name.db", ODBC_ERROR_INVALID_KEYWORD_VALUE},
        {ODBC_ADD_DSN, "DSN=Bad[Name]", ODBC_ERROR_INVALID_DSN},
        {ODBC_ADD_DSN, "DSN=ODBC Data Sources", ODBC_ERROR_INVALID_DSN},
        {ODBC_ADD_DSN, nulList({"DSN=Kept\n[Evil]", "X=1"}), ODBC_ERROR_INVALID_KEYWORD_VALUE},
        {ODBC_ADD_DSN, nulList({"DSN=Kept", "DATABASE=/a.db\nDriver=Evil"}), ODBC_ERROR_INVALID_KEYWORD_VALUE},
        {ODBC_CONFIG_DSN, nulList({"DSN=Kept", "DATABASE=/a.db\r[Evil]"}), ODBC_ERROR_INVALID_KEYWORD_VALUE},
        {ODBC_ADD_DSN, nulList({"DSN=Kept", "[Evil]=1"}), ODBC_ERROR_INVALID_KEYWORD_VALUE},
        {ODBC_ADD_DSN, nulList({"DSN=Kept", "#comment=1"}), ODBC_ERROR_INVALID_KEYWORD_VALUE},
        {ODBC_ADD_DSN, "DSN=Kept;JustAWord", ODBC_ERROR_INVALID_KEYWORD_VALUE},
        {ODBC_ADD_DSN, "DSN=Kept;DATABASE=" + QString(2000, 'x'), ODBC_ERROR_INVALID_KEYWORD_VALUE},
        {ODBC_ADD_DSN, nulList({"DSN=Kept", QString::fromLatin1("B=\x01\xff binary")}), ODBC_ERROR_INVALID_KEYWORD_VALUE},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(configure(c.request, "SQLite3", c.attributes)) << c.attributes.toStdString();
        EXPECT_EQ(lastErrorCode(), c.code) << c.attributes.toStdString();
        EXPECT_FALSE(lastErrorText().isEmpty());
    }
    EXPECT_EQ(userIniBytes(), before);
    EXPECT_EQ(systemIniBytes(), systemBefore);
}

TEST_F(OdbcInstaller, HostileValuesAreStoredLiterally) {
    const QStringList values = {"x;DATABASE=/evil.db", "a=b", "#not a comment", "[Section]", "été ünïcode"};
    QStringList pairs = {"DSN=Literal", "DRIVER=Evil"};
    for (int i = 0; i < values.size(); ++i)
        pairs << QStringLiteral("K%1=%2").arg(i).arg(values[i]);
    ASSERT_TRUE(configure(ODBC_ADD_DSN, "SQLite3", nulList(pairs))) << lastErrorText().toStdString();

    EXPECT_EQ(keys("Literal"), QStringList({"Driver", "K0", "K1", "K2", "K3", "K4"}));
    EXPECT_EQ(value("Literal", "Driver"), "SQLite3");
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(value("Literal", QStringLiteral("K%1").arg(i).toUtf8().constData()), values[i]);
    EXPECT_TRUE(keys("Section").isEmpty());
    EXPECT_EQ(userSources().value("Literal"), "SQLite3");
}

TEST_F(OdbcInstaller, PasswordIsNeverWritten) {
    QStringList traces;
    const int observer = AddTraceObserver([&](const QString& text) { traces << text; });
    ASSERT_TRUE(configure(ODBC_ADD_DSN, "SQLite3",
                                    nulList({"DSN=Secured", "UID=sa", "PWD=Top;Secret", "Password=Other-Secret"})));
    // A failing call does not show the password either (here ";" splits it into a bad attribute).
    EXPECT_FALSE(configure(ODBC_CONFIG_DSN, "SQLite3", "DSN=Secured;PWD=Top;Secret"));
    const QString errorText = lastErrorText();
    RemoveTraceObserver(observer);

    EXPECT_EQ(keys("Secured"), QStringList({"Driver", "UID"}));
    EXPECT_FALSE(userIniBytes().contains("Secret"));
    EXPECT_TRUE(traces.join('\n').contains("password given for data source \"Secured\"")) << traces.join('\n').toStdString();
    EXPECT_FALSE(traces.join('\n').contains("Secret"));
    EXPECT_FALSE(errorText.contains("Secret")) << errorText.toStdString();
}

}  // namespace
