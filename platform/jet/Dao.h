#pragma once
// The DAO object model of the Jet engine, as the system's code calls it: engine, workspaces,
// databases, table and query definitions, fields, indexes, parameters, recordsets and the
// error collection. The engine itself is an in-process server library (libBrindleJet.so)
// whose engine classes ("DAO.DBEngine.35", "DAO.DBEngine.36", "DAO.DBEngine.120" and the
// private variants) are registered in the registry store; a caller creates the engine with
// CoCreateInstance and asks it for IID_DBEngine, then works with the native interfaces below.
//
// Objects below the engine are reference-counted C++ objects (std::shared_ptr) living in the
// engine library. Every failure raises EDaoError (number and text as the engine reports them)
// and is also recorded in the engine's Errors collection until the next failing call.
//
// "Access" databases are SQLite files; further backends (ODBC, the ISAM formats) open through
// the same Database interface.
#include "platform/com/Interfaces.h"
#include "platform/com/Variant.h"
#include "platform/core/Exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace dao {

using plat::Variant;

// ---- constants ----------------------------------------------------------------------------

enum DataTypeEnum : int16_t {
    dbBoolean = 1, dbByte = 2, dbInteger = 3, dbLong = 4, dbCurrency = 5, dbSingle = 6,
    dbDouble = 7, dbDate = 8, dbBinary = 9, dbText = 10, dbLongBinary = 11, dbMemo = 12,
    dbGUID = 15, dbBigInt = 16, dbVarBinary = 17, dbChar = 18, dbNumeric = 19, dbDecimal = 20,
    dbFloat = 21, dbTime = 22, dbTimeStamp = 23
};

enum FieldAttributeEnum : int32_t {
    dbFixedField = 1, dbVariableField = 2, dbAutoIncrField = 16, dbUpdatableField = 32,
    dbSystemField = 8192, dbHyperlinkField = 32768, dbDescending = 1  // dbDescending: index fields
};

enum TableDefAttributeEnum : int32_t {
    dbHiddenObject = 1, dbAttachExclusive = 0x10000, dbAttachSavePWD = 0x20000,
    dbAttachedODBC = 0x20000000, dbAttachedTable = 0x40000000,
    dbSystemObject = static_cast<int32_t>(0x80000002)
};

enum RecordsetTypeEnum : int16_t {
    dbOpenTable = 1, dbOpenDynaset = 2, dbOpenSnapshot = 4, dbOpenForwardOnly = 8, dbOpenDynamic = 16
};

enum RecordsetOptionEnum : int32_t {
    dbDenyWrite = 1, dbDenyRead = 2, dbReadOnly = 4, dbAppendOnly = 8, dbInconsistent = 16,
    dbConsistent = 32, dbSQLPassThrough = 64, dbFailOnError = 128, dbForwardOnly = 256,
    dbSeeChanges = 512
};

enum EditModeEnum : int16_t { dbEditNone = 0, dbEditInProgress = 1, dbEditAdd = 2 };

enum DatabaseTypeEnum : int32_t {
    dbEncrypt = 2, dbDecrypt = 4, dbVersion10 = 1, dbVersion11 = 8, dbVersion20 = 16,
    dbVersion30 = 32, dbVersion40 = 64, dbVersion120 = 128
};

enum WorkspaceTypeEnum : int32_t { dbUseODBC = 1, dbUseJet = 2 };

enum DriverPromptEnum : int32_t { dbDriverPrompt = 2, dbDriverNoPrompt = 1, dbDriverComplete = 0, dbDriverCompleteRequired = 3 };

enum IdleEnum : int32_t { dbFreeLocks = 1, dbRefreshCache = 8 };

enum CommitTransOptionsEnum : int32_t { dbForceOSFlush = 1 };

// Collating orders (Database.CollatingOrder) follow the LANGID of the locale text.
enum CollatingOrderEnum : int32_t { dbSortGeneral = 1033, dbSortNeutral = 1024, dbSortUndefined = -1 };

// The engine's locale text: ";LANGID=0x0409;CP=1252;COUNTRY=0".
inline const QString dbLangGeneral = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");

// ---- errors -------------------------------------------------------------------------------

// A failure of the engine. Number is the engine's error number (3265 item not found, 3031
// not a valid password, 3021 no current record, ...). Only a failure caused by a missing or
// wrong password has the lower-case word "password" in its text.
class EDaoError : public plat::Exception {
public:
    EDaoError(int32_t number, QString description, QString source = QStringLiteral("DAO.Database"))
        : plat::Exception(std::move(description)), number_(number), source_(std::move(source)) {}
    int32_t Number() const { return number_; }
    const QString& Source() const { return source_; }

private:
    int32_t number_;
    QString source_;
};

struct DaoErrorRecord {
    int32_t Number = 0;
    QString Description;
    QString Source;
    QString HelpFile;
    int32_t HelpContext = 0;
};

// ---- collections --------------------------------------------------------------------------

// A DAO collection. Item by name ignores case; a missing item raises EDaoError 3265
// "Item not found in this collection.".
template <class T>
class Collection {
public:
    virtual ~Collection() = default;
    virtual int Count() const = 0;
    virtual std::shared_ptr<T> Item(int index) const = 0;
    virtual std::shared_ptr<T> Item(const QString& name) const = 0;
    virtual bool Contains(const QString& name) const = 0;
    // Append and Delete are refused (EDaoError) on collections that do not take them.
    virtual void Append(const std::shared_ptr<T>& item) = 0;
    virtual void Delete(const QString& name) = 0;
    virtual void Refresh() = 0;
};

// ---- fields, indexes, parameters ----------------------------------------------------------

// A field of a table definition, an index, a query definition or a recordset. Fields made by
// CreateField are free-standing until appended; their properties can be set freely then.
// On an appended table field, setting Required, AllowZeroLength, DefaultValue, Attributes or
// Name changes the table; Type and Size are then read-only (EDaoError 3219).
class Field {
public:
    virtual ~Field() = default;
    virtual QString Name() const = 0;
    virtual void SetName(const QString& name) = 0;
    virtual int16_t Type() const = 0;
    virtual void SetType(int16_t type) = 0;
    virtual int32_t Size() const = 0;
    virtual void SetSize(int32_t size) = 0;
    virtual int32_t Attributes() const = 0;
    virtual void SetAttributes(int32_t attributes) = 0;
    virtual bool Required() const = 0;
    virtual void SetRequired(bool required) = 0;
    virtual bool AllowZeroLength() const = 0;
    virtual void SetAllowZeroLength(bool allow) = 0;
    virtual Variant DefaultValue() const = 0;
    virtual void SetDefaultValue(const Variant& value) = 0;
    virtual int16_t OrdinalPosition() const = 0;
    virtual QString SourceTable() const = 0;
    virtual QString SourceField() const = 0;
    // Recordset fields only: the current record's value (Null for a null value). Setting it
    // requires Edit or AddNew (EDaoError 3020) and a field that can be updated.
    virtual Variant Value() const = 0;
    virtual void SetValue(const Variant& value) = 0;
};
using FieldPtr = std::shared_ptr<Field>;
using Fields = Collection<Field>;

class Index {
public:
    virtual ~Index() = default;
    virtual QString Name() const = 0;
    virtual void SetName(const QString& name) = 0;
    virtual bool Primary() const = 0;
    virtual void SetPrimary(bool primary) = 0;
    virtual bool Unique() const = 0;
    virtual void SetUnique(bool unique) = 0;
    virtual bool Required() const = 0;
    virtual void SetRequired(bool required) = 0;
    virtual bool IgnoreNulls() const = 0;
    virtual void SetIgnoreNulls(bool ignore) = 0;
    virtual bool Foreign() const = 0;
    // The index's fields, in key order; a field with Attributes dbDescending sorts downwards.
    virtual std::shared_ptr<Fields> IndexFields() const = 0;
    // A free-standing field for IndexFields()->Append.
    virtual FieldPtr CreateField(const QString& name = {}) = 0;
};
using IndexPtr = std::shared_ptr<Index>;
using Indexes = Collection<Index>;

class Parameter {
public:
    virtual ~Parameter() = default;
    virtual QString Name() const = 0;
    virtual int16_t Type() const = 0;
    virtual Variant Value() const = 0;
    virtual void SetValue(const Variant& value) = 0;
};
using ParameterPtr = std::shared_ptr<Parameter>;
using Parameters = Collection<Parameter>;

class Recordset;
using RecordsetPtr = std::shared_ptr<Recordset>;

// ---- table and query definitions -----------------------------------------------------------

class TableDef {
public:
    virtual ~TableDef() = default;
    virtual QString Name() const = 0;
    virtual void SetName(const QString& name) = 0;  // renames an appended table
    virtual int32_t Attributes() const = 0;
    virtual void SetAttributes(int32_t attributes) = 0;
    // Linked tables: the connect text of the source database and the table's name there.
    virtual QString Connect() const = 0;
    virtual void SetConnect(const QString& connect) = 0;
    virtual QString SourceTableName() const = 0;
    virtual void SetSourceTableName(const QString& name) = 0;
    virtual void RefreshLink() = 0;
    virtual bool Updatable() const = 0;
    virtual int32_t RecordCount() const = 0;  // exact; -1 for a linked table
    virtual QString ValidationRule() const = 0;
    virtual std::shared_ptr<Fields> TableFields() const = 0;
    virtual std::shared_ptr<Indexes> TableIndexes() const = 0;
    virtual FieldPtr CreateField(const QString& name = {}, int16_t type = 0, int32_t size = 0) = 0;
    virtual IndexPtr CreateIndex(const QString& name = {}) = 0;
    virtual RecordsetPtr OpenRecordset(int16_t type = dbOpenTable, int32_t options = 0) = 0;
};
using TableDefPtr = std::shared_ptr<TableDef>;
using TableDefs = Collection<TableDef>;

class QueryDef {
public:
    virtual ~QueryDef() = default;
    virtual QString Name() const = 0;
    virtual void SetName(const QString& name) = 0;
    virtual QString SQL() const = 0;
    virtual void SetSQL(const QString& sql) = 0;  // a saved query is saved at once
    virtual QString Connect() const = 0;
    virtual void SetConnect(const QString& connect) = 0;
    virtual int16_t Type() const = 0;  // 0 select, 48 action (update/delete/insert), 80 make-table, ...
    virtual bool ReturnsRecords() const = 0;
    virtual int32_t RecordsAffected() const = 0;
    virtual std::shared_ptr<Parameters> QueryParameters() const = 0;
    virtual std::shared_ptr<Fields> QueryFields() const = 0;
    virtual RecordsetPtr OpenRecordset(int16_t type = dbOpenDynaset, int32_t options = 0) = 0;
    virtual void Execute(int32_t options = 0) = 0;
    virtual void Close() = 0;
};
using QueryDefPtr = std::shared_ptr<QueryDef>;
using QueryDefs = Collection<QueryDef>;

// ---- recordsets ---------------------------------------------------------------------------

// A recordset. Table recordsets (dbOpenTable) and dynasets read and write rows; snapshots and
// forward-only recordsets are read-only (EDaoError 3027). Rows are read lazily: opening a
// recordset over a large table costs what the rows actually visited cost. Bookmarks are
// opaque byte strings valid for the recordset (and its clones).
class Recordset {
public:
    virtual ~Recordset() = default;
    virtual QString Name() const = 0;
    virtual int16_t Type() const = 0;
    virtual bool Updatable() const = 0;
    virtual std::shared_ptr<Fields> RecordFields() const = 0;
    virtual FieldPtr FieldByName(const QString& name) const = 0;  // raises 3265 when missing

    virtual bool Bof() const = 0;
    virtual bool Eof() const = 0;
    virtual int32_t RecordCount() const = 0;       // exact count of the rows of the recordset
    virtual int32_t AbsolutePosition() const = 0;  // 0-based; -1 without a current record
    virtual void SetAbsolutePosition(int32_t position) = 0;
    virtual void MoveFirst() = 0;
    virtual void MoveLast() = 0;
    virtual void MoveNext() = 0;
    virtual void MovePrevious() = 0;
    virtual void Move(int32_t rows) = 0;

    virtual QByteArray Bookmark() const = 0;  // raises 3021 without a current record
    virtual void SetBookmark(const QByteArray& bookmark) = 0;  // raises 3159 "Not a valid bookmark."
    virtual bool Bookmarkable() const = 0;
    virtual QByteArray LastModified() const = 0;

    virtual int16_t EditMode() const = 0;
    virtual void AddNew() = 0;
    virtual void Edit() = 0;
    virtual void Update() = 0;
    virtual void CancelUpdate() = 0;
    virtual void Delete() = 0;

    // Dynasets and snapshots: criteria are Jet expressions (a WHERE clause without the word).
    virtual void FindFirst(const QString& criteria) = 0;
    virtual void FindLast(const QString& criteria) = 0;
    virtual void FindNext(const QString& criteria) = 0;
    virtual void FindPrevious(const QString& criteria) = 0;
    virtual bool NoMatch() const = 0;

    // Table recordsets: the current index and Seek on it (comparison "=", ">=", ">", "<=", "<").
    virtual QString IndexName() const = 0;
    virtual void SetIndexName(const QString& index) = 0;
    virtual void Seek(const QString& comparison, const QList<Variant>& keys) = 0;

    // Filter and Sort apply to recordsets opened from this one with OpenRecordset.
    virtual QString Filter() const = 0;
    virtual void SetFilter(const QString& filter) = 0;
    virtual QString Sort() const = 0;
    virtual void SetSort(const QString& sort) = 0;
    virtual RecordsetPtr OpenRecordset(int16_t type = dbOpenDynaset, int32_t options = 0) = 0;
    virtual RecordsetPtr Clone() = 0;

    virtual void Requery() = 0;
    virtual void Close() = 0;
};

// ---- database, workspace, engine ------------------------------------------------------------

class Database {
public:
    virtual ~Database() = default;
    virtual QString Name() const = 0;
    virtual QString Connect() const = 0;
    virtual QString Version() const = 0;  // "3.0", "4.0", "12.0"; ODBC: the driver's version
    virtual int32_t CollatingOrder() const = 0;
    virtual int16_t QueryTimeout() const = 0;
    virtual void SetQueryTimeout(int16_t seconds) = 0;
    virtual bool Updatable() const = 0;
    virtual int32_t RecordsAffected() const = 0;
    virtual bool Transactions() const = 0;

    virtual std::shared_ptr<TableDefs> DbTableDefs() const = 0;
    virtual std::shared_ptr<QueryDefs> DbQueryDefs() const = 0;
    virtual TableDefPtr CreateTableDef(const QString& name = {}, int32_t attributes = 0,
                                       const QString& sourceTableName = {}, const QString& connect = {}) = 0;
    // A named query definition is saved at once (a duplicate name raises 3012); an empty name
    // gives a temporary one.
    virtual QueryDefPtr CreateQueryDef(const QString& name = {}, const QString& sql = {}) = 0;

    // Links many tables of one outside source, each {link name, source table} as CreateTableDef
    // and TableDefs.Append would link it, but the source is asked about all of them at once and
    // the links are saved together. A link refused (a taken name, a table the source lacks) is
    // left out and given back with the reason; the others are made. A source that cannot be
    // reached raises, and nothing is linked. (This default links one table after the other.)
    struct TLinkRefusal {
        QString Name;
        int32_t Number = 0;
        QString Description;
    };
    virtual QList<TLinkRefusal> LinkTables(const QString& connect, const QList<std::pair<QString, QString>>& links) {
        QList<TLinkRefusal> refused;
        const std::shared_ptr<TableDefs> tables = DbTableDefs();
        for (const auto& [name, source] : links)
            try {
                tables->Append(CreateTableDef(name, 0, source, connect));
            } catch (const EDaoError& e) {
                refused.append({name, e.Number(), e.Message()});
            }
        return refused;
    }
    // The tables of an ODBC source ("ODBC;...") as a linker lists them, each with its schema
    // where the source keeps schemas, read now through the connection the source's links share.
    // nullopt where the database does not list sources (the linker then asks the source on a
    // connection of its own).
    virtual std::optional<QStringList> SourceTables(const QString&) { return std::nullopt; }

    // Source: a table or query name, or a Jet SQL statement.
    virtual RecordsetPtr OpenRecordset(const QString& source, int16_t type = dbOpenDynaset, int32_t options = 0) = 0;
    virtual void Execute(const QString& sql, int32_t options = 0) = 0;
    virtual void Close() = 0;
};
using DatabasePtr = std::shared_ptr<Database>;
using Databases = Collection<Database>;

class Workspace {
public:
    virtual ~Workspace() = default;
    virtual QString Name() const = 0;
    virtual QString UserName() const = 0;
    virtual int32_t Type() const = 0;
    virtual int32_t DefaultCursorDriver() const = 0;
    virtual void SetDefaultCursorDriver(int32_t driver) = 0;
    virtual std::shared_ptr<Databases> WorkspaceDatabases() const = 0;

    // Options of OpenDatabase: Exclusive as a Boolean (ODBC: a DriverPromptEnum value).
    // Connect: "" or ";PWD=..." for an Access file, "<ISAM format>;..." for an ISAM format,
    // "ODBC;..." for a data source.
    virtual DatabasePtr OpenDatabase(const QString& name, const Variant& options, bool readOnly,
                                     const QString& connect) = 0;
    virtual DatabasePtr OpenConnection(const QString& name, const Variant& options, bool readOnly,
                                       const QString& connect) = 0;
    // Creates an Access database file (options: DatabaseTypeEnum bits); locale is the locale
    // text, optionally followed by ";PWD=<password>". An existing file raises 3204.
    virtual DatabasePtr CreateDatabase(const QString& name, const QString& locale, int32_t options) = 0;

    virtual void BeginTrans() = 0;
    virtual void CommitTrans(int32_t options = 0) = 0;
    virtual void Rollback() = 0;
    virtual void Close() = 0;
};
using WorkspacePtr = std::shared_ptr<Workspace>;
using Workspaces = Collection<Workspace>;

// {3B6D0F2E-5C2A-4C8E-9E3A-6F1D2B7A9C01}: the native engine interface.
inline constexpr plat::IID IID_DBEngine = {0x3B6D0F2E, 0x5C2A, 0x4C8E, {0x9E, 0x3A, 0x6F, 0x1D, 0x2B, 0x7A, 0x9C, 0x01}};

class DBEngine : public plat::IUnknown {
public:
    virtual QString Version() const = 0;  // "3.51", "3.6", "12.0"
    virtual QString SystemDB() const = 0;
    virtual void SetSystemDB(const QString& path) = 0;
    virtual QString DefaultUser() const = 0;
    virtual void SetDefaultUser(const QString& user) = 0;
    virtual void SetDefaultPassword(const QString& password) = 0;
    virtual int32_t DefaultType() const = 0;
    virtual void SetDefaultType(int32_t type) = 0;
    virtual int16_t LoginTimeout() const = 0;
    virtual void SetLoginTimeout(int16_t seconds) = 0;

    virtual std::shared_ptr<Workspaces> EngineWorkspaces() const = 0;
    // Errors of the last failing call, first the most detailed one.
    virtual QList<DaoErrorRecord> Errors() const = 0;
    virtual void ClearErrors() = 0;

    virtual WorkspacePtr CreateWorkspace(const QString& name, const QString& user, const QString& password,
                                         int32_t type = dbUseJet) = 0;
    // The default workspace (created on first use with DefaultUser/DefaultType).
    virtual WorkspacePtr DefaultWorkspace() = 0;
    virtual DatabasePtr OpenDatabase(const QString& name, const Variant& options, bool readOnly,
                                     const QString& connect) = 0;
    virtual DatabasePtr CreateDatabase(const QString& name, const QString& locale, int32_t options) = 0;
    virtual void CompactDatabase(const QString& source, const QString& target, const QString& locale = {},
                                 int32_t options = 0, const QString& password = {}) = 0;
    virtual void Idle(int32_t action = 0) = 0;
};

}  // namespace dao
