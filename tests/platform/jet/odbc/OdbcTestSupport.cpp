#include "tests/platform/jet/odbc/OdbcTestSupport.h"

#include "platform/jet/JetInstall.h"
#include "platform/jet/engine/odbc/OdbcConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

using namespace plat;

namespace odbctest {
namespace {

void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

QString ConfigFolder() {
    static QTemporaryDir dir;
    static const bool written = [] {
        writeFile(dir.filePath("odbcinst.ini"),
                  "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n\n"
                  "[PostgreSQL Unicode]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so\n");
        writeFile(dir.filePath("odbc.ini"),
                  QStringLiteral("[ODBC Data Sources]\nShopFile=SQLite3\nPgShop=PostgreSQL Unicode\n\n"
                                 "[ShopFile]\nDriver=SQLite3\nDatabase=%1\nTimeout=2000\n\n"
                                 "[PgShop]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%2\n"
                                 "Database=shop\nBoolsAsChar=0\n")
                      .arg(dir.filePath("shop.db"))
                      .arg(freePort())
                      .toUtf8());
        qputenv("ODBCSYSINI", dir.path().toUtf8());
        qputenv("ODBCINI", dir.filePath("odbc.ini").toUtf8());
        return true;
    }();
    return written ? dir.path() : QString();
}

QString SQLiteFile() { return ConfigFolder() + "/shop.db"; }

int PostgresPort() {
    static const int port = [] {
        QFile ini(ConfigFolder() + "/odbc.ini");
        ini.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(ini.readAll());
        const qsizetype at = text.indexOf("Port=") + 5;
        return text.mid(at, text.indexOf('\n', at) - at).toInt();
    }();
    return port;
}

void RunSql(const QString& connectionString, const QStringList& statements) {
    ConfigFolder();
    jet::TEngineContext context;
    const jet::TOdbcConnection connection(context, connectionString, "test", {});
    for (const QString& sql : statements) {
        const auto statement = connection.Statement();
        connection.Check(SQLExecDirectW(statement->Get(), jet::OdbcText(sql), SQL_NTS),
                         *statement);
    }
}

Failure FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const dao::EDaoError& e) {
        return {e.Number(), e.Message()};
    }
    return {};
}

QStringList Column(const dao::RecordsetPtr& recordset, const QString& field) {
    QStringList values;
    for (; !recordset->Eof(); recordset->MoveNext())
        values << VarToStr(recordset->FieldByName(field)->Value());
    return values;
}

void OdbcEngineTest::SetUp() {
    ConfigFolder();
    InstallJetEngine();
    void* p = nullptr;
    OleCheck(CoCreateInstance(CLSIDFromProgID("DAO.DBEngine.36"), dao::IID_DBEngine, &p));
    engine = ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(p));
}

// ---- PostgreSQL ----------------------------------------------------------------------------------

bool TPostgresServer::Installed() { return QFileInfo::exists(QString(Bin) + "pg_ctl"); }

QString TPostgresServer::AdminConnection(const QString& database) {
    return QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=%2;UID=postgres;PWD=%3")
        .arg(PostgresPort())
        .arg(database, AdminPassword);
}

bool TPostgresServer::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The server refuses to run as root: its programs then run as the user made for it.
    if (geteuid() == 0)
        process.start("runuser", QStringList{"-u", "postgres", "--", QString(Bin) + program} + arguments);
    else
        process.start(QString(Bin) + program, arguments);
    const bool done = process.waitForFinished(120000);
    log_ += QString::fromLocal8Bit(process.readAll());
    if (!done)
        process.kill();
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool TPostgresServer::Create() {
    if (!dir_.isValid())
        return false;
    const QString passwordFile = dir_.filePath("password");
    writeFile(passwordFile, AdminPassword);
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (!user) {
            log_ = "there is no user \"postgres\"";
            return false;
        }
        for (const QString& path : {dir_.path(), passwordFile})
            if (chown(path.toLocal8Bit().constData(), user->pw_uid, user->pw_gid) != 0)
                return false;
    }
    return run("initdb", {"-D", dir_.filePath("data"), "-U", "postgres", "-A", "scram-sha-256",
                          "--pwfile=" + passwordFile, "-E", "UTF8", "--no-sync"}) &&
           Start();
}

bool TPostgresServer::Start() {
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                                .arg(PostgresPort())
                                .arg(dir_.path());
    running_ = run("pg_ctl", {"-D", dir_.filePath("data"), "-l", dir_.filePath("server.log"), "-w", "-t", "60", "-o",
                              options, "start"});
    return running_;
}

bool TPostgresServer::Stop() {
    if (!running_)
        return true;
    running_ = false;
    return run("pg_ctl", {"-D", dir_.filePath("data"), "-m", "immediate", "-w", "stop"});
}

}  // namespace odbctest
