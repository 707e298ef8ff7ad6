// The SQL Server kind of the data-source dialog: the login kept for it, the connection dialog,
// the data source and the local database that links every user table of the server.
#include "datasources/UOdbcSQL.h"

#include "datasources/DataSrcU.h"
#include "datasources/INIFiles_X.h"
#include "datasources/OpenSQLServer.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"
#include "platform/files/Files.h"
#include "platform/odbc/OdbcInstaller.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSet>

using namespace plat;

// Builds the installer's attribute block: each key=value pair ends in a NUL and a second NUL
// closes the list, giving DSN=v, NUL, DESCRIPTION=v, NUL, and so on, then NUL NUL.
bool CreateSqlServerDsn(const QString& driver, const QString& name, const QString& description, const QString& server,
                        const QString& database, QString* reason) {
    QString attributes;
    for (const auto& [key, value] : {std::pair{"DSN", name}, {"DESCRIPTION", description}, {"SERVER", server},
                                     {"DATABASE", database}})
        attributes += QLatin1String(key) + '=' + value + QChar(0);
    attributes += QChar(0);
    // The installer is asked twice, as a first write may meet a configuration another program
    // holds open.
    if (SQLConfigDataSource(0, ODBC_ADD_DSN, driver, attributes) ||
        SQLConfigDataSource(0, ODBC_ADD_DSN, driver, attributes))
        return true;
    // Only the installer's first error record is read; when none can be had, the generic message
    // is used.
    if (reason) {
        uint32_t code = 0;
        QString message;
        *reason = SQLInstallerError(1, &code, &message) ? message : QStringLiteral("The ODBC installer failed.");
    }
    return false;
}

// An empty password selects a trusted connection and sends neither database nor user; otherwise
// database, user and password go into the text with integrated security off.
QString SqlServerConnect(const QString& dsn, const QString& server, const QString& database, const QString& user,
                         const QString& password) {
    if (password.isEmpty())
        return FormatConnect(QStringLiteral("ODBC;DSN=%s;WSID=%s;Trusted_Connection=Yes;"),
                             {ConnectValue(dsn), ConnectValue(server)});
    return FormatConnect(QStringLiteral("ODBC;DSN=%s;WSID=%s;Database=%s;UID=%s;PWD=%s;Integrated Security=false;"),
                         {ConnectValue(dsn), ConnectValue(server), ConnectValue(database), ConnectValue(user),
                          ConnectValue(password)});
}

// Lowers the text, then drops everything outside 0-9 and a-z, so names differing only in case,
// spaces or punctuation share one file: "A.B" and "ab" both give "ab".
QString SqlServerFileName(const QString& server, const QString& database) {
    const auto plain = [](const QString& text) {
        QString kept;
        for (const QChar c : text.toLower())
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
                kept += c;
        return kept;
    };
    return plain(server) + '-' + plain(database) + QStringLiteral(".mdb");
}

// Only the text before the first dot is compared; a name without a dot counts as a user table, so
// "dbo.Orders" is kept and "sys.objects" is not.
bool IsServerSystemTable(const QString& listed) {
    const qsizetype dot = listed.indexOf('.');
    if (dot < 0)
        return false;
    const QString schema = listed.left(dot);
    return schema.compare(QLatin1String("sys"), Qt::CaseInsensitive) == 0 ||
           schema.compare(QLatin1String("INFORMATION_SCHEMA"), Qt::CaseInsensitive) == 0;
}

// ---- the dialog's SQL Server routines ---------------------------------------------------------

void TDataSrcDlg::LoadSqlLogin() {
    // The user defaults to "sa" and the password to empty when the store holds neither.
    const TIniFile_X store;
    SqlUser = store.ReadString(QStringLiteral("LO"), QStringLiteral("UN"), QStringLiteral("sa"));
    SqlPassword = store.ReadString(QStringLiteral("LO"), QStringLiteral("UC"), QString());
}

void TDataSrcDlg::SaveSqlLogin() {
    TIniFile_X store;
    store.WriteString(QStringLiteral("LO"), QStringLiteral("UN"), SqlUser);
    store.WriteString(QStringLiteral("LO"), QStringLiteral("UC"), SqlPassword);
}

// Splits the chooser's "\\server|database" text; with no bar the server is cleared so callers see
// it as unset. SqlDatabase keeps its old value when the text is empty or has no bar.
void TDataSrcDlg::SplitServerDatabase() {
    SqlServer = SQLDatabases->currentText();
    if (SqlServer.isEmpty())
        return;
    const qsizetype bar = SqlServer.indexOf('|');
    if (bar < 0) {
        SqlServer.clear();
        return;
    }
    SqlDatabase = SqlServer.mid(bar + 1);
    SqlServer = SqlServer.left(bar);
    while (SqlServer.startsWith('\\'))
        SqlServer.remove(0, 1);
}

// The login is saved whenever the form is confirmed, even when nothing is linked because server or
// database is empty; after linking, the pair goes to the chooser's top in the form
// SplitServerDatabase reads back.
void TDataSrcDlg::SQLServerBtnClick() {
    SplitServerDatabase();
    TOpenSQLServerForm form(this);
    form.cboServers->setEditText(SqlServer);
    form.cboDatabases->setEditText(SqlDatabase);
    if (Ui().ShowModal(form) != mrOk)
        return;
    SqlServer = form.cboServers->currentText();
    SqlDatabase = form.cboDatabases->currentText();
    SqlUser = form.ledUserName->text();
    SqlPassword = form.ledPassword->text();
    SaveSqlLogin();
    if (SqlServer.isEmpty() || SqlDatabase.isEmpty())
        return;
    LinkServerTables(QStringLiteral("SQL Native Client"), QStringLiteral("VantorSQL"), SqlServer, SqlDatabase, SqlUser,
                     SqlPassword);
    MoveToTop(SQLDatabases, QStringLiteral("\\\\") + SqlServer + '|' + SqlDatabase);
}

// With a pair already chosen the tables are linked at once; otherwise the connection dialog runs,
// and acceptance also needs MasterDB to end up connected.
bool TDataSrcDlg::acceptSqlServer() {
    SplitServerDatabase();
    if (SqlServer.isEmpty() || SqlDatabase.isEmpty()) {
        // The connection dialog links what the user picks there.
        SQLServerBtnClick();
        if (SqlServer.isEmpty() || SqlDatabase.isEmpty() || !MasterDB->Connected()) {
            refuse(QStringLiteral("Select a SQL Server and a database first."));
            return false;
        }
        return true;
    }
    LinkServerTables(QStringLiteral("SQL Native Client"), QStringLiteral("VantorSQL"), SqlServer, SqlDatabase, SqlUser,
                     SqlPassword);
    return true;
}

void TDataSrcDlg::LinkServerTables(const QString& driver, const QString& name, const QString& server,
                                   const QString& database, const QString& user, const QString& password) {
    QString reason;
    // The DSN is written first, its name doubling as description; the connect text then names it
    // and goes to the linker.
    if (!CreateSqlServerDsn(driver, name, name, server, database, &reason))
        throw Exception(QStringLiteral("The ODBC data source \"%1\" could not be written:\r\n%2").arg(name, reason));
    const QString connect = SqlServerConnect(name, server, database, user, password);
    KADaoLinker1.FileName = connect;

    // DbPath may be a folder or a file; for a file, its folder holds the local database.
    const QString folder = QFileInfo(DbPath).isDir() ? IncludeTrailingPathDelimiter(DbPath) : ExtractFilePath(DbPath);
    const QString file = folder + SqlServerFileName(server, database);
    // The connection is closed and reset to Access before the file is made or opened, and cleared
    // again on failure so no half-set database stays connected.
    MasterDB->SetConnected(false);
    MasterDB->SetDatabaseParameters(QString());
    MasterDB->SetDatabaseType(QStringLiteral("Access"));
    MasterDB->SetVersion(QStringLiteral("3.6"));
    MasterDB->SetLoginPrompt(false);
    try {
        // An existing file is reused, so links from earlier runs stay and are checked below.
        if (!FileExists(file))
            MasterDB->CreateAccessDatabase(file, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"), QString(),
                                           QStringLiteral("40"), false);
        MasterDB->SetDatabase(file);
        MasterDB->SetConnected(true);
    } catch (const Exception& e) {
        MasterDB->SetConnected(false);
        MasterDB->SetDatabase(QString());
        throw Exception(QStringLiteral("The local database could not be made:\r\n%1\r\n%2").arg(file, e.Message()));
    }

    TBusyCursor hourglass;
    QStringList tables;
    try {
        tables = KADaoLinker1.SourceTables();
    } catch (const Exception& e) {
        MasterDB->SetConnected(false);
        MasterDB->SetDatabase(QString());
        throw Exception(QStringLiteral("The tables of %1 could not be listed:\r\n%2")
                            .arg(server + '|' + database, MaskPasswords(e.Message())));
    }
    // The links of one source share one kept password: refreshing one link keeps a changed
    // password for all of them.
    const QString kept = WithoutPasswords(connect);
    // passwordKept starts true only when there is no password to store; otherwise the first
    // existing link is refreshed to keep it.
    bool passwordKept = password.isEmpty();
    QSet<QString> taken;  // in upper case
    for (const QString& name : MasterDB->TableNames())
        taken.insert(name.toUpper());
    QStringList fresh;
    // A table either joins the fresh list, when no local table has its local name, or has its
    // existing link checked; a local table without connect text is left alone.
    for (const QString& table : tables) {
        if (IsServerSystemTable(table))
            continue;
        const QString local = db::TKADaoLinker::LocalName(table);
        if (!taken.contains(local.toUpper())) {
            fresh << table;
            continue;
        }
        try {
            const dao::TableDefPtr link = MasterDB->CoreDatabase()->DbTableDefs()->Item(local);
            if (link->Connect().isEmpty()) {
                Trace(QStringLiteral("LinkServerTables: a local table holds the name ") + local);
                continue;
            }
            const auto bare = [](QString text) {
                text = WithoutPasswords(text);
                while (text.endsWith(';'))
                    text.chop(1);
                return text;
            };
            // Connect texts are compared with passwords and trailing semicolons removed, so only a
            // changed source or a pending password forces a refresh.
            if (bare(link->Connect()) != bare(kept) || !passwordKept) {
                MasterDB->RefreshLink(TempPath, local, connect);
                passwordKept = true;
            }
        } catch (const Exception& e) {
            Trace(QStringLiteral("LinkServerTables: %1 not linked: %2").arg(table, MaskPasswords(e.Message())));
        }
    }
    // The new tables are linked together: the server is asked about all of them at once and a
    // table it refuses leaves the others linked. Each link keeps its table's own name, by which
    // the next run knows it (two tables whose names differ in "." and "#" alone link once).
    // The linker refreshes the database's definitions once it linked them.
    db::TKADaoLinker linker = KADaoLinker1;
    // A copy is used, so KADaoLinker1's own AutoRename setting stays as it was.
    linker.AutoRename = false;
    try {
        if (!fresh.isEmpty()) {
            for (const db::TKADaoLinker::TRefusal& refused : linker.LinkTables(fresh))
                Trace(QStringLiteral("LinkServerTables: %1 not linked: %2")
                          .arg(refused.Table, MaskPasswords(refused.Reason)));
            return;
        }
    } catch (const Exception& e) {
        Trace(QStringLiteral("LinkServerTables: the new tables were not linked: ") + MaskPasswords(e.Message()));
    }
    // Reached only when nothing was new or LinkTables threw.
    MasterDB->RefreshDefinitions();
}
