#pragma once
// One open database: its SQLite connection, the structure it holds, its linked tables and
// saved queries, Jet SQL made ready for SQLite, and the writes that keep open recordsets
// consistent. Every object below a Database shares its core; closing the core makes them
// invalid (3420).
#include "platform/jet/engine/Catalogue.h"
#include "platform/jet/engine/Connect.h"
#include "platform/jet/engine/JetSql.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <map>
#include <memory>

namespace plat::jet {

class TExternalSource;
class TExternalWriter;
class TFileStamp;
class TRecordset;
struct TColumn;

// Parameter values by name (upper case).
using TParameterValues = QHash<QString, Variant>;

// A table as a recordset reads and writes it: local, or the source table of a link.
struct TTableSource {
    TTableDesc Desc;  // the table as DAO sees it (the link's name and attributes)
    QString Schema;   // where its rows live ("main", an attached source, "temp")
    QString Table;    // its name there
    bool Writable = true;
    // An outside source's table: writes of its rows go to the source through this too.
    std::shared_ptr<TExternalWriter> Writer;
    QString Qualified() const { return QualifiedName(Schema, Table); }
};

class TDatabaseCore {
public:
    // Opens an "Access" database file. Raises 3024 for a missing file, 3343 for a file that
    // is no database of ours (a Jet/ACE file is named as such), 3031 for a wrong password.
    static std::shared_ptr<TDatabaseCore> OpenAccess(ContextPtr context, const QString& file, bool exclusive,
                                                     bool readOnly, const QString& connect);
    // Creates an "Access" database file (3204 when it exists); engineVersion "3.5", "3.6", "12.0".
    static std::shared_ptr<TDatabaseCore> CreateAccess(ContextPtr context, const QString& file, const QString& locale,
                                                       int32_t options, const QString& engineVersion);
    // Copies an "Access" database file without its free space (3204 when target exists); a
    // locale text gives the copy its collating order (and a password with ";PWD="), options its
    // format version. password: the source's.
    static void Compact(ContextPtr context, const QString& source, const QString& target, const QString& locale,
                        int32_t options, const QString& password);
    // Opens an outside source (ODBC, an ISAM format) through its backend. Its structure is read
    // only and action queries are refused (3027); recordsets write the rows of tables whose
    // source can be written, unless readOnly.
    static std::shared_ptr<TDatabaseCore> OpenExternal(ContextPtr context, const QString& name, const QString& connect,
                                                       bool readOnly);

    ~TDatabaseCore();

    TEngineContext& Context() const { return *context_; }
    const ContextPtr& SharedContext() const { return context_; }
    // The connection; raises 3420 once the database is closed.
    TSqlite& Db() const;
    bool IsOpen() const { return db_ != nullptr; }
    void Close();

    const QString& Name() const { return name_; }
    const QString& ConnectText() const { return connect_; }
    const QString& Version() const { return version_; }
    int32_t CollatingOrder() const { return collatingOrder_; }
    bool ReadOnly() const { return readOnly_; }
    int16_t QueryTimeout() const { return queryTimeout_; }
    void SetQueryTimeout(int16_t seconds) { queryTimeout_ = seconds; }
    int32_t RecordsAffected() const { return recordsAffected_; }

    // ---- structure ----
    // Local tables (with the catalogue's system tables) and linked tables, by name.
    QStringList TableNames();
    // A local or linked table; nullopt when there is none. A table linked to an outside source
    // is loaded on its first use, so that its fields are known (a source out of reach leaves
    // them empty and is tried again when the table is read).
    std::optional<TTableDesc> Table(const QString& name);
    // The same without loading an outside source: for what the catalogue alone holds (name,
    // attributes, connect text, source table).
    std::optional<TTableDesc> TableEntry(const QString& name);
    // Whether a table is one of the source's, the database being an outside source.
    bool IsSourceTable(const QString& name) const { return sourceTables_.contains(name.toUpper()); }
    // Where a table's rows are read and written (a link's source is attached first).
    TTableSource Source(const QString& name);
    QList<TSavedQuery> Queries();
    std::optional<TSavedQuery> Query(const QString& name);
    // Raises 3010 (table) or 3012 (query) when a table or query already has the name.
    void CheckNameFree(const QString& name, bool forQuery);
    // Drops what is cached of the structure: the table descriptions, the names and the prepared
    // statements.
    void SchemaChanged();
    // Counts the changes of structure (other writers' ones noticed first): columns described
    // under the same count still hold.
    uint64_t StructureVersion();
    // The columns described for a statement that only reads fields of tables (see
    // DescribeColumns), kept until the structure changes; null when not described yet.
    std::shared_ptr<const QList<TColumn>> DescribedColumns(const QString& statement) const {
        return describedColumns_.value(statement);
    }
    // Keeps columns described under a structure version, while it is still the current one.
    void KeepDescribedColumns(const QString& statement, uint64_t structureVersion, const QList<TColumn>& columns);

    // One call into the engine: while one lives (they nest), the cached structure is checked
    // against other writers once, not before every use.
    class TCall {
    public:
        explicit TCall(TDatabaseCore& core) : core_(core) {
            if (core_.callDepth_++ == 0) {
                core_.versionChecked_ = false;
                ++core_.callSerial_;
            }
        }
        ~TCall() { --core_.callDepth_; }
        TCall(const TCall&) = delete;
        TCall& operator=(const TCall&) = delete;

    private:
        TDatabaseCore& core_;
    };

    // ---- linked tables ----
    // Makes a linked table readable (attaching an Access source, loading an outside one);
    // raises when its source cannot be reached.
    void Link(const TTableDesc& linked);
    void Unlink(const QString& name);
    // Links many tables of one outside source at once (see dao::Database::LinkTables): the
    // source is asked about all of them together and the links are saved in one step, each
    // loaded when first used. nullopt, having linked nothing, for a source that can only take
    // them one by one.
    std::optional<QList<dao::Database::TLinkRefusal>> LinkTables(const QString& connect,
                                                                 const QList<std::pair<QString, QString>>& links);
    // The tables of an ODBC source as a linker lists them, through the connection the source's
    // links share (see dao::Database::SourceTables); nullopt for any other source.
    std::optional<QStringList> SourceTables(const QString& connect);
    // Outside tables that a (translated) statement reads and whose files another program changed
    // since they were read are read again (opening a recordset on a table or a statement does
    // so too). Recordsets keep the keys of their rows and read them from the new copy; those
    // writing through the earlier copy are refused (3197) until requeried, as its keys may name
    // other rows of the changed files.
    void ReadChangedTables(const QString& sql);

    // ---- SQL ----
    // A Jet statement translated, with the saved queries it reads inlined.
    jetsql::Translation Translate(const QString& jetSql);
    // An expression or an order over fields, named in upper case.
    jetsql::Translation TranslateExpression(const QString& jetExpression, const QSet<QString>& upperFields);
    jetsql::Translation TranslateOrderBy(const QString& jetOrderBy, const QSet<QString>& upperFields);
    // The values to bind; raises 3061 when parameters have no value.
    TRow Bind(const jetsql::Translation& translation, const TParameterValues& parameters = {});
    // Runs an action or DDL statement; returns the records affected (3065 for a SELECT, 3027
    // for a change of a table linked to an outside source other than an "Access" database).
    int32_t Execute(const QString& jetSql, const TParameterValues& parameters = {});

    // ---- writes ----
    // Runs work in a savepoint of its own: all of it or nothing.
    void Transact(const std::function<void()>& work);
    // Before rows of a table are added or changed: a key field (of the primary key or of an index
    // that requires values) set to Null fails the statement with 3058, writing nothing, also in
    // files whose columns SQLite lets hold Null. The checks are triggers of this connection
    // alone (the file is not changed), made at the table's first write after each change of
    // structure.
    void GuardKeys(const QString& table);
    // Called before every change of data or structure: recordsets whose key lists follow
    // positions take them in full first.
    void BeforeWrite();
    uint64_t Generation() const { return generation_; }
    // What other connections committed to the file: two equal stamps mean that none committed
    // between them. While this connection holds the file's write lock nobody else commits, so
    // inside its write transactions the stamp is taken without a statement; outside them it is
    // SQLite's data version. Stamps of the two kinds never match.
    struct TCommitStamp {
        bool WriteHeld = false;
        uint64_t WritesEnded = 0;  // the write transactions ended before it, while held
        TStored DataVersion;       // otherwise
        bool operator==(const TCommitStamp&) const = default;
    };
    TCommitStamp OthersCommitStamp();
    void Register(TRecordset* recordset);
    void Unregister(TRecordset* recordset);

    // Workspace transactions (savepoints nest), over the outside sources written too. A
    // commit that a source refuses rolls the level back everywhere and raises; a rollback that
    // a source fails goes on with the others and the engine's copy, then raises.
    void BeginTrans();
    void CommitTrans();
    void Rollback();

private:
    TDatabaseCore(ContextPtr context, std::unique_ptr<TSqlite> db, QString name, QString connect, bool readOnly);
    static std::unique_ptr<TSqlite> openFile(const ContextPtr& context, const QString& file, int flags);
    void load();
    void noticeOtherWriters();
    // The open outside source that links to it share, opened first if need be; one that cannot
    // be opened is tried anew next time.
    std::shared_ptr<TExternalSource> linkedSource(const TConnect& connect);
    void dropTemporary(const QString& name);
    bool loadTablesRead(const QString& sql);
    // Outside tables (links, and the tables of a source opened as the database) are read on
    // first use.
    bool loaded(const TTableDesc& desc) const;
    void loadTable(const TTableDesc& desc);
    // A source's table read into the connection and used by the current call.
    void sourceTableUsed(const QString& key);
    // Lets go of the copies of the source's tables that nothing uses, least recently used first,
    // down to LoadedSourceTables - 1: every table the connection holds makes SQLite's next CREATE
    // TABLE slower, so reading thousands of them would cost the square of their count. What is
    // let go is read again when next used.
    void letGoUnusedSourceTables();
    bool changedOnDisk(const QString& name) const;
    void readAgain(const QString& name);
    void forgetRolledBackLinks(int level);
    // Tells a writer of the open transaction (none open: nothing); every writer the database
    // gains while one is open must be told.
    void enlist(const std::shared_ptr<TExternalWriter>& writer);
    const QSet<QString>& knownNames();
    // Takes a table of the source by a name it does not list among the source's tables, to be
    // read when first used; false when the source has no such table.
    bool adoptUnlisted(const QString& name);
    jetsql::NameResolver resolver(const QSet<QString>& names) const;
    // The fields of the tables a statement reads, with their types.
    jetsql::FieldResolver fieldResolver();
    jetsql::Translation translate(const QString& jetSql, const QSet<QString>& names);
    void inlineQueries(jetsql::Translation& translation, const QSet<QString>& names);
    QString attach(const TConnect& connect);
    bool writesOutsideLink(const jetsql::Translation& translation);
    int32_t makeTable(const jetsql::Translation& translation, const TRow& binds);
    TTableDesc localTable(const QString& name);
    TIndexDesc index(const TTableDesc& table, const QString& name);
    void dropIndex(const QString& table, const QString& name);
    void makePrimary(const QString& table, const QString& name);

    ContextPtr context_;
    std::unique_ptr<TSqlite> db_;
    QString name_, connect_, version_ = QStringLiteral("4.0");
    int32_t collatingOrder_ = dao::dbSortGeneral;
    bool readOnly_;
    int16_t queryTimeout_ = 60;
    int32_t recordsAffected_ = 0;
    uint64_t generation_ = 0;
    uint64_t writesEnded_ = 0;  // this connection's write transactions committed or rolled back
    uint64_t structureVersion_ = 0;
    TStored dataVersion_;
    int callDepth_ = 0;
    bool versionChecked_ = false;  // within the outermost TCall
    QList<TRecordset*> recordsets_;
    // Caches of the structure, dropped by SchemaChanged.
    std::optional<QStringList> tableNames_;
    std::map<QString, std::optional<TTableDesc>> tables_;  // by upper-case name
    std::optional<QSet<QString>> knownNames_;
    std::optional<QList<TSavedQuery>> queries_;
    QHash<QString, std::shared_ptr<const QList<TColumn>>> describedColumns_;
    // GuardKeys: the tables guarded (by upper-case name) and the triggers made for them.
    QSet<QString> guardedTables_;
    QStringList keyTriggers_;
    uint64_t keyTriggerSerial_ = 0;
    QHash<QString, QString> attached_;  // source file -> schema
    struct TLinkSource {
        QString Schema, Table;
        bool Writable;
        std::shared_ptr<TExternalWriter> Writer;
        int Level = 0;  // the transaction level it was made in (0: none)
    };
    QHash<QString, TLinkSource> linkSources_;  // by upper-case link name
    std::optional<QList<TTableDesc>> linkedTables_;  // the catalogue's links, dropped by SchemaChanged
    QHash<QString, qsizetype> linkedByName_;  // their places by upper-case name, made on first lookup
    const TTableDesc* linkedEntry(const QString& key);  // a link of the catalogue by upper-case name
    QSet<QString> linksTried_;  // outside tables loaded once on first sight, by upper-case name
    // Outside tables read from files (links and a source's tables), by upper-case name: what the
    // files were when read, and the transaction level the read was made in (0: none).
    struct TFileCopy {
        std::shared_ptr<TFileStamp> Stamp;
        int Level = 0;
    };
    QHash<QString, TFileCopy> fileCopies_;
    QHash<QString, std::shared_ptr<TExternalSource>> linkedSources_;  // by type and sorted keys
    QHash<QString, std::shared_ptr<TExternalWriter>> writers_;  // an outside source's, by upper-case table
    int transLevel_ = 0;  // workspace transaction levels open
    QList<std::shared_ptr<TExternalWriter>> transWriters_;  // told of the open transaction
    // A source opened as the database: its tables and those not read yet (by upper-case name),
    // and the source itself until all are read.
    QHash<QString, QString> sourceTables_;
    QHash<QString, QString> unloadedSourceTables_;
    // Those read from files, by upper-case name, with the call that used each last (see
    // callSerial_). A copy is let go only when the current call did not use it, no open recordset
    // reads it, no writer writes through it and no transaction is open.
    static constexpr qsizetype LoadedSourceTables = 128;
    struct TReadTable {
        QString Name;
        uint64_t LastCall = 0;
    };
    QHash<QString, TReadTable> sourceTablesRead_;
    uint64_t callSerial_ = 0;  // counts the outermost TCalls
    // The source's tables it does not list (ranges of worksheets), by upper-case name, once a
    // statement or a recordset named them: tables of the database that TableNames leaves out.
    QSet<QString> unlistedSourceTables_;
    std::unique_ptr<TExternalSource> source_;
    bool sourceWritable_ = false;
};
using CorePtr = std::shared_ptr<TDatabaseCore>;

// The password kept for a database: a salted PBKDF2-SHA256 digest.
QString HashPassword(const QString& password);
bool PasswordMatches(const QString& stored, const QString& password);

}  // namespace plat::jet
