#pragma once
// The connection component: one DAO engine, one workspace and at most one open database (or
// ODBC connection) with the name lists of that database. It opens the database by its type
// (an Access file, an ISAM format, an ODBC data source with the login kept in the saved-login
// store), changes its structure, and is what the pack's table components attach to.
//
// Failures are raised as db::EDatabaseError with the component's texts; failures of the engine
// come through as the engine's dao::EDaoError.
#include "platform/classes/Classes.h"
#include "platform/com/Interfaces.h"
#include "platform/db/DaoConnection.h"
#include "platform/jet/Dao.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TKADaoDatabase;

using TKADaoDatabaseEvent = std::function<void(TKADaoDatabase& sender)>;
// The list holds "USER NAME=", "PASSWORD=" and "DBPASSWORD=" lines; the handler may change them.
using TKADaoLoginEvent = std::function<void(TKADaoDatabase& sender, plat::TStringList& loginParams)>;

// ---- connect texts ------------------------------------------------------------------------

// A value as a connect text holds it: braced, with "}" doubled, when it holds ";", "}" or "%"
// or begins with "{", so that it cannot end its pair, add pairs of its own or be taken for the
// "%s" placeholder of a linked table's connect text.
QString ConnectValue(const QString& value);
// The format with each "%s" in turn replaced by the next value, in one pass: text inside the
// values is never read as a placeholder. Placeholders without a value stay as they are.
QString FormatConnect(const QString& format, const QStringList& values);
// The value of the first pair named `key` (ignoring case) of a connect text, unbraced; empty
// when there is none. `found` tells whether the pair is there.
QString ConnectTextValue(const QString& connect, const QString& key, bool* found = nullptr);
// The connect text with the value of every PWD pair shown as "*****".
QString MaskPasswords(const QString& connect);
// The database path or connect text without its password items ("PWD=...", "PASSWORD=..."):
// what names files, sections and labels, which must never carry a secret.
QString WithoutPasswords(const QString& connect);

// ---- the component ------------------------------------------------------------------------

class TKADaoDatabase : public db::TDaoConnection {
public:
    // Finds the DAO versions present and creates the engine of the first; raises
    // "Cannot find DAO on your system!" when there is none. With `loading`, the properties
    // that follow are being set as stored values: the workspace is created by Loaded().
    explicit TKADaoDatabase(bool loading = false);
    ~TKADaoDatabase() override;
    TKADaoDatabase(const TKADaoDatabase&) = delete;
    TKADaoDatabase& operator=(const TKADaoDatabase&) = delete;

    // After the stored values are set: creates the workspace (failures ignored).
    void Loaded();

    // ---- properties (setters marked "refused" raise while connected) ----
    QString ComponentVersion() const { return QStringLiteral("11.00"); }
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value);  // refused
    // The collating order's name; empty while not connected.
    QString DatabaseLanguage() const;
    QString DatabaseType() const override { return databaseType_; }
    void SetDatabaseType(const QString& value);  // refused; empties Database
    QString Database() const { return database_; }
    void SetDatabase(const QString& value);  // refused
    QString DatabaseParameters() const { return databaseParameters_; }
    void SetDatabaseParameters(const QString& value);  // refused
    QString DatabaseVersionInfo() const { return databaseVersionInfo_; }
    bool ReadOnly() const override { return readOnly_; }
    void SetReadOnly(bool value);  // refused; True also makes every attached table read-only
    bool LoginPrompt() const { return loginPrompt_; }
    void SetLoginPrompt(bool value);  // refused
    QString UserName() const { return userName_; }
    void SetUserName(const QString& value);  // refused; re-creates the workspace
    bool UseODBCDialog() const { return useODBCDialog_; }
    void SetUseODBCDialog(bool value) { useODBCDialog_ = value; }
    QString Password() const { return password_; }
    void SetPassword(const QString& value);  // refused; re-creates the workspace
    QString DatabasePassword() const { return databasePassword_; }
    void SetDatabasePassword(const QString& value);  // refused
    QString SystemDatabase() const { return systemDatabase_; }
    void SetSystemDatabase(const QString& value);  // refused; "" means the engine's registered one
    bool SaveUserName() const { return saveUserName_; }
    void SetSaveUserName(bool value) { saveUserName_ = value; }
    bool ShowSystemObjects() const { return showSystemObjects_; }
    void SetShowSystemObjects(bool value);
    bool SmartOpen() const { return smartOpen_; }
    void SetSmartOpen(bool value) { smartOpen_ = value; }
    int EngineType() const { return engineType_; }
    void SetEngineType(int value);  // refused
    bool PrivateEngine() const { return privateEngine_; }
    void SetPrivateEngine(bool value);  // refused
    bool TrackTransactions() const { return trackTransactions_; }
    void SetTrackTransactions(bool value);  // refused
    bool UsesDynaDao() const { return usesDynaDao_; }
    QString Version() const { return version_; }
    // Refused; keeps the text up to one character after its first "." ("3.51" -> "3.5").
    void SetVersion(const QString& value);
    QString VersionDetails() const { return versionDetails_; }
    QString VersionInfo() const;
    QString Workspace() const { return workspaceName_; }
    void SetWorkspace(const QString& value);  // refused
    int DefaultCursorDriver() const { return defaultCursorDriver_; }
    void SetDefaultCursorDriver(int value) { defaultCursorDriver_ = value; }
    int QueryTimeout() const { return queryTimeout_; }
    void SetQueryTimeout(int value) { queryTimeout_ = value; }
    bool MdbVersionAutoDetect() const { return mdbVersionAutoDetect_; }
    void SetMdbVersionAutoDetect(bool value) { mdbVersionAutoDetect_ = value; }
    bool Connected() const override { return connected_; }
    // True connects, False disconnects; the current state again does nothing.
    void SetConnected(bool value);

    TKADaoLoginEvent OnLogin;
    TKADaoDatabaseEvent OnBeforeConnect;
    TKADaoDatabaseEvent OnAfterConnect;
    TKADaoDatabaseEvent OnBeforeDisconnect;
    TKADaoDatabaseEvent OnAfterDisconnect;

    // Preset login values: "USER NAME", "PASSWORD", "DBPASSWORD" lines.
    plat::TStringList LoginParams;

    // ---- state ----
    dao::DBEngine* CoreDBEngine() const { return engine_.get(); }
    dao::WorkspacePtr CoreWorkspace() const override { return workspace_; }
    dao::DatabasePtr CoreDatabase() const override { return coreDatabase_; }
    // The Connect text of the database opened last (kept after a disconnect). It may hold a
    // password: show MaskedConnectString() instead.
    QString ConnectString() const { return connectString_; }
    QString MaskedConnectString() const { return MaskPasswords(connectString_); }

    const QStringList& TableNames() const { return tableNames_; }
    const QStringList& QueryDefNames() const { return queryDefNames_; }
    const QStringList& DatabaseTypes() const { return databaseTypes_; }
    const QStringList& DaoVersions() const { return daoVersions_; }
    const QStringList& ODBCDrivers() const { return odbcDrivers_; }
    const QStringList& SystemDSNs() const { return systemDSNs_; }
    const QStringList& UserDSNs() const { return userDSNs_; }
    // "name=database file" for each data source with a file, user sources first.
    const QStringList& DSNFiles() const { return dsnFiles_; }
    // One comma text of "table=position" pairs per open tracked transaction.
    const QStringList& TransactionPositions() const { return transactionPositions_; }
    const QList<db::TKADaoTable*>& AttachedDataSets() const { return attachedDataSets_; }

    // While suspended, RecreateWorkspace does nothing.
    void SuspendWorkspace() { suspended_ = true; }
    void ResumeWorkspace() { suspended_ = false; }
    // Closes and re-creates the engine and the workspace for the current properties.
    void RecreateWorkspace();
    // Switches Version by the header of the Database file.
    void DetectMdbVersion();

    // ---- tables attached to this connection ----
    void AttachDataSet(db::TKADaoTable* table) override;
    void DetachDataSet(db::TKADaoTable* table) override;
    // Closes every attached table (each learns that its database closed it) and forgets them.
    void CloseDatasets();
    // Idle, then requery every attached table; failures ignored.
    void RefreshDatasets();
    // Rebuilds TableNames and QueryDefNames; failures give empty lists.
    void RefreshDefinitions() override;
    void Idle();

    // ---- choosers and the engine's registry ----
    // Lets the user choose the database for DatabaseType; true when one was chosen.
    bool ChooseDatabase();
    QString GetISAMFilter(const QString& format) const;
    // "1" for a format whose tables are files in a folder; "" when the format is unknown.
    QString GetOneTablePerFile(const QString& format) const;
    // The engine's first error record; zero and empty when it holds none.
    dao::DaoErrorRecord LastDaoError() const;

    // Transactions of the workspace. With TrackTransactions each BeginTrans keeps the row of
    // every attached table; CommitTrans forgets it, RollbackTrans re-reads those tables and
    // puts each back on its kept row (as near as the rows left allow).
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();

    // ---- schema ----
    void CreateAccessDatabaseEx(const QString& fileName, const QString& langId, const QString& codePage,
                                const QString& country, const QString& password, const QString& version,
                                bool encrypt);
    void CreateAccessDatabase(const QString& fileName, const QString& locale, const QString& password,
                              const QString& version, bool encrypt);
    void CreateDatabase(const QString& fileName);
    // The five lists are indexed alike. Types are DAO types, or AutoIncrementType; index flags
    // are PrimaryKeyFlag, UniqueIndexFlag and IndexFlag bits; required 1 means required.
    bool CreateTable(const QString& tableName, const QStringList& names, const QList<int>& types,
                     const QList<int>& sizes, const QList<int>& indexFlags, const QList<int>& required);
    // Adds fields and their keys to an existing table: all of them, or none.
    bool AddFieldsToTable(const QString& tableName, const QStringList& names, const QList<int>& types,
                          const QList<int>& sizes, const QList<int>& indexFlags, const QList<int>& required);
    void DeleteField(const QString& tableName, const QString& fieldName);
    void DeleteIndex(const QString& tableName, const QString& indexName);
    void DeleteIndexOfField(const QString& tableName, const QString& fieldName);
    bool HasPrimaryIndex(const dao::TableDefPtr& table) const;
    void DeletePrimaryIndex(const dao::TableDefPtr& table);
    // A "%s" in the connect text stands for `database`; inside a braced value it is text.
    void CreateLinkedTable(const QString& database, const QString& newTableName, const QString& sourceTableName,
                           const QString& connect, int attributes);
    void RefreshLink(const QString& database, const QString& tableName, const QString& connect);
    bool CreateQueryDef(const QString& name, const QString& sql);
    void SetQueryDefSQL(const QString& name, const QString& sql);
    QString GetQueryDefSQL(const QString& name);  // "" on failure
    void DeleteQueryDef(const QString& name);
    void DeleteTable(const QString& name);
    void RenameTable(const QString& oldName, const QString& newName);

    static constexpr int AutoIncrementType = 40000;
    static constexpr int PrimaryKeyFlag = 1;
    static constexpr int UniqueIndexFlag = 2;
    static constexpr int IndexFlag = 4;

private:
    dao::DBEngine& engine() const;
    dao::Workspace& workspace();
    dao::Database& database() const;
    void refuseWhileConnected(const char* text) const;
    template <class T>
    void recreateWith(T& field, T value);

    void detectDaoVersions();
    void createDBEngine(const QString& version);
    void fillDatabaseTypes();
    void fillOdbcLists();
    QString engineKey(const QString& leaf) const;
    QString systemDatabaseName() const;

    void connect();
    void disconnect();
    bool askLogin(bool& cancelled);
    bool login(bool& supplied);
    void openDatabase(bool loginSupplied);
    void openAccess();
    void openODBC(bool loginSupplied);
    void openISAM();

    void createDatabaseFile(const QString& fileName, const QString& locale, const QString& version, bool encrypt);
    void appendFields(const dao::TableDefPtr& table, const QStringList& names, const QList<int>& types,
                      const QList<int>& sizes, const QList<int>& indexFlags);
    void setRequired(const QString& tableName, const QStringList& names, const QList<int>& required);
    void deleteIndexesOf(const QString& tableName, const QString& fieldName, bool firstFieldOnly);
    dao::TableDefPtr tableDef(const QString& name) const;

    plat::ComPtr<dao::DBEngine> engine_;
    dao::WorkspacePtr workspace_;
    dao::DatabasePtr coreDatabase_;

    bool loading_ = false;
    bool suspended_ = false;
    bool connected_ = false;
    bool exclusive_ = false;
    QString databaseType_ = QStringLiteral("Access");
    QString database_;
    QString databaseParameters_;
    QString databaseVersionInfo_;
    bool readOnly_ = false;
    bool loginPrompt_ = false;
    QString userName_ = QStringLiteral("Admin");
    bool useODBCDialog_ = true;
    QString password_;
    QString databasePassword_;
    QString systemDatabase_;
    bool saveUserName_ = true;
    bool showSystemObjects_ = false;
    bool smartOpen_ = true;
    int engineType_ = dao::dbUseJet;
    bool privateEngine_ = false;
    bool trackTransactions_ = true;
    bool usesDynaDao_ = false;
    QString version_;
    QString versionDetails_;
    QString workspaceName_ = QStringLiteral("DaoWorkspace");
    int defaultCursorDriver_ = -1;
    int queryTimeout_ = 60;
    bool mdbVersionAutoDetect_ = false;
    QString connectString_;

    QStringList tableNames_;
    QStringList queryDefNames_;
    QStringList databaseTypes_;
    QStringList daoVersions_;
    QStringList odbcDrivers_;
    QStringList systemDSNs_;
    QStringList userDSNs_;
    QStringList dsnFiles_;
    QStringList transactionPositions_;
    QList<db::TKADaoTable*> attachedDataSets_;
};
