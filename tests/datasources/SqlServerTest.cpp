// The SQL Server kind without a server: connection texts that no value can break, the local
// database's name, the tables never linked, and the pick list's entries.
#include "datasources/DataSrcU.h"
#include "datasources/UOdbcSQL.h"
#include "platform/ado/AdoConnection.h"
#include "tests/datasources/FakeDao.h"
#include "tests/support/Printers.h"
#include "tests/support/TempHome.h"

#include <QComboBox>
#include <gtest/gtest.h>

using namespace plat;

namespace {

// Values a user may type that could end a pair, add pairs or look like a placeholder.
const QStringList kHostile = {"plain", "pw;DSN=evil", "p}w", "{x", "100%", "%s", "a=b", " padded ", "it's \"q\"", ""};

// Each hostile value is driven through three paths in turn (an OLE DB pair, an ODBC pair and the
// link's connect text), and SCOPED_TRACE labels any failure with the value that caused it.
TEST(SqlServerTexts, NoValueBreaksTheConnectionTexts) {
    for (const QString& value : kHostile) {
        SCOPED_TRACE(value.toStdString());
        // OLE DB: read back whole, the next pair intact.
        const QHash<QString, QString> oledb = ado::ParseOleDb("User ID=" + ado::OleDbValue(value) + ";Data Source=srv");
        EXPECT_EQ(oledb.value("USER ID"), value);
        EXPECT_EQ(oledb.value("DATA SOURCE"), "srv");
        // A size of exactly 2 shows that a value such as "pw;DSN=evil" or "a=b" added no pair, and
        // for the empty value it shows the USER ID key exists even though value() would return
        // empty anyway.
        EXPECT_EQ(oledb.size(), 2);
        // ODBC: the same, and never a bare "%".
        const QString odbc = "UID=" + ado::OdbcValue(value) + ";DSN=x";
        EXPECT_EQ(ado::ParseOdbc(odbc).value("UID"), value);
        EXPECT_EQ(ado::ParseOdbc(odbc).size(), 2);
        // Only "100%" and "%s" in kHostile take this branch, so only their ODBC form has to come
        // back braced.
        if (value.contains('%'))
            EXPECT_TRUE(ado::OdbcValue(value).startsWith('{'));
        // The link's connect text: each value as given, no pair added.
        const QString connect = SqlServerConnect("VantorSQL", value + "srv", value + "db", value + "user", value + "pw");
        EXPECT_EQ(ConnectTextValue(connect, "DSN"), "VantorSQL");
        EXPECT_EQ(ConnectTextValue(connect, "WSID"), value + "srv");
        EXPECT_EQ(ConnectTextValue(connect, "Database"), value + "db");
        EXPECT_EQ(ConnectTextValue(connect, "UID"), value + "user");
        EXPECT_EQ(ConnectTextValue(connect, "PWD"), value + "pw");
        EXPECT_EQ(ConnectTextValue(connect, "Integrated Security"), "false");
        // The assertion can only fail when a non-empty value's password survives masking; with the
        // empty value it always holds.
        EXPECT_FALSE(MaskPasswords(connect).contains(value + "pw") && !value.isEmpty());
    }
    // An empty password asks for Windows security: no login is sent.
    const QString trusted = SqlServerConnect("VantorSQL", "srv", "db", "sa", "");
    // Although "db" and "sa" are passed, the trusted text carries no Database, UID or PWD pair,
    // only DSN, WSID and Trusted_Connection, with a trailing semicolon.
    EXPECT_EQ(trusted, "ODBC;DSN=VantorSQL;WSID=srv;Trusted_Connection=Yes;");
}

TEST(SqlServerTexts, TheOleDbTextReachesTheDriverAsAnOdbcString) {
    testsupport::TempHome home;
    // Each case pairs an OLE DB text with the exact ODBC string expected. SSPI becomes
    // Trusted_Connection=Yes, Provider and Persist Security Info are dropped, and pairs come out
    // as SERVER, DATABASE, UID, PWD. Quoted values are unquoted and then braced only where they
    // hold ';' or '%', e.g. "p;w" gives {p;w} but 'it''s' gives plain it's.
    const struct {
        const char* OleDb;
        const char* Odbc;
    } cases[] = {
        {"Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Data Source=srv;Initial Catalog=Sales;",
         "DRIVER=FreeTDS;SERVER=srv;DATABASE=Sales;Trusted_Connection=Yes"},
        {"Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=\"p;w\";Data Source=srv\\inst;",
         "DRIVER=FreeTDS;SERVER=srv\\inst;UID=sa;PWD={p;w}"},
        {"Provider=SQLOLEDB.1;User ID=sa;Password='it''s';Data Source=\"a;b\";Initial Catalog=\"100%\";",
         "DRIVER=FreeTDS;SERVER={a;b};DATABASE={100%};UID=sa;PWD=it's"},
    };
    // The streamed OLE DB text names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(ado::OdbcConnectionOf(c.OleDb), c.Odbc) << c.OleDb;
}

TEST(SqlServerTexts, LocalFileNamesAndTablesNeverLinked) {
    const struct {
        const char *Server, *Database, *File;
    } files[] = {
        {"Main\\SQLX", "Sales Data", "mainsqlx-salesdata.mdb"},
        {"db-1.example.com", "Ventes_2024", "db1examplecom-ventes2024.mdb"},
        {"ÄÖ", "../x", "-x.mdb"},
    };
    // The cases show the rule: lowercase, drop every character that is not an ASCII letter or
    // digit, join server and database with '-' and add ".mdb". So "db-1.example.com" becomes
    // "db1examplecom", "ÄÖ" leaves an empty server part, and "../x" leaves only "x", so no path
    // separator survives.
    for (const auto& f : files)
        EXPECT_EQ(SqlServerFileName(f.Server, f.Database), f.File) << f.Server;
    const struct {
        const char* Listed;
        bool System;
    } tables[] = {
        {"sys.objects", true},         {"SYS.tables", true},         {"INFORMATION_SCHEMA.TABLES", true},
        {"information_schema.views", true}, {"dbo.Orders", false},  {"sales_schema.items", false},
        {"crm_sys.notes", false},      {"dbo.sys", false},           {"sys", false},
    };
    // Only a "sys" or "information_schema" schema before a dot counts, in any case. A schema that
    // merely contains "sys" ("crm_sys"), a table named sys ("dbo.sys"), or a bare "sys" with no
    // dot is kept.
    for (const auto& t : tables)
        EXPECT_EQ(IsServerSystemTable(t.Listed), t.System) << t.Listed;
}

TEST(SqlServerTexts, TheListEntrySplitsIntoServerAndDatabase) {
    testsupport::TempHome home;
    fakedao::FakeEngineInstall engine{{"3.6"}};
    const struct {
        const char* Text;
        const char* Server;
        const char* Database;  // the database before: "kept"
    } cases[] = {
        {"\\\\Main\\SQLX|Sales", "Main\\SQLX", "Sales"},
        {"srv|a|b", "srv", "a|b"},
        {"no bar", "", "kept"},
        {"", "", "kept"},
    };
    // Every case uses a fresh dialog with SqlDatabase preset to "kept". Texts without a bar leave
    // the server empty and the database untouched, a leading "\\\\" is stripped from the server,
    // and only the first bar splits, so "srv|a|b" gives "srv" and "a|b".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TDataSrcDlg dlg;
        // QComboBox ignores setEditText unless it is editable, so this must come first for
        // SplitServerDatabase to read the text.
        dlg.SQLDatabases->setEditable(true);
        dlg.SQLDatabases->setEditText(c.Text);
        dlg.SqlDatabase = "kept";
        dlg.SplitServerDatabase();
        EXPECT_EQ(dlg.SqlServer, c.Server);
        EXPECT_EQ(dlg.SqlDatabase, c.Database);
    }
}

}  // namespace
