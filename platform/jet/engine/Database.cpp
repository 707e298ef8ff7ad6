#include "platform/jet/engine/Database.h"

#include "platform/jet/engine/Backends.h"
#include "platform/jet/engine/LinkLogins.h"
#include "platform/jet/engine/Recordset.h"
#include "platform/jet/engine/Values.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <sqlite3.h>

using namespace dao;

namespace plat::jet {
namespace {

constexpr int PasswordIterations = 20000;

// A new database file is made where its folder can be written: a folder that exists but takes
// no file is named as such (a folder that does not exist is no valid path, as SQLite finds).
void checkNewFile(TEngineContext& context, const QString& path) {
    QFile probe(path);
    if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        probe.close();
        probe.remove();
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir())
        context.Raise(errCannotOpenFile,
                      QStringLiteral("The database engine cannot create the file '%1': the folder '%2' cannot be "
                                     "written. You may not have permission to change it, or the disk is full.")
                          .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder)));
}

// Checks a database file before SQLite sees it, so that a file of another kind is refused
// without being touched.
void checkDatabaseFile(TEngineContext& context, const QString& file) {
    if (!QFileInfo(file).isFile())
        context.Raise(errFileNotFound, QStringLiteral("Could not find file '%1'.").arg(file));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        context.Raise(errCannotOpenFile,
                      QStringLiteral("The database engine cannot open the file '%1'. You may not have "
                                     "permission to read it.")
                          .arg(file));
    const QByteArray header = f.read(32);
    const QByteArray engine = header.mid(4, 15);
    if (engine == "Standard Jet DB" || engine == "Standard ACE DB")
        context.Raise(errUnrecognizedFormat,
                      QStringLiteral("Cannot open '%1': it is a database file of Microsoft's own "
                                     "database engine, which this engine does not read.")
                          .arg(file));
    if (!header.startsWith(QByteArray("SQLite format 3\0", 16)))
        context.Raise(errUnrecognizedFormat, QStringLiteral("Unrecognized database format '%1'.").arg(file));
}

// The collating order of a locale's language (the engine's sort orders group languages).
int32_t collatingOrderOf(int langId) {
    static const QHash<int, int32_t> orders = {
        {0x00, 1024}, {0x01, 1025}, {0x02, 1049}, {0x05, 1029}, {0x06, 1030}, {0x07, 1033}, {0x08, 1032},
        {0x09, 1033}, {0x0A, 1034}, {0x0B, 1053}, {0x0C, 1033}, {0x0D, 1037}, {0x0E, 1038}, {0x0F, 1039},
        {0x10, 1033}, {0x11, 1041}, {0x12, 1042}, {0x13, 1043}, {0x14, 1030}, {0x15, 1045}, {0x16, 1033},
        {0x19, 1049}, {0x1D, 1053}, {0x1E, 1054}, {0x1F, 1055}, {0x24, 1060},
    };
    if ((langId & 0x3FF) == 0x04)
        return langId == 0x0804 ? 2052 : 1028;  // Chinese: simplified (PRC) or traditional
    return orders.value(langId & 0x3FF, langId);
}

// The file format version the options ask for ("" when they name none).
QString fileVersionOf(int32_t options) {
    if (options & dbVersion120)
        return QStringLiteral("12.0");
    if (options & dbVersion40)
        return QStringLiteral("4.0");
    if (options & dbVersion30)
        return QStringLiteral("3.0");
    if (options & dbVersion20)
        return QStringLiteral("2.0");
    if (options & dbVersion11)
        return QStringLiteral("1.1");
    if (options & dbVersion10)
        return QStringLiteral("1.0");
    return {};
}

// The quoted identifiers of an SQLite statement, in order (string literals skipped).
QStringList quotedNames(const QString& sql) {
    QStringList names;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar quote = sql[i];
        if (quote != '"' && quote != '\'')
            continue;
        QString name;
        for (++i; i < sql.size(); ++i) {
            if (sql[i] == quote) {
                if (i + 1 < sql.size() && sql[i + 1] == quote) {
                    name += quote;
                    ++i;
                    continue;
                }
                break;
            }
            name += sql[i];
        }
        if (quote == '"')
            names << name;
    }
    return names;
}

// A SELECT ... INTO translates to CREATE TABLE ... AS SELECT; the engine makes the table itself
// (with the fields' types) and needs the SELECT alone.
QString selectOfMakeTable(const QString& sql) {
    static const QRegularExpression prefix(
        QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(?:\"(?:[^\"]|\"\")*\"|\\S+)\\s+AS\\s+"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = prefix.match(sql);
    return match.hasMatch() ? sql.mid(match.capturedEnd()) : sql;
}

[[noreturn]] void raiseTranslation(TEngineContext& context, const jetsql::ETranslateError& e) {
    const QString& message = e.Message();
    int32_t number = errSyntax;
    if (message.startsWith("Undefined function"))
        number = errUndefinedFunction;
    else if (message.startsWith("Syntax error in FROM clause"))
        number = errFromClause;
    else if (message.startsWith("Invalid SQL statement"))
        number = errInvalidSqlStatement;
    else if (message.startsWith("Data type mismatch"))
        number = errTypeMismatch;
    context.Raise(number, message);
}

}  // namespace

QString HashPassword(const QString& password) {
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    const QByteArray digest =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, PasswordIterations, 32);
    return QStringLiteral("PBKDF2-SHA256:%1:%2:%3")
        .arg(PasswordIterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(digest.toHex()));
}

bool PasswordMatches(const QString& stored, const QString& password) {
    const QStringList parts = stored.split(':');
    if (parts.size() != 4 || parts[0] != "PBKDF2-SHA256")
        return false;
    const QByteArray expected = QByteArray::fromHex(parts[3].toLatin1());
    const QByteArray digest =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                           QByteArray::fromHex(parts[2].toLatin1()), parts[1].toInt(), expected.size());
    int difference = digest.size() ^ expected.size();
    for (qsizetype i = 0; i < qMin(digest.size(), expected.size()); ++i)
        difference |= digest[i] ^ expected[i];
    return !expected.isEmpty() && difference == 0;
}

// ---- opening ------------------------------------------------------------------------------------

TDatabaseCore::TDatabaseCore(ContextPtr context, std::unique_ptr<TSqlite> db, QString name, QString connect,
                             bool readOnly)
    : context_(std::move(context)),
      db_(std::move(db)),
      name_(std::move(name)),
      connect_(std::move(connect)),
      readOnly_(readOnly) {
    // The write lock is let go only when a write transaction ends: counted here, so that a
    // stamp taken while it was held tells whether it was held ever since.
    sqlite3_commit_hook(
        db_->Handle(),
        [](void* ended) {
            ++*static_cast<uint64_t*>(ended);
            return 0;
        },
        &writesEnded_);
    sqlite3_rollback_hook(db_->Handle(), [](void* ended) { ++*static_cast<uint64_t*>(ended); }, &writesEnded_);
}

TDatabaseCore::~TDatabaseCore() = default;

std::unique_ptr<TSqlite> TDatabaseCore::openFile(const ContextPtr& context, const QString& file, int flags) {
    sqlite3* raw = nullptr;
    // The engine is used from one thread: its connections need no lock of their own.
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    auto db = std::make_unique<TSqlite>(context, raw);
    if (rc != SQLITE_OK) {
        if ((rc & 0xFF) == SQLITE_CANTOPEN)
            context->Raise(errNotValidPath,
                           QStringLiteral("'%1' isn't a valid path. Make sure that the path name is spelled "
                                          "correctly and that you are connected to the server on which the "
                                          "file resides.")
                               .arg(file));
        db->RaiseLast(rc);
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 1000);
    return db;
}

std::shared_ptr<TDatabaseCore> TDatabaseCore::OpenAccess(ContextPtr context, const QString& file, bool exclusive,
                                                         bool readOnly, const QString& connect) {
    checkDatabaseFile(*context, file);
    auto db =
        openFile(context, QFileInfo(file).absoluteFilePath(), readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    if (exclusive) {
        // Exclusive: the locks taken now are kept until the database is closed.
        db->Exec("PRAGMA locking_mode = EXCLUSIVE");
        if (!db->TryExec(readOnly ? "SELECT count(*) FROM sqlite_master" : "BEGIN EXCLUSIVE; COMMIT"))
            context->Raise(errFileInUse, QStringLiteral("Could not use '%1'; file already in use.").arg(file));
    }
    try {
        db->Scalar("SELECT count(*) FROM main.sqlite_master");  // a damaged file fails here, unchanged
    } catch (const EDaoError& e) {
        if (e.Number() == errLocked)
            context->Raise(errFileInUse, QStringLiteral("Could not use '%1'; file already in use.").arg(file));
        throw;
    }
    const QString stored = DatabaseProperty(*db, "Password");
    if (!stored.isEmpty() && !PasswordMatches(stored, TConnect::Parse(connect).Value("PWD")))
        context->Raise(errNotValidPassword);
    if (!readOnly)
        AdoptTextOrder(*db);
    std::shared_ptr<TDatabaseCore> core(new TDatabaseCore(context, std::move(db), file, connect, readOnly));
    core->load();
    return core;
}

std::shared_ptr<TDatabaseCore> TDatabaseCore::CreateAccess(ContextPtr context, const QString& file,
                                                           const QString& locale, int32_t options,
                                                           const QString& engineVersion) {
    const QString path = QFileInfo(file).absoluteFilePath();
    if (QFileInfo::exists(path))
        context->Raise(errDatabaseExists);
    const TConnect settings = TConnect::Parse(locale);
    bool valid = false;
    const int langId = settings.Value("LANGID").trimmed().toInt(&valid, 0);
    QString version = fileVersionOf(options);
    if (version.isEmpty())
        version = engineVersion == "3.5" ? "3.0" : engineVersion == "3.6" ? "4.0" : "12.0";
    // An engine makes no file of a format newer than its own.
    if (!valid || (version == "12.0" && engineVersion != "12.0") || (version == "4.0" && engineVersion == "3.5"))
        context->Raise(errInvalidArgument);
    checkNewFile(*context, path);
    auto db = openFile(context, path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    try {
        // Our files keep a write-ahead log: commits need no flush to disk, and readers do
        // not wait for writers.
        db->Exec("PRAGMA journal_mode = WAL");
        db->Exec("BEGIN");
        EnsureCatalogue(*db);
        SetDatabaseProperty(*db, "Version", version);
        SetDatabaseProperty(*db, "CollatingOrder", QString::number(collatingOrderOf(langId)));
        MarkTextOrder(*db);
        if (const QString password = settings.Value("PWD"); !password.isEmpty())
            SetDatabaseProperty(*db, "Password", HashPassword(password));
        db->Exec("COMMIT");
    } catch (...) {
        db.reset();
        QFile::remove(path);
        throw;
    }
    std::shared_ptr<TDatabaseCore> core(new TDatabaseCore(context, std::move(db), file, QString(), false));
    core->load();
    return core;
}

void TDatabaseCore::Compact(ContextPtr context, const QString& source, const QString& target, const QString& locale,
                            int32_t options, const QString& password) {
    const QString path = QFileInfo(target).absoluteFilePath();
    if (QFileInfo::exists(path))
        context->Raise(errDatabaseExists);
    const CorePtr core = OpenAccess(context, source, false, true, ";PWD=" + password);
    checkNewFile(*context, path);
    core->Db().Exec("VACUUM INTO ?", {path});
    core->Close();
    const TConnect settings = TConnect::Parse(locale);
    const QString version = fileVersionOf(options);
    if (settings.Keys.isEmpty() && version.isEmpty())
        return;
    auto db = openFile(context, path, SQLITE_OPEN_READWRITE);
    db->Exec("BEGIN");
    if (bool valid = false; settings.Keys.contains("LANGID")) {
        const int langId = settings.Value("LANGID").trimmed().toInt(&valid, 0);
        if (valid)
            SetDatabaseProperty(*db, "CollatingOrder", QString::number(collatingOrderOf(langId)));
    }
    if (settings.Keys.contains("PWD"))
        SetDatabaseProperty(*db, "Password",
                            settings.Value("PWD").isEmpty() ? QString() : HashPassword(settings.Value("PWD")));
    if (!version.isEmpty())
        SetDatabaseProperty(*db, "Version", version);
    db->Exec("COMMIT");
}

std::shared_ptr<TDatabaseCore> TDatabaseCore::OpenExternal(ContextPtr context, const QString& name,
                                                           const QString& connect, bool readOnly) {
    const TConnect settings = TConnect::Parse(connect);
    std::unique_ptr<TExternalSource> source = OpenExternalSource(*context, settings, name);
    auto db = openFile(context, QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const QString completed = source->ConnectText();
    std::shared_ptr<TDatabaseCore> core(
        new TDatabaseCore(context, std::move(db), name, completed.isEmpty() ? connect : completed, true));
    // The source's tables are read when first used.
    for (const QString& table : source->TableNames()) {
        core->sourceTables_.insert(table.toUpper(), table);
        core->unloadedSourceTables_.insert(table.toUpper(), table);
    }
    core->source_ = std::move(source);
    core->sourceWritable_ = !readOnly;
    core->load();
    return core;
}

void TDatabaseCore::load() {
    // With a write-ahead log a commit that is not flushed to disk can be lost, never the file.
    if (const TStored mode = db_->Scalar("PRAGMA journal_mode");
        std::get_if<QString>(&mode) && std::get<QString>(mode) == "wal")
        db_->Exec("PRAGMA synchronous = NORMAL");
    if (const QString version = DatabaseProperty(*db_, "Version"); !version.isEmpty())
        version_ = version;
    if (const QString order = DatabaseProperty(*db_, "CollatingOrder"); !order.isEmpty())
        collatingOrder_ = order.toInt();
    jetsql::RegisterJetFunctions(db_->Handle());
    // Links to Access files are made now (those out of reach fail when they are used); links to
    // outside sources are loaded when first used.
    for (const TTableDesc& linked : LinkedTables(*db_))
        if (TConnect::Parse(linked.Connect).IsAccess())
            context_->Ignoring([&] { Link(linked); });
}

TSqlite& TDatabaseCore::Db() const {
    context_->CheckValid(db_ != nullptr);
    return *db_;
}

void TDatabaseCore::Close() {
    // Transactions still open are taken back, on the sources as in the copy.
    while (db_ && transLevel_ > 0)
        context_->Ignoring([&] { Rollback(); });
    db_.reset();
    // The sources' connections and files are let go now, not when the last object goes.
    source_.reset();
    linkedSources_.clear();
    linkSources_.clear();
    fileCopies_.clear();
    sourceTablesRead_.clear();
    writers_.clear();
    transWriters_.clear();
    recordsets_.clear();
    SchemaChanged();
}

// ---- structure ----------------------------------------------------------------------------------

// Other connections (another program, another Database on the same file) may have changed
// the structure since it was cached.
void TDatabaseCore::noticeOtherWriters() {
    if (callDepth_ > 0 && versionChecked_)
        return;
    const TStored version = Db().Scalar("PRAGMA main.data_version");
    versionChecked_ = callDepth_ > 0;
    if (version != dataVersion_) {
        dataVersion_ = version;
        SchemaChanged();
    }
}

QStringList TDatabaseCore::TableNames() {
    noticeOtherWriters();
    if (!tableNames_) {
        QStringList names = LocalTableNames(Db());
        for (const TTableDesc& linked : LinkedTables(Db()))
            names << linked.Name;
        names << unloadedSourceTables_.values();
        if (!unlistedSourceTables_.isEmpty())
            names.removeIf([this](const QString& name) { return unlistedSourceTables_.contains(name.toUpper()); });
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        tableNames_ = names;
    }
    return *tableNames_;
}

std::optional<TTableDesc> TDatabaseCore::Table(const QString& name) {
    std::optional<TTableDesc> desc = TableEntry(name);
    const QString key = name.toUpper();
    if (desc && !loaded(*desc) && !linksTried_.contains(key)) {
        linksTried_.insert(key);
        context_->Ignoring([&] { loadTable(*desc); });
        desc = TableEntry(name);
    }
    return desc;
}

bool TDatabaseCore::loaded(const TTableDesc& desc) const {
    const QString key = desc.Name.toUpper();
    return desc.IsLinked() ? linkSources_.contains(key) : !unloadedSourceTables_.contains(key);
}

void TDatabaseCore::loadTable(const TTableDesc& desc) {
    if (desc.IsLinked()) {
        Link(desc);
        return;
    }
    const QString key = desc.Name.toUpper();
    letGoUnusedSourceTables();
    if (!source_)  // let go when all was read, or a rollback or letGoUnusedSourceTables took a table back since
        source_ = OpenExternalSource(*context_, TConnect::Parse(connect_), name_);
    TLoadedTable table = LoadExternalTable(Db(), *source_, desc.Name, "main", desc.Name);
    if (table.Stamp) {
        fileCopies_.insert(key, {table.Stamp, transLevel_});
        sourceTablesRead_.insert(key, {desc.Name, callSerial_});
    }
    std::shared_ptr<TExternalWriter> writer = std::move(table.Writer);
    if (writer && sourceWritable_) {
        enlist(writer);
        writers_.insert(key, std::move(writer));
    }
    unloadedSourceTables_.remove(key);
    if (unloadedSourceTables_.isEmpty() && !source_->HasUnlistedTables())
        source_.reset();  // all read: the source is let go
    SchemaChanged();
}

void TDatabaseCore::sourceTableUsed(const QString& key) {
    if (const auto read = sourceTablesRead_.find(key); read != sourceTablesRead_.end())
        read->LastCall = callSerial_;
}

void TDatabaseCore::letGoUnusedSourceTables() {
    if (sourceTablesRead_.size() < LoadedSourceTables || transLevel_ > 0 || !sqlite3_get_autocommit(Db().Handle()))
        return;
    // SQLite drops no table while a statement of the connection is running.
    for (sqlite3_stmt* statement = sqlite3_next_stmt(Db().Handle(), nullptr); statement;
         statement = sqlite3_next_stmt(Db().Handle(), statement))
        if (sqlite3_stmt_busy(statement))
            return;
    QSet<QString> inUse;
    for (const TRecordset* recordset : std::as_const(recordsets_))
        for (const QString& name : quotedNames(recordset->Statement()))
            inUse.insert(name.toUpper());
    std::vector<std::pair<uint64_t, QString>> unused;
    for (auto read = sourceTablesRead_.cbegin(); read != sourceTablesRead_.cend(); ++read)
        if (read->LastCall != callSerial_ && !inUse.contains(read.key()) && !writers_.contains(read.key()) &&
            !unlistedSourceTables_.contains(read.key()))
            unused.emplace_back(read->LastCall, read.key());
    if (unused.empty())
        return;
    const qsizetype excess = sourceTablesRead_.size() - (LoadedSourceTables - 1);
    const auto end = unused.begin() + std::min<qsizetype>(excess, qsizetype(unused.size()));
    std::partial_sort(unused.begin(), end, unused.end());
    for (auto it = unused.begin(); it != end; ++it) {
        const QString& key = it->second;
        const QString name = sourceTablesRead_.value(key).Name;
        // A table SQLite refuses to drop stays read, as it was.
        if (!Db().TryExec("DROP TABLE IF EXISTS " + QualifiedName("main", name)))
            break;
        sourceTablesRead_.remove(key);
        fileCopies_.remove(key);
        linksTried_.remove(key);
        unloadedSourceTables_.insert(key, name);
    }
    SchemaChanged();
}

std::optional<TTableDesc> TDatabaseCore::TableEntry(const QString& name) {
    noticeOtherWriters();
    const QString key = name.toUpper();
    if (const auto it = tables_.find(key); it != tables_.end())
        return it->second;
    // A name the catalogue links is no table of the file (linking takes only free names), so
    // the file is not asked.
    const TTableDesc* const link = linkedEntry(key);
    std::optional<TTableDesc> desc = link ? std::nullopt : ReadTable(Db(), "main", name);
    if (!desc && unloadedSourceTables_.contains(key)) {
        desc.emplace();
        desc->Name = unloadedSourceTables_.value(key);
    } else if (!desc) {
        if (const TTableDesc* linked = link) {
            desc = *linked;
            desc->Attributes |= TConnect{TConnect::TypeOf(linked->Connect), {}}.IsOdbc() ? dbAttachedODBC : dbAttachedTable;
            if (const auto source = linkSources_.constFind(key); source != linkSources_.cend())
                if (const std::optional<TTableDesc> read = ReadTable(Db(), source->Schema, source->Table)) {
                    desc->Fields = read->Fields;
                    desc->Indexes = read->Indexes;
                    desc->HasRowid = read->HasRowid;
                }
        }
    }
    if (!desc && adoptUnlisted(name)) {
        desc.emplace();
        desc->Name = unloadedSourceTables_.value(key);
    }
    if (desc)  // names that are no table (SQL texts among them) are not kept
        tables_[key] = desc;
    return desc;
}

bool TDatabaseCore::adoptUnlisted(const QString& name) {
    const QString key = name.toUpper();
    if (!source_ || !source_->HasUnlistedTables() || unlistedSourceTables_.contains(key))
        return false;
    const std::optional<QString> table = source_->UnlistedTable(name);
    if (!table)
        return false;
    sourceTables_.insert(table->toUpper(), *table);
    unloadedSourceTables_.insert(table->toUpper(), *table);
    unlistedSourceTables_.insert(table->toUpper());
    SchemaChanged();
    return true;
}

const TTableDesc* TDatabaseCore::linkedEntry(const QString& key) {
    if (!linkedTables_)
        linkedTables_ = LinkedTables(Db());
    if (linkedByName_.isEmpty())
        for (qsizetype i = 0; i < linkedTables_->size(); ++i)
            linkedByName_.insert((*linkedTables_)[i].Name.toUpper(), i);
    const auto at = linkedByName_.constFind(key);
    return at == linkedByName_.cend() ? nullptr : &(*linkedTables_)[*at];
}

TTableSource TDatabaseCore::Source(const QString& name) {
    const TCall call(*this);
    const std::optional<TTableDesc> desc = Table(name);
    if (!desc)
        context_->Raise(errInputTableNotFound,
                        QStringLiteral("The database engine cannot find the input table or query "
                                       "'%1'. Make sure it exists and that its name is spelled correctly.")
                            .arg(name));
    if (!loaded(*desc))
        loadTable(*desc);
    else if (changedOnDisk(desc->Name))
        readAgain(desc->Name);
    if (!desc->IsLinked()) {
        sourceTableUsed(desc->Name.toUpper());
        const std::shared_ptr<TExternalWriter> writer = writers_.value(desc->Name.toUpper());
        return {*Table(name), "main", desc->Name, writer || !readOnly_, writer};
    }
    const TLinkSource& source = linkSources_[name.toUpper()];
    const bool writable = source.Writable && !readOnly_;
    return {*Table(name), source.Schema, source.Table, writable, writable ? source.Writer : nullptr};
}

QList<TSavedQuery> TDatabaseCore::Queries() {
    noticeOtherWriters();
    if (!queries_)
        queries_ = SavedQueries(Db());
    return *queries_;
}

std::optional<TSavedQuery> TDatabaseCore::Query(const QString& name) {
    for (const TSavedQuery& query : Queries())
        if (query.Name.compare(name, Qt::CaseInsensitive) == 0)
            return query;
    return std::nullopt;
}

void TDatabaseCore::CheckNameFree(const QString& name, bool forQuery) {
    const TCall call(*this);
    if (!TableEntry(name) && !Query(name))
        return;
    if (forQuery)
        context_->Raise(errObjectExists, QStringLiteral("Object '%1' already exists.").arg(name));
    context_->Raise(errTableExists, QStringLiteral("Table '%1' already exists.").arg(name));
}

void TDatabaseCore::SchemaChanged() {
    ++structureVersion_;
    if (db_) {
        db_->ForgetStatements();
        // The key checks follow the structure: made again at the next write.
        for (const QString& trigger : std::as_const(keyTriggers_))
            db_->TryExec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QualifiedName("temp", trigger)));
    }
    keyTriggers_.clear();
    guardedTables_.clear();
    tableNames_.reset();
    tables_.clear();
    linkedTables_.reset();
    linkedByName_.clear();
    knownNames_.reset();
    queries_.reset();
    describedColumns_.clear();
}

void TDatabaseCore::KeepDescribedColumns(const QString& statement, uint64_t structureVersion,
                                         const QList<TColumn>& columns) {
    if (structureVersion != structureVersion_)
        return;
    // Statements of filters and sorts come and go: the columns of a few hundred are plenty.
    if (describedColumns_.size() >= 256)
        describedColumns_.clear();
    describedColumns_.insert(statement, std::make_shared<const QList<TColumn>>(columns));
}

uint64_t TDatabaseCore::StructureVersion() {
    noticeOtherWriters();
    return structureVersion_;
}

// ---- linked tables ------------------------------------------------------------------------------

QString TDatabaseCore::attach(const TConnect& connect) {
    const QString file = QFileInfo(connect.Value("DATABASE")).absoluteFilePath();
    if (const auto it = attached_.constFind(file); it != attached_.cend())
        return *it;
    checkDatabaseFile(*context_, connect.Value("DATABASE"));
    const QString schema = QStringLiteral("link%1").arg(attached_.size() + 1);
    Db().Exec("ATTACH DATABASE ? AS " + QuoteName(schema), {file});
    try {
        Db().Scalar("SELECT count(*) FROM " + QualifiedName(schema, "sqlite_master"));
        const QString stored = DatabaseProperty(Db(), "Password", schema);
        if (!stored.isEmpty() && !PasswordMatches(stored, connect.Value("PWD")))
            context_->Raise(errNotValidPassword);
    } catch (...) {
        Db().TryExec("DETACH DATABASE " + QuoteName(schema));
        throw;
    }
    attached_.insert(file, schema);
    return schema;
}

void TDatabaseCore::dropTemporary(const QString& name) {
    const TStored type = Db().Scalar("SELECT type FROM temp.sqlite_master WHERE name = ? COLLATE NOCASE", {name});
    if (const auto* t = std::get_if<QString>(&type))
        Db().Exec(QStringLiteral("DROP %1 %2").arg(t->toUpper(), QualifiedName("temp", name)));
}

void TDatabaseCore::Link(const TTableDesc& linked) {
    const TConnect connect = TConnect::Parse(LinkConnectWithPassword(linked.Connect));
    TLinkSource source{{}, {}, true, nullptr};
    if (connect.IsAccess()) {
        source.Schema = attach(connect);
        const std::optional<TTableDesc> table = ReadTable(Db(), source.Schema, linked.SourceTableName);
        if (!table)
            context_->Raise(errObjectNotFound,
                            QStringLiteral("The database engine could not find the object '%1'. Make sure "
                                           "the object exists and that you spell its name and the path "
                                           "name correctly.")
                                .arg(linked.SourceTableName));
        source.Table = table->Name;
        dropTemporary(linked.Name);
        Db().Exec(QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM %2")
                      .arg(QualifiedName("temp", linked.Name), QualifiedName(source.Schema, source.Table)));
    } else {
        // Links to one source share it (for a server: one connection, one transaction), however
        // their connect texts order or spell their keys; a source that fails for another reason
        // than a missing table is opened anew next time.
        const QString key = connect.Identity();
        std::shared_ptr<TExternalWriter> writer;
        fileCopies_.remove(linked.Name.toUpper());
        try {
            const std::shared_ptr<TExternalSource> external = linkedSource(connect);
            dropTemporary(linked.Name);
            TLoadedTable table = LoadExternalTable(Db(), *external, linked.SourceTableName, "temp", linked.Name);
            if (table.Stamp)
                fileCopies_.insert(linked.Name.toUpper(), {table.Stamp, transLevel_});
            writer = std::move(table.Writer);
        } catch (const EDaoError& e) {
            // The earlier copy is gone: the link is made again when next used.
            linkSources_.remove(linked.Name.toUpper());
            if (e.Number() != errObjectNotFound)
                linkedSources_.remove(key);
            throw;
        } catch (...) {
            linkSources_.remove(linked.Name.toUpper());
            linkedSources_.remove(key);
            throw;
        }
        enlist(writer);
        source = {"temp", linked.Name, writer != nullptr, std::move(writer)};
    }
    source.Level = transLevel_;
    // Recordsets that write through the link's earlier copy would now name other rows of the
    // source with their keys: they are closed.
    if (const auto earlier = linkSources_.constFind(linked.Name.toUpper()); earlier != linkSources_.cend())
        for (TRecordset* recordset : QList<TRecordset*>(recordsets_))
            if (recordset->WritesThrough(earlier->Writer.get()))
                recordset->Close();
    linkSources_.insert(linked.Name.toUpper(), source);
    SchemaChanged();
}

std::optional<QList<dao::Database::TLinkRefusal>> TDatabaseCore::LinkTables(
    const QString& connect, const QList<std::pair<QString, QString>>& links) {
    const TCall call(*this);
    const TConnect parsed = TConnect::Parse(LinkConnectWithPassword(connect));
    if (parsed.IsAccess() || connect.isEmpty())
        return std::nullopt;
    // The source is opened before anything is checked: one out of reach links nothing.
    const std::shared_ptr<TExternalSource> external = linkedSource(parsed);
    QList<dao::Database::TLinkRefusal> refused;
    QList<TTableDesc> wanted;
    // The names of tables, links and saved queries, and of the links made here (upper case).
    QSet<QString> names;
    for (const QString& table : TableNames())
        names.insert(table.toUpper());
    for (const TSavedQuery& query : Queries())
        names.insert(query.Name.toUpper());
    QStringList sources;
    for (const auto& [name, source] : links) {
        try {
            CheckName(*context_, name);
            if (source_)  // a source opened as the database also takes names it does not list
                CheckNameFree(name, false);
            if (names.contains(name.toUpper()))
                context_->Raise(errTableExists, QStringLiteral("Table '%1' already exists.").arg(name));
        } catch (const EDaoError& e) {
            refused.append({name, e.Number(), e.Message()});
            continue;
        }
        names.insert(name.toUpper());
        TTableDesc link;
        link.Name = name;
        link.SourceTableName = source.isEmpty() ? name : source;
        wanted << link;
        sources << link.SourceTableName;
    }
    if (wanted.isEmpty())
        return refused;
    std::optional<QHash<QString, TExternalSource::TRefusal>> problems;
    try {
        problems = external->CheckTables(sources);
    } catch (...) {
        linkedSources_.remove(parsed.Identity());  // opened anew next time
        throw;
    }
    if (!problems)
        return std::nullopt;
    const QString kept = KeepLinkPassword(*context_, connect);
    QList<TTableDesc> made;
    for (TTableDesc& link : wanted) {
        if (const auto problem = problems->constFind(link.SourceTableName); problem != problems->cend()) {
            refused.append({link.Name, problem->Number, problem->Text});
            continue;
        }
        link.Connect = kept;
        made << link;
    }
    if (!made.isEmpty())
        Transact([&] { WriteLinkedTables(Db(), made); });
    for (const TTableDesc& link : std::as_const(made))
        linksTried_.remove(link.Name.toUpper());
    SchemaChanged();
    return refused;
}

std::optional<QStringList> TDatabaseCore::SourceTables(const QString& connect) {
    const TCall call(*this);
    const TConnect parsed = TConnect::Parse(LinkConnectWithPassword(connect));
    if (!parsed.IsOdbc())
        return std::nullopt;
    // A connection kept open since may have been lost (the server restarted): the tables are
    // then listed once more on a new one.
    const bool open = linkedSources_.value(parsed.Identity()) != nullptr;
    for (int attempt = open ? 0 : 1;; ++attempt)
        try {
            return linkedSource(parsed)->QualifiedTableNames();
        } catch (...) {
            linkedSources_.remove(parsed.Identity());  // opened anew next time
            if (attempt > 0)
                throw;
        }
}

std::shared_ptr<TExternalSource> TDatabaseCore::linkedSource(const TConnect& connect) {
    const QString key = connect.Identity();
    std::shared_ptr<TExternalSource>& external = linkedSources_[key];
    if (!external)
        try {
            external = OpenExternalSource(*context_, connect, connect.Value("DATABASE"));
        } catch (...) {
            linkedSources_.remove(key);
            throw;
        }
    return external;
}

// A statement loads the outside tables it reads, also through the saved queries it inlines:
// they are among the names its translation quotes (never its literals). Returns whether it
// loaded any.
bool TDatabaseCore::loadTablesRead(const QString& sql) {
    if (!linkedTables_)
        linkedTables_ = LinkedTables(Db());
    QHash<QString, TTableDesc> pending;
    for (const TTableDesc& linked : *linkedTables_)
        if (!linkSources_.contains(linked.Name.toUpper()))
            pending.insert(linked.Name.toUpper(), linked);
    for (const QString& table : std::as_const(unloadedSourceTables_)) {
        TTableDesc desc;
        desc.Name = table;
        pending.insert(table.toUpper(), desc);
    }
    if (pending.isEmpty() && fileCopies_.isEmpty())
        return false;
    bool loadedAny = false;
    for (const QString& name : quotedNames(sql)) {
        sourceTableUsed(name.toUpper());
        if (const auto it = pending.constFind(name.toUpper()); it != pending.cend()) {
            const TTableDesc table = *it;
            pending.erase(it);
            loadTable(table);
            loadedAny = true;
        } else if (changedOnDisk(name)) {
            readAgain(name);
            loadedAny = true;
        } else if (adoptUnlisted(name)) {
            loadTable(TableEntry(name).value());
            loadedAny = true;
        }
    }
    return loadedAny;
}

void TDatabaseCore::ReadChangedTables(const QString& sql) {
    const TCall call(*this);
    loadTablesRead(sql);
}

bool TDatabaseCore::changedOnDisk(const QString& name) const {
    const auto copy = fileCopies_.constFind(name.toUpper());
    return copy != fileCopies_.cend() && !copy->Stamp->Changed().isEmpty();
}

// The earlier copy's stamp is let go first: its writer, still held by recordsets, refuses from
// then on, whatever becomes of the files. Those recordsets stay open: whoever only reads them
// reads the new copy's rows under the keys read before (a key gone reads as deleted), and
// Requery takes the new copy's keys and writer.
void TDatabaseCore::readAgain(const QString& name) {
    const QString key = name.toUpper();
    // Key lists that follow positions are taken in full from the earlier copy, and rows read
    // from it are read again.
    BeforeWrite();
    if (const TFileCopy copy = fileCopies_.take(key); copy.Stamp)
        copy.Stamp->Forget();
    if (const auto link = linkSources_.find(key); link != linkSources_.end()) {
        if (!linkedTables_)
            linkedTables_ = LinkedTables(Db());
        const auto linked = std::find_if(linkedTables_->cbegin(), linkedTables_->cend(),
                                         [&](const TTableDesc& t) { return t.Name.toUpper() == key; });
        if (linked == linkedTables_->cend())
            return;
        link->Writer.reset();  // so that Link closes none of the recordsets writing through it
        Link(*linked);
        return;
    }
    const auto table = sourceTables_.constFind(key);
    if (table == sourceTables_.cend())
        return;
    TTableDesc desc;
    desc.Name = *table;
    // A table that cannot be read now leaves no earlier copy behind: it is read when next used.
    Db().Exec("DROP TABLE IF EXISTS " + QualifiedName("main", desc.Name));
    unloadedSourceTables_.insert(key, desc.Name);
    sourceTablesRead_.remove(key);
    writers_.remove(key);
    SchemaChanged();
    loadTable(desc);
}

void TDatabaseCore::Unlink(const QString& name) {
    dropTemporary(name);
    linksTried_.remove(name.toUpper());
    linkSources_.remove(name.toUpper());
    fileCopies_.remove(name.toUpper());
    SchemaChanged();
}

// ---- SQL ----------------------------------------------------------------------------------------

const QSet<QString>& TDatabaseCore::knownNames() {
    const TCall call(*this);
    noticeOtherWriters();
    if (knownNames_)
        return *knownNames_;
    QSet<QString> names;
    for (const QString& table : TableNames() + QStringList(unlistedSourceTables_.cbegin(), unlistedSourceTables_.cend())) {
        names.insert(table.toUpper());
        if (const std::optional<TTableDesc> desc = TableEntry(table))
            for (const TFieldDesc& f : desc->Fields)
                names.insert(f.Name.toUpper());
    }
    const QList<TSavedQuery> queries = Queries();
    for (const TSavedQuery& query : queries)
        names.insert(query.Name.toUpper());
    // The columns of saved queries, for statements that read them.
    QSet<QString> withColumns = names;
    for (const TSavedQuery& query : queries)
        context_->Ignoring([&] {
            const jetsql::Translation t = translate(query.Sql, names);
            if (t.Kind == jetsql::StatementKind::Select)
                for (const QString& column : Db().ColumnNames(t.Sql))
                    withColumns.insert(column.toUpper());
        });
    knownNames_ = withColumns;
    return *knownNames_;
}

jetsql::NameResolver TDatabaseCore::resolver(const QSet<QString>& names) const {
    return [names](const QString& name) { return names.contains(name.toUpper()); };
}

jetsql::FieldResolver TDatabaseCore::fieldResolver() {
    return [this](const QString& table, QHash<QString, int16_t>& fields) {
        const std::optional<TTableDesc> desc = TableEntry(table);
        if (!desc)
            return false;
        for (const TFieldDesc& f : desc->Fields)
            fields.insert(f.Name.toUpper(), f.Type);
        return true;
    };
}

jetsql::Translation TDatabaseCore::translate(const QString& jetSql, const QSet<QString>& names) {
    jetsql::Translation t;
    try {
        // A crosstab's column headings, when it lists none, are the values its rows give.
        const jetsql::ValueLister headings =
            [&](const jetsql::Translation& select) -> std::optional<QList<Variant>> {
            jetsql::Translation read = select;
            inlineQueries(read, names);
            TRow binds;
            for (const jetsql::Binding& b : read.Bindings) {
                if (b.IsParameter)
                    return std::nullopt;
                binds << StoredOf(b.Value);
            }
            QList<Variant> values;
            TQuery query(Db(), read.Sql, binds);
            while (query.Next()) {
                const TStored v = query.Value(0);
                if (const auto* n = std::get_if<int64_t>(&v))
                    values << Variant(*n);
                else if (const auto* d = std::get_if<double>(&v))
                    values << Variant(*d);
                else if (const auto* text = std::get_if<QString>(&v))
                    values << Variant(*text);
                else if (IsNull(v))
                    values << Variant::Null();
            }
            return values;
        };
        t = jetsql::TranslateStatement(jetSql, resolver(names), fieldResolver(), headings);
    } catch (const jetsql::ETranslateError& e) {
        raiseTranslation(*context_, e);
    }
    if (t.Kind == jetsql::StatementKind::MakeTable)
        t.Sql = selectOfMakeTable(t.Sql);
    switch (t.Kind) {
        case jetsql::StatementKind::Select:
        case jetsql::StatementKind::MakeTable:
        case jetsql::StatementKind::Insert:
        case jetsql::StatementKind::Update:
        case jetsql::StatementKind::Delete:
            inlineQueries(t, names);
            break;
        default:
            break;
    }
    return t;
}

jetsql::Translation TDatabaseCore::Translate(const QString& jetSql) {
    const TCall call(*this);
    jetsql::Translation t = translate(jetSql, knownNames());
    // Read again with the fields of the tables it loaded known.
    if (loadTablesRead(t.Sql))
        t = translate(jetSql, knownNames());
    return t;
}

jetsql::Translation TDatabaseCore::TranslateExpression(const QString& jetExpression, const QSet<QString>& upperFields) {
    try {
        return jetsql::TranslateExpression(jetExpression, resolver(upperFields));
    } catch (const jetsql::ETranslateError& e) {
        raiseTranslation(*context_, e);
    }
}

jetsql::Translation TDatabaseCore::TranslateOrderBy(const QString& jetOrderBy, const QSet<QString>& upperFields) {
    try {
        return jetsql::TranslateOrderBy(jetOrderBy, resolver(upperFields));
    } catch (const jetsql::ETranslateError& e) {
        raiseTranslation(*context_, e);
    }
}

// Saved queries that a statement reads become common table expressions in front of it, each
// after the queries it reads itself.
void TDatabaseCore::inlineQueries(jetsql::Translation& translation, const QSet<QString>& names) {
    QHash<QString, TSavedQuery> saved;
    for (const TSavedQuery& query : Queries())
        saved.insert(query.Name.toUpper(), query);
    if (saved.isEmpty())
        return;
    QList<std::pair<QString, jetsql::Translation>> inlined;
    QSet<QString> done, visiting;
    std::function<void(const QString&)> visit = [&](const QString& sql) {
        for (const QString& name : quotedNames(sql)) {
            const QString key = name.toUpper();
            if (!saved.contains(key) || done.contains(key) || Table(name))
                continue;
            if (visiting.contains(key) || visiting.size() > 32)
                context_->Raise(errCircularReference,
                                QStringLiteral("Circular reference caused by '%1'.").arg(saved[key].Name));
            visiting.insert(key);
            jetsql::Translation sub;
            try {
                sub = jetsql::TranslateStatement(saved[key].Sql, resolver(names), fieldResolver());
            } catch (const jetsql::ETranslateError& e) {
                raiseTranslation(*context_, e);
            }
            if (sub.Kind != jetsql::StatementKind::Select)
                context_->Raise(errInvalidSqlStatement,
                                QStringLiteral("The query '%1' cannot be read as a table.").arg(saved[key].Name));
            visit(sub.Sql);
            inlined.append({saved[key].Name, sub});
            visiting.remove(key);
            done.insert(key);
        }
    };
    visit(translation.Sql);
    if (inlined.isEmpty())
        return;
    QStringList ctes;
    QList<jetsql::Binding> bindings;
    for (const auto& [name, sub] : inlined) {
        ctes << QStringLiteral("%1 AS (%2)").arg(QuoteName(name), sub.Sql);
        bindings += sub.Bindings;
        for (const QString& parameter : sub.ParameterNames)
            if (!translation.ParameterNames.contains(parameter, Qt::CaseInsensitive))
                translation.ParameterNames << parameter;
        translation.Declared += sub.Declared;
    }
    translation.Sql = "WITH " + ctes.join(", ") + ' ' + translation.Sql;
    translation.Bindings = bindings + translation.Bindings;
}

TRow TDatabaseCore::Bind(const jetsql::Translation& translation, const TParameterValues& parameters) {
    QHash<QString, int16_t> declared;
    for (const jetsql::DeclaredParameter& p : translation.Declared)
        declared.insert(p.Name.toUpper(), p.DaoType);
    int unset = 0;
    for (const QString& name : translation.ParameterNames)
        if (VarIsEmpty(parameters.value(name.toUpper()).Deref()))
            ++unset;
    if (unset > 0)
        context_->Raise(errTooFewParameters, QStringLiteral("Too few parameters. Expected %1.").arg(unset));
    TRow binds;
    for (const jetsql::Binding& b : translation.Bindings) {
        if (!b.IsParameter) {
            binds << StoredOf(b.Value);
            continue;
        }
        const QString key = b.ParameterName.toUpper();
        const Variant& value = parameters.value(key);
        if (declared.contains(key)) {
            binds << ToStored(*context_, value, declared[key], std::numeric_limits<int32_t>::max());
            continue;
        }
        try {
            binds << StoredOf(value);
        } catch (const plat::Exception&) {
            context_->Raise(errConversion);
        }
    }
    return binds;
}

int32_t TDatabaseCore::Execute(const QString& jetSql, const TParameterValues& parameters) {
    const TCall call(*this);
    const jetsql::Translation t = Translate(jetSql);
    if (t.Kind == jetsql::StatementKind::Select)
        context_->Raise(errCannotExecuteSelect);
    const TRow binds = Bind(t, parameters);
    if (readOnly_ || writesOutsideLink(t))
        context_->Raise(errReadOnly);
    BeforeWrite();
    int32_t affected = 0;
    switch (t.Kind) {
        case jetsql::StatementKind::MakeTable:
            affected = makeTable(t, binds);
            break;
        case jetsql::StatementKind::CreateTable:
            CheckName(*context_, t.SourceTable);
            CheckNameFree(t.SourceTable, false);
            [[fallthrough]];
        case jetsql::StatementKind::AlterTable:
        case jetsql::StatementKind::DropTable:
        case jetsql::StatementKind::CreateIndex:
        case jetsql::StatementKind::DropIndex:
            Transact([&] {
                if (t.Kind == jetsql::StatementKind::DropIndex)
                    dropIndex(t.SourceTable, t.IndexName);
                else
                    Db().Exec(t.Sql, binds);
                if (t.PrimaryIndex)
                    makePrimary(t.SourceTable, t.IndexName);
                TidyCatalogue(Db());
            });
            SchemaChanged();
            break;
        default:
            if (t.Kind == jetsql::StatementKind::Insert || t.Kind == jetsql::StatementKind::Update)
                GuardKeys(t.SourceTable);
            Transact([&] {
                Db().Exec(t.Sql, binds);
                affected = static_cast<int32_t>(Db().Changes());
            });
            break;
    }
    recordsAffected_ = affected;
    return affected;
}

// Action queries change a linked outside source's rows only in the engine's copy, so they are
// refused; recordsets write such rows through the source's writer.
bool TDatabaseCore::writesOutsideLink(const jetsql::Translation& translation) {
    switch (translation.Kind) {
        case jetsql::StatementKind::Insert:
        case jetsql::StatementKind::Update:
        case jetsql::StatementKind::Delete:
            break;
        default:
            return false;
    }
    const std::optional<TTableDesc> table = Table(translation.SourceTable);
    return table && table->IsLinked() && !TConnect::Parse(table->Connect).IsAccess();
}

// An index by its DAO name: SQLite's name of it may differ (a renamed table, a primary key).
TIndexDesc TDatabaseCore::index(const TTableDesc& table, const QString& name) {
    for (const TIndexDesc& index : table.Indexes)
        if (index.Name.compare(name, Qt::CaseInsensitive) == 0)
            return index;
    context_->Raise(errItemNotFound);
}

TTableDesc TDatabaseCore::localTable(const QString& name) {
    const std::optional<TTableDesc> table = ReadTable(Db(), "main", name);
    if (!table)
        context_->Raise(errInputTableNotFound,
                        QStringLiteral("The database engine cannot find the input table or query "
                                       "'%1'. Make sure it exists and that its name is spelled correctly.")
                            .arg(name));
    return *table;
}

void TDatabaseCore::dropIndex(const QString& table, const QString& name) {
    const TTableDesc desc = localTable(table);
    DropIndex(Db(), desc, index(desc, name));
}

// CREATE INDEX ... WITH PRIMARY: the unique index just made becomes the table's primary key.
void TDatabaseCore::makePrimary(const QString& table, const QString& name) {
    const TTableDesc desc = localTable(table);
    if (desc.PrimaryKey())
        context_->Raise(errPrimaryKeyExists);
    TIndexDesc primary = index(desc, name);
    DropIndex(Db(), desc, primary);
    primary.Primary = primary.Unique = primary.Required = true;
    primary.SqliteName.clear();
    CreateIndex(Db(), localTable(table), primary);
}

// The new table takes the types of the fields it is made from; computed columns take the
// type of their first value.
int32_t TDatabaseCore::makeTable(const jetsql::Translation& translation, const TRow& binds) {
    CheckName(*context_, translation.IntoTable);
    CheckNameFree(translation.IntoTable, false);
    TTableDesc desc;
    desc.Name = translation.IntoTable;
    {
        TQuery probe(Db(), translation.Sql, binds);
        const bool hasRow = probe.Next();
        for (int i = 0; i < probe.ColumnCount(); ++i) {
            TFieldDesc field;
            field.Name = probe.ColumnName(i);
            const std::optional<TTableDesc> origin = probe.OriginTable(i).isEmpty()
                                                         ? std::nullopt
                                                         : ReadTable(Db(), probe.OriginSchema(i), probe.OriginTable(i));
            if (const TFieldDesc* source = origin ? origin->Field(probe.OriginColumn(i)) : nullptr) {
                field.Type = source->Type;
                field.Size = source->Size;
            } else if (!probe.DeclaredType(i).isEmpty()) {
                const TDeclaredType declared = ReadDeclaredType(probe.DeclaredType(i));
                field.Type = declared.Type;
                field.Size = declared.Size;
            } else {
                // A computed column: numbers become Double, so that no later row loses digits.
                const TStored value = hasRow ? probe.Value(i) : TStored();
                field.Type = std::holds_alternative<int64_t>(value) || std::holds_alternative<double>(value) ? dbDouble
                             : std::holds_alternative<QByteArray>(value) ? dbLongBinary
                                                                         : dbText;
                field.Size = IsSizedType(field.Type) ? DefaultSize(field.Type) : FixedSize(field.Type);
            }
            desc.Fields.append(field);
        }
    }
    QStringList columns;
    for (const TFieldDesc& f : desc.Fields)
        columns << QuoteName(f.Name);
    int32_t affected = 0;
    Transact([&] {
        CreateTable(Db(), desc);
        Db().Exec(QStringLiteral("INSERT INTO %1 (%2) %3")
                      .arg(QualifiedName("main", desc.Name), columns.join(", "), translation.Sql),
                  binds);
        affected = static_cast<int32_t>(Db().Changes());
    });
    SchemaChanged();
    return affected;
}

// ---- writes -------------------------------------------------------------------------------------

void TDatabaseCore::Transact(const std::function<void()>& work) {
    Db().Exec("SAVEPOINT jet_work");
    try {
        work();
    } catch (...) {
        Db().TryExec("ROLLBACK TO jet_work");
        Db().TryExec("RELEASE jet_work");
        SchemaChanged();
        throw;
    }
    Db().Exec("RELEASE jet_work");
}

void TDatabaseCore::GuardKeys(const QString& table) {
    const QString key = table.toUpper();
    if (readOnly_ || guardedTables_.contains(key))
        return;
    const std::optional<TTableDesc> desc = Table(table);
    if (!desc)
        return;
    const TTableSource source = Source(table);
    // A server checks its own keys; an outside file's copy keeps the keys its rows have.
    if (source.Writer)
        return;
    QStringList added, changed, columns;
    const TFieldDesc* rowid = desc->RowidField();
    for (const TIndexDesc& index : desc->Indexes) {
        if (!index.Primary && !index.Required)
            continue;
        for (const TIndexField& f : index.Fields) {
            const TFieldDesc* field = desc->Field(f.Name);
            if (!field || field == rowid || columns.contains(field->Name, Qt::CaseInsensitive))
                continue;
            columns << field->Name;
            const QString test = QStringLiteral("new.%1 IS NULL").arg(QuoteName(field->Name));
            changed << test;
            // A counter gets its value after the row is added.
            if (!field->AutoIncrement())
                added << test;
        }
    }
    guardedTables_.insert(key);
    if (columns.isEmpty())
        return;
    const QString raise =
        QStringLiteral(" BEGIN SELECT RAISE(ABORT, '%1'); END").arg(ErrorText(errNullKey).replace('\'', "''"));
    const QString name = QStringLiteral("jet_keys_%1_").arg(++keyTriggerSerial_);
    QStringList quoted;
    for (const QString& c : std::as_const(columns))
        quoted << QuoteName(c);
    if (!added.isEmpty()) {
        Db().Exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 BEFORE INSERT ON %2 WHEN %3%4")
                      .arg(QuoteName(name + "add"), source.Qualified(), added.join(" OR "), raise));
        keyTriggers_ << name + "add";
    }
    Db().Exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 BEFORE UPDATE OF %2 ON %3 WHEN %4%5")
                  .arg(QuoteName(name + "change"), quoted.join(", "), source.Qualified(), changed.join(" OR "), raise));
    keyTriggers_ << name + "change";
}

void TDatabaseCore::BeforeWrite() {
    for (TRecordset* recordset : recordsets_)
        recordset->PrepareForWrite();
    ++generation_;
}

TDatabaseCore::TCommitStamp TDatabaseCore::OthersCommitStamp() {
    if (sqlite3_txn_state(Db().Handle(), "main") == SQLITE_TXN_WRITE)
        return {true, writesEnded_, {}};
    // The version the call read as it began is no later than any row it read since: a commit
    // after it still shows as one.
    if (callDepth_ > 0 && versionChecked_)
        return {false, 0, dataVersion_};
    return {false, 0, Db().Scalar(QStringLiteral("PRAGMA main.data_version"))};
}

void TDatabaseCore::Register(TRecordset* recordset) { recordsets_.append(recordset); }

void TDatabaseCore::Unregister(TRecordset* recordset) { recordsets_.removeOne(recordset); }

// ---- workspace transactions ---------------------------------------------------------------------
// Levels nest as savepoints. The writers of outside sources take part: each is told of every level
// from the first one open while the database has it, so that a level rolled back is undone on the
// sources as in the engine's copy.

void TDatabaseCore::enlist(const std::shared_ptr<TExternalWriter>& writer) {
    if (transLevel_ == 0 || !writer || transWriters_.contains(writer))
        return;
    writer->BeginTrans(transLevel_);
    transWriters_ << writer;
}

void TDatabaseCore::BeginTrans() {
    Db().Exec("SAVEPOINT jet_trans");
    ++transLevel_;
    for (const std::shared_ptr<TExternalWriter>& writer : std::as_const(transWriters_))
        writer->BeginTrans(transLevel_);
    for (const std::shared_ptr<TExternalWriter>& writer : std::as_const(writers_))
        enlist(writer);
    for (const TLinkSource& source : std::as_const(linkSources_))
        enlist(source.Writer);
}

// The sources commit first, those that may refuse before the others: one that refuses has
// undone the level itself, and the engine's copy and the sources not committed yet roll it back
// too, so that all agree.
void TDatabaseCore::CommitTrans() {
    try {
        for (const bool mayRefuse : {true, false})
            for (const std::shared_ptr<TExternalWriter>& writer : std::as_const(transWriters_))
                if (writer->MayRefuseCommit() == mayRefuse)
                    writer->EndTrans(transLevel_, true);
    } catch (...) {
        context_->Ignoring([&] { Rollback(); });
        throw;
    }
    Db().Exec("RELEASE jet_trans");
    // Links made and tables read in the level now belong to the level around it.
    for (TLinkSource& source : linkSources_)
        source.Level = std::min(source.Level, transLevel_ - 1);
    for (TFileCopy& copy : fileCopies_)
        copy.Level = std::min(copy.Level, transLevel_ - 1);
    if (--transLevel_ == 0)
        transWriters_.clear();
}

// Every source goes back and the engine's copy with them, even when one fails; the first
// failure is raised then.
void TDatabaseCore::Rollback() {
    std::exception_ptr failure;
    for (const std::shared_ptr<TExternalWriter>& writer : std::as_const(transWriters_)) {
        if (failure) {
            context_->Ignoring([&] { writer->EndTrans(transLevel_, false); });
            continue;
        }
        try {
            writer->EndTrans(transLevel_, false);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    const int level = transLevel_;
    if (--transLevel_ == 0)
        transWriters_.clear();
    // A recordset that cannot take its keys first does not keep the level open.
    context_->Ignoring([&] { BeforeWrite(); });
    Db().Exec("ROLLBACK TO jet_trans");
    Db().Exec("RELEASE jet_trans");
    forgetRolledBackLinks(level);
    SchemaChanged();
    if (failure)
        std::rethrow_exception(failure);
}

// Links made and source tables read inside a transaction level that was rolled back lost their
// table or view with it, or got back one that an earlier load made (a link refreshed in the
// level): they are made or read again when next used.
void TDatabaseCore::forgetRolledBackLinks(int level) {
    // A table read in the level has its earlier copy back (or none), which its files' stamp
    // does not describe.
    for (TFileCopy& copy : fileCopies_)
        if (copy.Level >= level)
            copy.Stamp->Forget();
    for (const QString& table : std::as_const(sourceTables_)) {
        const QString key = table.toUpper();
        if (unloadedSourceTables_.contains(key) || ReadTable(Db(), "main", table))
            continue;
        unloadedSourceTables_.insert(key, table);
        sourceTablesRead_.remove(key);
        writers_.remove(key);
        linksTried_.remove(key);
    }
    for (auto it = linkSources_.begin(); it != linkSources_.end();) {
        if (it->Level >= level) {
            dropTemporary(it.key());
            linksTried_.remove(it.key());
            it = linkSources_.erase(it);
            continue;
        }
        const TStored found =
            Db().Scalar("SELECT count(*) FROM temp.sqlite_master WHERE name = ? COLLATE NOCASE", {it.key()});
        if (std::get<int64_t>(found) == 0) {
            linksTried_.remove(it.key());
            it = linkSources_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace plat::jet
