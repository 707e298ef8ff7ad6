// A server's database linked table by table into a local database of the Data Source Selection
// dialog, on a PostgreSQL server standing in for SQL Server: the configured SQL Server driver is
// PostgreSQL's, which reads the host from PGHOST and no SERVER key of the data source.
#include "tests/platform/jet/odbc/OdbcTestSupport.h"

#include "datasources/DataSrcU.h"
#include "datasources/INIFiles_X.h"
#include "platform/ado/AdoConnection.h"
#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "platform/ui/ScriptedUi.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QThread>
#include <pwd.h>
#include <unistd.h>

using namespace plat;
using namespace odbctest;

namespace {

// Holds ";" (a pair's end), "%s" (a placeholder) and "=".
const QString kPassword = QStringLiteral("Pw;%s=1");

QString VantorConnection(const QString& user = QStringLiteral("vantor")) {
    return QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=vantor;UID=%2;PWD={%3}")
        .arg(PostgresPort())
        .arg(user, kPassword);
}

// Every file under the folder whose bytes hold the text, as UTF-8 or UTF-16.
QStringList FilesHolding(const QString& folder, const QString& text) {
    QStringList found;
    const QByteArray utf8 = text.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (bytes.contains(utf8) || bytes.contains(utf16))
                found << file.fileName();
        }
    }
    return found;
}

class ServerLink : public PostgresTest {
protected:
    void SetUp() override {
        PostgresTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RunSql(TPostgresServer::AdminConnection("postgres"),
               {"DROP DATABASE IF EXISTS vantor", "DROP ROLE IF EXISTS vantor", "DROP ROLE IF EXISTS clerk",
                "CREATE ROLE vantor LOGIN PASSWORD '" + kPassword + "'",
                "CREATE ROLE clerk LOGIN PASSWORD '" + kPassword + "'", "CREATE DATABASE vantor OWNER vantor"});
        RunSql(VantorConnection(),
               {"CREATE SCHEMA sales_schema", "CREATE SCHEMA crm_sys",
                "CREATE TABLE orders (id INTEGER PRIMARY KEY, note VARCHAR(40))",
                "INSERT INTO orders VALUES (1, 'first'), (2, 'second')",
                "CREATE TABLE sales_schema.items (id INTEGER PRIMARY KEY, label VARCHAR(20))",
                "INSERT INTO sales_schema.items VALUES (7, 'bolt')",
                "CREATE TABLE crm_sys.notes (id INTEGER PRIMARY KEY)", "CREATE TABLE \"odd.name\" (id INTEGER PRIMARY KEY)",
                "CREATE TABLE \"it's\" (id INTEGER PRIMARY KEY)", "CREATE TABLE \"two words\" (id INTEGER PRIMARY KEY)",
                "CREATE TABLE \"no columns\" ()",
                "CREATE VIEW big_orders AS SELECT * FROM orders WHERE id > 1",
                "GRANT USAGE ON SCHEMA sales_schema, crm_sys TO clerk",
                "GRANT ALL ON ALL TABLES IN SCHEMA public, sales_schema, crm_sys TO clerk"});
        // The SQL Server driver is PostgreSQL's; it finds the server by PGHOST and PGPORT. Its
        // port defaults to 5432, so the host is a folder where that socket leads to the server.
        TRegistry registry(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Brindle\\ODBC", true));
        registry.WriteString("SqlServerDriver", "PostgreSQL Unicode");
        const QString socket = ExtractFilePath(server->StatementLog()) + QStringLiteral(".s.PGSQL.%1").arg(PostgresPort());
        ASSERT_TRUE(QFile::link(socket, sockets_.filePath(".s.PGSQL.5432")));
        qputenv("PGHOST", sockets_.path().toUtf8());
        qputenv("PGPORT", "5432");
    }
    void TearDown() override {
        qunsetenv("PGHOST");
        qunsetenv("PGPORT");
        PostgresTest::TearDown();
    }

    // A dialog whose databases go into a folder of the home.
    std::unique_ptr<TDataSrcDlg> Dialog() {
        auto dlg = std::make_unique<TDataSrcDlg>();
        dlg->DbPath = home.file("data");
        ForceDirectories(dlg->DbPath);
        dlg->TempPath = home.file("work/");
        return dlg;
    }

    static dao::TableDefPtr Def(TDataSrcDlg& dlg, const QString& name) {
        return dlg.MasterDB->CoreDatabase()->DbTableDefs()->Item(name);
    }

    static QStringList Rows(TDataSrcDlg& dlg, const QString& sql) {
        return testsupport::RowTexts(dlg.MasterDB->CoreDatabase()->OpenRecordset(sql, dao::dbOpenSnapshot));
    }

    QTemporaryDir sockets_;
};

TEST_F(ServerLink, EveryUserTableIsLinkedOnceAndTheLoginStaysInTheStore) {
    ScopedUi ui;
    const auto dlg = Dialog();
    dlg->LinkServerTables("SQL Native Client", "VantorSQL", "Main\\SQLX", "vantor", "vantor", kPassword);
    const QString local = home.file("data/mainsqlx-vantor.mdb");
    ASSERT_TRUE(FileExists(local));
    EXPECT_EQ(dlg->MasterDB->Database(), local);
    ASSERT_TRUE(dlg->MasterDB->Connected());

    // Schemas whose names only hold "sys" or "schema" are linked; dots, quotes and blanks stay
    // in the source's name. A table the server gives no columns of is refused, and the others
    // are linked all the same.
    const struct {
        const char* Link;
        const char* Source;
    } links[] = {
        {"public#orders", "public.orders"},       {"public#big_orders", "public.big_orders"},
        {"sales_schema#items", "sales_schema.items"}, {"crm_sys#notes", "crm_sys.notes"},
        {"public#odd#name", "public.odd.name"},    {"public#it's", "public.it's"},
        {"public#two words", "public.two words"},
    };
    QStringList expected;
    for (const auto& link : links) {
        SCOPED_TRACE(link.Link);
        expected << link.Link;
        const dao::TableDefPtr def = Def(*dlg, link.Link);
        EXPECT_EQ(def->SourceTableName(), link.Source);
        EXPECT_TRUE(def->Attributes() & dao::dbAttachedODBC);
        EXPECT_FALSE(def->Connect().contains(kPassword));
    }
    QStringList names = dlg->MasterDB->TableNames();
    names.sort(Qt::CaseInsensitive);
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(names, expected);

    // Reading and editing through the links.
    EXPECT_EQ(Rows(*dlg, "SELECT id, note FROM [public#orders] ORDER BY id"), QStringList({"1|first", "2|second"}));
    EXPECT_EQ(Rows(*dlg, "SELECT label FROM [sales_schema#items]"), QStringList({"bolt"}));
    {
        const dao::RecordsetPtr r =
            dlg->MasterDB->CoreDatabase()->OpenRecordset("SELECT * FROM [public#orders] WHERE id = 1", dao::dbOpenDynaset);
        r->Edit();
        r->RecordFields()->Item("note")->SetValue(Variant(QStringLiteral("changed")));
        r->Update();
    }
    EXPECT_EQ(QuerySql(VantorConnection(), "SELECT note FROM orders WHERE id = 1"), QStringList({"changed"}));

    // The data source names server and database, never the password; no file holds it.
    QFile odbcIni(ConfigFolder() + "/odbc.ini");
    ASSERT_TRUE(odbcIni.open(QIODevice::ReadOnly));
    const QString ini = QString::fromUtf8(odbcIni.readAll());
    const QString section = ini.mid(ini.indexOf("[VantorSQL]"));
    EXPECT_TRUE(section.contains("SERVER=Main\\SQLX", Qt::CaseInsensitive)) << section.toStdString();
    EXPECT_TRUE(section.contains("DATABASE=vantor", Qt::CaseInsensitive)) << section.toStdString();
    dlg->MasterDB->SetConnected(false);
    EXPECT_EQ(FilesHolding(home.path(), kPassword), QStringList());
    EXPECT_EQ(FilesHolding(ConfigFolder(), kPassword), QStringList());
}

TEST_F(ServerLink, LinkingAgainKeepsTheLinksAndAddsNewTablesAndANewLogin) {
    ScopedUi ui;
    const auto dlg = Dialog();
    dlg->LinkServerTables("SQL Native Client", "VantorSQL", "Main\\SQLX", "vantor", "vantor", kPassword);
    const QStringList before = dlg->MasterDB->TableNames();

    // A table added to the server later comes with the next run; the others stay as they are.
    RunSql(VantorConnection(), {"CREATE TABLE fresh (id INTEGER PRIMARY KEY)", "INSERT INTO fresh VALUES (5)",
                                "GRANT ALL ON fresh TO clerk"});
    dlg->LinkServerTables("SQL Native Client", "VantorSQL", "Main\\SQLX", "vantor", "vantor", kPassword);
    QStringList after = dlg->MasterDB->TableNames(), expected = before + QStringList({"public#fresh"});
    after.sort();
    expected.sort();
    EXPECT_EQ(after, expected);
    EXPECT_EQ(Rows(*dlg, "SELECT id FROM [public#fresh]"), QStringList({"5"}));

    // Another login renews every link's connect text.
    dlg->LinkServerTables("SQL Native Client", "VantorSQL", "Main\\SQLX", "vantor", "clerk", kPassword);
    for (const QString& name : dlg->MasterDB->TableNames()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(Def(*dlg, name)->Connect().contains("UID=clerk")) << Def(*dlg, name)->Connect().toStdString();
    }
    EXPECT_EQ(Rows(*dlg, "SELECT note FROM [public#orders] ORDER BY id"), QStringList({"first", "second"}));
}

// Integrated security sends no login: the server decides by who runs the program, as a
// Kerberos ticket would have it decide. Here the server admits the user of this process by the
// socket's peer (after refusing them while it asked for a password).
TEST_F(ServerLink, IntegratedSecuritySendsNoLoginAndTheServerDecides) {
    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    const QString user = QString::fromLocal8Bit(me->pw_name);
    const QString admin = TPostgresServer::AdminConnection("postgres");
    RunSql(admin, {"DROP ROLE IF EXISTS \"" + user + "\"", "CREATE ROLE \"" + user + "\" LOGIN"});
    RunSql(TPostgresServer::AdminConnection("vantor"),
           {"GRANT USAGE ON SCHEMA sales_schema, crm_sys TO \"" + user + "\"",
            "GRANT ALL ON ALL TABLES IN SCHEMA public, sales_schema, crm_sys TO \"" + user + "\""});
    ScopedUi ui;
    // The server named is the socket's folder, where PostgreSQL's driver takes a server name.
    const QString trusted = "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Data Source=" +
                            sockets_.path() + ";Initial Catalog=vantor;";
    {
        const auto dlg = Dialog();
        try {
            dlg->LinkServerTables("SQL Native Client", "VantorSQL", "Main\\SQLX", "vantor", "", "");
            ADD_FAILURE() << "a server asking for a password admits no login without one";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains("could not be listed")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("password")) << "the server's words: " << e.Message().toStdString();
        }
        EXPECT_FALSE(dlg->MasterDB->Connected());
    }

    // The server admits the user of this process by the socket's peer from now on.
    QFile hba(QuerySql(admin, "SHOW hba_file").value(0));
    ASSERT_TRUE(hba.open(QIODevice::ReadWrite));
    const QByteArray rules = hba.readAll();
    const auto restore = qScopeGuard([&] {
        hba.resize(0);
        hba.write(rules);
        hba.close();
        QuerySql(admin, "SELECT pg_reload_conf()");
    });
    hba.resize(0);
    hba.write("local all \"" + user.toUtf8() + "\" peer\n" + rules);
    hba.flush();
    QuerySql(admin, "SELECT pg_reload_conf()");
    plat::ado::TAdoConnection test;
    for (int tries = 0; !test.Connected() && tries < 100; ++tries)
        try {
            test.Open(trusted);
        } catch (const Exception&) {
            QThread::msleep(50);  // the server reads its rules again a moment after being told
        }
    ASSERT_TRUE(test.Connected()) << "the dialog's Test connection with Windows security";
    EXPECT_TRUE(test.Catalogs().contains("vantor"));
    test.Close();

    const auto dlg = Dialog();
    dlg->LinkServerTables("SQL Native Client", "VantorSQL", "Main\\SQLX", "vantor", "", "");
    EXPECT_EQ(Rows(*dlg, "SELECT label FROM [sales_schema#items]"), QStringList({"bolt"}));
    EXPECT_TRUE(dlg->MasterDB->TableNames().contains("public#orders"));
    for (const QString& name : dlg->MasterDB->TableNames()) {
        SCOPED_TRACE(name.toStdString());
        const QString connect = Def(*dlg, name)->Connect();
        EXPECT_TRUE(connect.contains("Trusted_Connection=Yes")) << connect.toStdString();
        EXPECT_FALSE(connect.contains("UID=") || connect.contains("PWD=")) << connect.toStdString();
    }
    dlg->MasterDB->SetConnected(false);
}

TEST_F(ServerLink, OkLinksTheListedDatabaseOrSaysWhyAndStaysOpen) {
    const struct {
        const char* Name;
        const char* Driver;  // the configured SQL Server driver
        QString Password;
        const char* Said;    // part of the message; "" when OK links
    } cases[] = {
        {"linked", "PostgreSQL Unicode", kPassword, ""},
        {"no such driver", "No Such Driver", kPassword, "could not be written"},
        {"refused login", "PostgreSQL Unicode", "Wrong;%s", "could not be listed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRegistry registry(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Brindle\\ODBC", true));
        registry.WriteString("SqlServerDriver", c.Driver);
        ScopedUi ui;
        const auto dlg = Dialog();
        dlg->SQLDatabases->addItem("\\\\Main\\SQLX|vantor");
        dlg->SQLDatabases->setCurrentIndex(0);
        dlg->SqlUser = "vantor";
        dlg->SqlPassword = c.Password;
        dlg->SourceIndex = 1;
        ui.AnswerDialog([](QDialog& d) {
            auto& shown = dynamic_cast<TDataSrcDlg&>(d);
            shown.OKBtn->click();
            return shown.result() == mrOk ? mrOk : mrCancel;
        });
        const int result = Ui().ShowModal(*dlg);
        const QStringList said = ui.MessageTexts();
        if (QString(c.Said).isEmpty()) {
            EXPECT_EQ(result, mrOk);
            EXPECT_EQ(said, QStringList());
            EXPECT_EQ(dlg->MasterDB->Database(), home.file("data/mainsqlx-vantor.mdb"));
            EXPECT_EQ(dlg->MasterDB->DatabaseType(), "Access");
            EXPECT_TRUE(dlg->MasterDB->TableNames().contains("public#orders"));
            EXPECT_EQ(dlg->SqlCon, "\\\\Main\\SQLX|vantor");
        } else {
            EXPECT_EQ(result, mrCancel) << "the dialog stays open";
            ASSERT_EQ(said.size(), 1);
            EXPECT_TRUE(said[0].contains(c.Said)) << said[0].toStdString();
            EXPECT_FALSE(said[0].contains(c.Password)) << said[0].toStdString();
            EXPECT_FALSE(dlg->MasterDB->Connected());
        }
        dlg->MasterDB->SetConnected(false);
    }
}

TEST_F(ServerLink, AnOdbcSourceKeepsTheStoredLoginItsConnectionDoesNotReport) {
    // The SQLite driver reports neither UID nor PWD: both keep what was stored.
    TIniFile_X().WriteString("ShopFile", "UN", "keeper");
    TIniFile_X().WriteString("ShopFile", "UP", "kept-pw");
    ScopedUi ui;
    TDataSrcDlg dlg;
    dlg.OtherDatasources->addItem("ShopFile");
    dlg.OtherDatasources->setCurrentIndex(0);
    ASSERT_TRUE(dlg.SelectOdbcSource(false));
    EXPECT_TRUE(dlg.MasterDB->Connected());
    EXPECT_EQ(TIniFile_X().ReadString("ShopFile", "UN", QString()), "keeper");
    EXPECT_EQ(TIniFile_X().ReadString("ShopFile", "UP", QString()), "kept-pw");

    // A source whose connection reports the login writes it back (the password in the driver's
    // own spelling), and the next dialog connects with it.
    TIniFile_X().WriteString("PgShop", "UN", "brindle");
    TIniFile_X().WriteString("PgShop", "UP", "Shop-Pw1");
    for (int run = 0; run < 2; ++run) {
        TDataSrcDlg pg;
        pg.OtherDatasources->addItem("PgShop");
        pg.OtherDatasources->setCurrentIndex(0);
        ASSERT_TRUE(pg.SelectOdbcSource(false));
        EXPECT_TRUE(pg.MasterDB->Connected());
        EXPECT_EQ(TIniFile_X().ReadString("PgShop", "UN", QString()), "brindle");
        EXPECT_FALSE(TIniFile_X().ReadString("PgShop", "UP", QString()).isEmpty());
    }
}

TEST_F(ServerLink, TheLinkerListsAndLinksOnBothDrivers) {
    const struct {
        const char* Connect;
        const char* Listed;  // the table as the linker lists it
        const char* Link;    // the link's own name
    } sources[] = {
        {"ODBC;DSN=ShopFile", "items", "items"},
        {"ODBC;DSN=PgShop;UID=brindle;PWD=Shop-Pw1", "public.items", "public#items"},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.Connect);
        const QString connection = QString(source.Connect).mid(5);
        RunSql(connection, {"DROP TABLE IF EXISTS items", "CREATE TABLE items (id INTEGER PRIMARY KEY, label VARCHAR(20))",
                            "INSERT INTO items VALUES (1, 'bolt')"});
        TKADaoDatabase local;
        const QString file = home.file(QStringLiteral("linker-%1.mdb").arg(source.Link));
        local.CreateAccessDatabaseEx(file, "0x0409", "1252", "0", QString(), "40", false);
        local.SetDatabase(file);
        local.SetConnected(true);
        db::TKADaoLinker linker(&local);
        linker.FileName = source.Connect;
        EXPECT_TRUE(linker.SourceTables().contains(source.Listed)) << linker.SourceTables().join(',').toStdString();

        // A taken name gets the first free number; a new name is taken as it is.
        linker.TableName = source.Listed;
        const QString first = linker.LinkTable(), second = linker.LinkTable();
        linker.NewTableName = "mine";
        const QString named = linker.LinkTable();
        EXPECT_EQ(QStringList({first, second, named}), QStringList({source.Link, source.Link + QString("1"), "mine"}));
        // Many at once: a table the source lacks is given back with the reason, the others are
        // linked under free names.
        const QList<db::TKADaoLinker::TRefusal> refused = linker.LinkTables({"no_such_table", source.Listed});
        ASSERT_EQ(refused.size(), 1);
        EXPECT_EQ(refused[0].Table, "no_such_table");
        EXPECT_TRUE(refused[0].Reason.contains("could not find the object")) << refused[0].Reason.toStdString();
        const QString many = source.Link + QString("2");
        EXPECT_TRUE(local.TableNames().contains(many)) << local.TableNames().join(',').toStdString();
        EXPECT_FALSE(local.TableNames().contains("no_such_table"));
        // Linking goes by the tables listed last: one dropped since is refused as missing, one
        // made since is found all the same.
        const QString gone = QString(source.Listed).replace("items", "gone");
        const QString later = QString(source.Listed).replace("items", "later");
        RunSql(connection, {"DROP TABLE IF EXISTS gone", "DROP TABLE IF EXISTS later",
                            "CREATE TABLE gone (id INTEGER PRIMARY KEY)"});
        ASSERT_TRUE(linker.SourceTables().contains(gone));
        RunSql(connection, {"DROP TABLE gone", "CREATE TABLE later (id INTEGER PRIMARY KEY)", "INSERT INTO later VALUES (4)"});
        const QList<db::TKADaoLinker::TRefusal> since = linker.LinkTables({gone, later});
        ASSERT_EQ(since.size(), 1);
        EXPECT_EQ(since[0].Table, gone);
        EXPECT_TRUE(since[0].Reason.contains("could not find the object")) << since[0].Reason.toStdString();
        const QString laterLink = db::TKADaoLinker::LocalName(later);
        ASSERT_TRUE(local.TableNames().contains(laterLink)) << local.TableNames().join(',').toStdString();
        EXPECT_EQ(testsupport::RowTexts(local.CoreDatabase()->OpenRecordset("SELECT id FROM [" + laterLink + "]",
                                                                            dao::dbOpenSnapshot)),
                  QStringList({"4"}));
        linker.AutoRename = false;
        EXPECT_THROW(linker.LinkTable(), Exception) << "without renaming a taken name is refused";
        EXPECT_EQ(linker.LinkTables({source.Listed}).size(), 1) << "without renaming a taken name is refused";
        // A saved query's name is taken as well.
        const QString report = QString(source.Listed).replace("items", "report");
        RunSql(connection, {"DROP TABLE IF EXISTS report", "CREATE TABLE report (id INTEGER PRIMARY KEY)"});
        local.CreateQueryDef(db::TKADaoLinker::LocalName(report), "SELECT 1");
        const QList<db::TKADaoLinker::TRefusal> byQuery = linker.LinkTables({report});
        ASSERT_EQ(byQuery.size(), 1);
        EXPECT_TRUE(byQuery[0].Reason.contains("already exists")) << byQuery[0].Reason.toStdString();
        for (const QString& link : {first, second, named, many}) {
            const dao::RecordsetPtr r = local.CoreDatabase()->OpenRecordset("SELECT label FROM [" + link + "]", dao::dbOpenSnapshot);
            ASSERT_FALSE(r->Eof());
            EXPECT_EQ(VarToStr(r->RecordFields()->Item(0)->Value()), "bolt");
            EXPECT_FALSE(local.CoreDatabase()->DbTableDefs()->Item(link)->Connect().contains("Shop-Pw1"));
        }
        // The list is read on the connection the links share; one the server ended since is
        // replaced.
        if (connection.contains("PgShop")) {
            RunSql(connection, {"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'brindle' "
                                "AND pid <> pg_backend_pid()"});
            EXPECT_TRUE(linker.SourceTables().contains(later));
        }
    }
}

}  // namespace
