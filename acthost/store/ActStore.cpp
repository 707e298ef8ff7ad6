#include "acthost/store/ActStore.h"

#include "acthost/store/Catalogue.h"
#include "acthost/store/Sql.h"
#include "platform/classes/Classes.h"
#include "platform/core/Home.h"
#include "platform/core/Trace.h"
#include "platform/messages/Messages.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QVarLengthArray>
#include <QUuid>
#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace act {
namespace {

const char* const kKind = "Brindle ACT! database";
// How long a statement waits for another connection's lock on the file.
constexpr int kBusyMs = 10000;

// actfold(text): the text case-folded, so that comparisons ignore case beyond ASCII.
void foldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!text) {
        sqlite3_result_null(ctx);
        return;
    }
    // Up to the first NUL, as the files' indexes were made.
    const int size = static_cast<int>(qstrnlen(text, static_cast<size_t>(sqlite3_value_bytes(argv[0]))));
    // ASCII text (names, most values) folds byte by byte: its case folding is its lower case.
    char small[256];
    if (size <= static_cast<int>(sizeof small)) {
        bool ascii = true;
        for (int i = 0; i < size && ascii; ++i) {
            const char c = text[i];
            ascii = (static_cast<unsigned char>(c) & 0x80) == 0;
            small[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
        }
        if (ascii) {
            sqlite3_result_text(ctx, small, size, SQLITE_TRANSIENT);
            return;
        }
    }
    const QByteArray folded = QString::fromUtf8(text, size).toCaseFolded().toUtf8();
    sqlite3_result_text(ctx, folded.constData(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// How often the windows are served while a statement waits for a lock.
constexpr int kServeMs = 40;

// Waits up to `ms` milliseconds for another connection's lock, looking every millisecond: a
// writer holding its grouped writes leaves the lock free for a moment between two groups (see
// beginWrite), which a wait that looked only every 100 ms (as SQLite's own does after a
// while) would mostly miss. The windows are served every kServeMs meanwhile, so that a wait
// of seconds does not freeze them; nothing else runs then, and every store refuses its calls
// (RefuseWhileServing), as SQLite allows no use of the connection inside its busy handler.
int busyWait(void* ms, int count) {
    thread_local QElapsedTimer waited;
    thread_local qint64 servedAt = 0;
    if (count == 0) {
        waited.start();
        servedAt = 0;
    }
    if (waited.elapsed() >= static_cast<qint64>(reinterpret_cast<intptr_t>(ms)))
        return 0;
    if (waited.elapsed() - servedAt >= kServeMs) {
        plat::ServeWindowsWhileWaiting();
        servedAt = waited.elapsed();
    }
    sqlite3_sleep(1);
    return 1;
}

void setBusyWait(sqlite3* db, int ms) {
    sqlite3_busy_handler(db, busyWait, reinterpret_cast<void*>(static_cast<intptr_t>(ms)));
}

sqlite3* openFile(const QString& fileName, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw EActError(QStringLiteral("Cannot open the ACT! database %1: %2").arg(fileName, message));
    }
    setBusyWait(db, kBusyMs);
    // A double-quoted word is a name, never a text.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_create_function(db, "actfold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction, nullptr,
                            nullptr);
    return db;
}

// A file known to be an ACT! database keeps a write-ahead log: readers and the one writer do
// not wait for each other, a commit is one append to the log, and a crash never leaves a
// commit in part (the log is synced at checkpoints). A file of another kind is left as it is.
// True when the file keeps the log (a file on a medium that cannot share memory does not).
bool useWriteAheadLog(sqlite3* db) {
    sqlite3_stmt* mode = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &mode, nullptr) == SQLITE_OK &&
        sqlite3_step(mode) == SQLITE_ROW)
        wal = qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal") == 0;
    sqlite3_finalize(mode);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // The log is copied back into the file once it holds some 40 MB rather than 4 MB: a long
    // run commits every few hundred records, and each copy syncs the file twice.
    sqlite3_exec(db, "PRAGMA wal_autocheckpoint=10000", nullptr, nullptr, nullptr);
    return wal;
}

// The local time as ISO text, to the second: made again only when the second changes, as
// every write stamps its record.
QString nowIso() {
    static qint64 second = -1;
    static QString text;
    const qint64 now = static_cast<qint64>(std::time(nullptr));
    if (now != second) {
        text = QDateTime::fromSecsSinceEpoch(now).toString(Qt::ISODate);
        second = now;
    }
    return text;
}

QString orderBy(Entity entity) {
    switch (entity) {
        case Entity::Contact:
            return QStringLiteral("actfold(LASTNAME), actfold(FIRSTNAME), SEQ");
        case Entity::Activity:
            return QStringLiteral("STARTTIME, SEQ");
        case Entity::NoteHistory:
            return QStringLiteral("NOTEDATE, SEQ");
        default:
            return QStringLiteral("actfold(NAME), SEQ");
    }
}

QString nameColumn(Entity entity) {
    switch (entity) {
        case Entity::Contact:
            return QStringLiteral("FULLNAME");
        case Entity::Activity:
        case Entity::NoteHistory:
            return QStringLiteral("REGARDING");
        default:
            return QStringLiteral("NAME");
    }
}

QString typeWordOf(int type) {
    switch (type) {
        case FieldType::Number:
            return QStringLiteral("number");
        case FieldType::Decimal:
            return QStringLiteral("decimal");
        case FieldType::Date:
            return QStringLiteral("date");
        case FieldType::DateTime:
        case FieldType::TimeStamp:
            return QStringLiteral("datetime");
        case FieldType::Memo:
            return QStringLiteral("memo");
        case FieldType::Url:
            return QStringLiteral("url");
        case FieldType::Phone:
            return QStringLiteral("phone");
        case FieldType::Email:
            return QStringLiteral("email");
        case FieldType::YesNo:
            return QStringLiteral("yesno");
        default:
            return QStringLiteral("character");
    }
}

// The label without blanks, "-", "/", "\" and "_", case-folded.
QString labelKey(const QString& label) {
    QString key;
    for (const QChar c : label)
        if (!c.isSpace() && c != '-' && c != '/' && c != '\\' && c != '_')
            key += c;
    return key.toCaseFolded();
}

// The catalogue's row of a field.
void insertFieldRow(TStatements& db, const TFieldDef& f, int pos) {
    TSql(db, "INSERT INTO ACT_FIELDS VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .Bind(1, static_cast<qint64>(f.Owner))
        .Bind(2, static_cast<qint64>(pos))
        .Bind(3, static_cast<qint64>(f.Id))
        .Bind(4, f.Column)
        .Bind(5, f.Label)
        .Bind(6, static_cast<qint64>(f.Type))
        .Bind(7, static_cast<qint64>(f.Length))
        .Bind(8, f.TypeWord)
        .Bind(9, f.Table)
        .Bind(10, static_cast<qint64>(f.ReadOnly))
        .Exec();
}

// The stores of this process holding grouped writes not yet committed.
QList<TActStore*>& openGroups() {
    static QList<TActStore*> stores;
    return stores;
}

// The stores of this process holding a read (see holdRead).
QList<TActStore*>& openReads() {
    static QList<TActStore*> stores;
    return stores;
}

// Begins a batch and commits it at the end of the scope, or rolls it back on an exception.
class TBatch {
public:
    explicit TBatch(TActStore& store) : store_(store) { store_.Begin(); }
    ~TBatch() {
        if (!done_)
            store_.Rollback();
    }
    void Commit() {
        done_ = true;
        store_.Commit();
    }

private:
    TActStore& store_;
    bool done_ = false;
};

}  // namespace

TActStore::TActStore(QString fileName, sqlite3* db)
    : fileName_(std::move(fileName)),
      db_(db),
      statements_(std::make_unique<TStatements>(db)) {
    canonicalFile_ = QFileInfo(fileName_).canonicalFilePath();
    self_ = std::make_shared<TActStore*>(this);
    // Another connection of this process commits its grouped writes before this one reads
    // or writes, so that it neither misses them nor waits for their lock.
    statements_->BeforeStatement = [this](bool reads) {
        RefuseWhileServing();
        storePending();
        const QList<TActStore*>& open = openGroups();
        if (!open.isEmpty() && !(open.size() == 1 && open.first() == this))
            for (TActStore* other : QList<TActStore*>(open))
                if (other != this && other->canonicalFile_ == canonicalFile_)
                    other->commitGroup();  // a failure waits for the other's next write
        if (reads) {
            holdRead();
        } else {
            endRead();
            endOtherReads();
        }
    };
}

TActStore::~TActStore() {
    *self_ = nullptr;
    QObject::disconnect(readWatch_);
    // Nobody is left to hear of a failure here: it is only traced. A caller that must know
    // calls Flush before it closes the store.
    commitGroup();
    endRead();
    if (batchDepth_ > 0)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    dropReaders();
    sqlite3_close(stream_.Db);
    statements_.reset();
    sqlite3_close(db_);
    if (header_)
        ::munmap(const_cast<unsigned char*>(header_), kHeaderBytes);
}

const volatile quint32* TActStore::walIndexHeader() const {
    if (walIndex_ || !wal_)
        return walIndex_;
    // The connection's own mapping of the index (region 0), made by its first read; it stays
    // mapped while the connection is open.
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
        file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
        return nullptr;
    volatile void* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, 32 * 1024, 0, &region) != SQLITE_OK || !region)
        return nullptr;
    walIndex_ = static_cast<const volatile quint32*>(region);
    return walIndex_;
}

qint64 TActStore::fileStamp() const { return readOpen_ ? readStamp_ : liveStamp(); }

void TActStore::holdRead() const {
    if (readOpen_ && !readClock_.hasExpired(kReadMs))
        return;
    endRead();
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || batchDepth_ > 0 || groupOpen_ || !sqlite3_get_autocommit(db_))
        return;
    // The stamp is read from the log's index as the connection maps it, which its first read
    // does: that read runs alone.
    if (!readBefore_) {
        readBefore_ = true;
        return;
    }
    // The stamp is the one of what the read sees only when no commit came between the two
    // looks at it; otherwise it is unknown for this read, and nothing read is kept by it.
    const qint64 before = liveStamp();
    if (sqlite3_exec(db_, "BEGIN; SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return;  // read statement by statement, as without a held read
    }
    const qint64 after = liveStamp();
    readStamp_ = before == after ? before : -1;
    readOpen_ = true;
    readClock_.start();
    const quint64 serial = ++readSerial_;
    openReads().append(const_cast<TActStore*>(this));
    const auto end = [self = std::weak_ptr<TActStore*>(self_), serial] {
        const std::shared_ptr<TActStore*> store = self.lock();
        if (store && *store && (*store)->readOpen_ && (*store)->readSerial_ == serial)
            (*store)->endRead();
    };
    QTimer::singleShot(std::chrono::milliseconds(kReadMs), Qt::PreciseTimer, app, end);
    if (!readWatch_) {
        if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(app->thread()))
            readWatch_ = QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, app,
                             [self = std::weak_ptr<TActStore*>(self_)] {
                                 const std::shared_ptr<TActStore*> store = self.lock();
                                 if (store && *store)
                                     (*store)->endRead();
                             });
    }
}

void TActStore::endRead() const {
    if (!readOpen_ || plat::ServingWhileWaiting())
        return;
    readOpen_ = false;
    openReads().removeAll(const_cast<TActStore*>(this));
    if (!sqlite3_get_autocommit(db_) && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK &&
        !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void TActStore::endOtherReads() const {
    const QList<TActStore*>& open = openReads();
    if (open.isEmpty() || (open.size() == 1 && open.first() == this))
        return;
    for (TActStore* other : QList<TActStore*>(open))
        if (other != this && other->canonicalFile_ == canonicalFile_)
            other->endRead();
}

qint64 TActStore::liveStamp() const {
    // Asked on every value read, so it takes no lock and makes no system call. Under the
    // write-ahead log every commit, by any connection of any process, appends to the log: it
    // raises the log's last valid frame in the index header SQLite keeps in shared memory, or,
    // when the log starts over, changes its salt (SQLite's documented WAL-index header: the
    // frame at byte 16, the first salt at byte 32).
    if (const volatile quint32* index = walIndexHeader()) {
        // A commit writes the header twice, the second copy (from word 12) first: copies that
        // differ were read in the middle of a commit, and then the stamp is unknown.
        const quint32 frames = index[4], salt = index[8];
        std::atomic_thread_fence(std::memory_order_acquire);
        if (index[12 + 4] != frames || index[12 + 8] != salt)
            return -1;
        // Kept non-negative: a negative stamp means "unknown" to every cache. The salt grows by
        // one at each restart of the log, so its low 31 bits still tell restarts apart.
        return (qint64(salt & 0x7fffffffu) << 32) | qint64(frames);
    }
    // A file in rollback-journal mode: every commit raises the change counter of its header,
    // read from a mapping of the header once the file has one (the mapping shares the page
    // cache every writer writes to).
    if (!header_) {
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
            return -1;
        sqlite3_int64 size = 0;
        if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
            return -1;
        if (size < kHeaderBytes) {
            unsigned char bytes[4];
            if (file->pMethods->xRead(file, bytes, 4, 24) != SQLITE_OK)
                return -1;
            return (qint64(bytes[0]) << 24) | (qint64(bytes[1]) << 16) | (qint64(bytes[2]) << 8) | qint64(bytes[3]);
        }
        const int fd = ::open(QFile::encodeName(fileName_).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        void* map = ::mmap(nullptr, kHeaderBytes, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED)
            return -1;
        header_ = static_cast<const unsigned char*>(map);
    }
    const volatile unsigned char* b = header_ + 24;
    return (qint64(b[0]) << 24) | (qint64(b[1]) << 16) | (qint64(b[2]) << 8) | qint64(b[3]);
}

QString TActStore::TableName(Entity entity) {
    switch (entity) {
        case Entity::Contact:
            return QStringLiteral("TBL_CONTACT");
        case Entity::Activity:
            return QStringLiteral("TBL_ACTIVITY");
        case Entity::Opportunity:
            return QStringLiteral("TBL_OPPORTUNITY");
        case Entity::Group:
            return QStringLiteral("TBL_GROUP");
        case Entity::NoteHistory:
            return QStringLiteral("TBL_NOTE");
        case Entity::Company:
            return QStringLiteral("TBL_COMPANY");
    }
    return {};
}

std::optional<Entity> TActStore::EntityOfTable(const QString& table) {
    // Every value read names its table: the name is compared in place, nothing is copied.
    QStringView name = QStringView(table).trimmed();
    if (name.startsWith(u"DBO.", Qt::CaseInsensitive))
        name = name.mid(4);
    if (name.startsWith(u"TBL_ACCESSOR_", Qt::CaseInsensitive))
        name = name.mid(13);
    else if (name.startsWith(u"TBL_", Qt::CaseInsensitive))
        name = name.mid(4);
    else
        return std::nullopt;
    if (name.compare(u"HISTORY", Qt::CaseInsensitive) == 0)
        return Entity::NoteHistory;
    for (Entity e : kAllEntities)
        if (name.compare(QStringView(TableName(e)).mid(4), Qt::CaseInsensitive) == 0)
            return e;
    return std::nullopt;
}

std::unique_ptr<TActStore> TActStore::Create(const QString& fileName, Generation generation) {
    if (QFileInfo::exists(fileName))
        throw EActError(QStringLiteral("The ACT! database %1 already exists").arg(fileName));
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    std::unique_ptr<TActStore> store(
        new TActStore(fileName, openFile(fileName, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)));
    store->generation_ = generation;
    store->wal_ = useWriteAheadLog(store->db_);
    try {
        TBatch batch(*store);
        TStatements& db = *store->statements_;
        TSql(db, "CREATE TABLE ACT_INFO(KEY TEXT PRIMARY KEY, VALUE TEXT)").Exec();
        TSql(db,
             "CREATE TABLE ACT_FIELDS(ENTITY INTEGER, POS INTEGER, FIELDID INTEGER, COLNAME TEXT, LABEL TEXT, "
             "TYPE INTEGER, LENGTH INTEGER, TYPEWORD TEXT, TABLENAME TEXT, READONLY INTEGER, "
             "PRIMARY KEY(ENTITY, FIELDID))")
            .Exec();
        TSql(db, "CREATE TABLE ACT_PICKLIST(ENTITY INTEGER, FIELDID INTEGER, POS INTEGER, VALUE TEXT)").Exec();
        TSql(db, "CREATE TABLE ACT_GROUPMEMBER(GROUPID TEXT, CONTACTID TEXT, PRIMARY KEY(GROUPID, CONTACTID))").Exec();
        TSql(db, "CREATE TABLE ACT_COMPANYCONTACT(COMPANYID TEXT, CONTACTID TEXT, PRIMARY KEY(COMPANYID, CONTACTID))")
            .Exec();
        TSql(db,
             "CREATE TABLE ACT_USER(SEQ INTEGER PRIMARY KEY AUTOINCREMENT, NAME TEXT UNIQUE COLLATE NOCASE, "
             "ROLE TEXT, MYRECORD TEXT)")
            .Exec();
        TSql(db, "CREATE TABLE ACT_LIST(UNIQUEID TEXT PRIMARY KEY, KIND INTEGER, NAME TEXT)").Exec();
        TSql(db, "INSERT INTO ACT_INFO VALUES('Kind', ?), ('Generation', ?)")
            .Bind({kKind, generation == Generation::Act6 ? "6" : "2005"})
            .Exec();
        for (Entity e : kAllEntities) {
            QStringList columns{QStringLiteral("SEQ INTEGER PRIMARY KEY AUTOINCREMENT")};
            int pos = 0;
            for (const TFieldDef& f : DefaultFields(e, generation)) {
                const QString computed = ComputedColumnSql(e, f.Column);
                columns.append(SqlName(f.Column) + (f.Column == "UNIQUEID" ? QStringLiteral(" TEXT NOT NULL UNIQUE")
                                                    : computed.isEmpty()   ? QStringLiteral(" TEXT")
                                                                           : QStringLiteral(" TEXT AS (%1)").arg(computed)));
                insertFieldRow(db, f, pos++);
                for (int i = 0; i < f.PickList.size(); ++i)
                    TSql(db, "INSERT INTO ACT_PICKLIST VALUES(?, ?, ?, ?)")
                        .Bind(1, static_cast<qint64>(e))
                        .Bind(2, static_cast<qint64>(f.Id))
                        .Bind(3, static_cast<qint64>(i))
                        .Bind(4, f.PickList[i])
                        .Exec();
            }
            TSql(db, QStringLiteral("CREATE TABLE %1(%2)").arg(TableName(e), columns.join(", "))).Exec();
        }
        batch.Commit();
        store->load();
    } catch (...) {
        store.reset();
        QFile::remove(fileName);
        throw;
    }
    return store;
}

std::unique_ptr<TActStore> TActStore::Open(const QString& fileName) {
    if (!QFileInfo(fileName).isFile())
        throw EActError(QStringLiteral("The ACT! database %1 does not exist").arg(fileName));
    std::unique_ptr<TActStore> store(new TActStore(fileName, openFile(fileName, SQLITE_OPEN_READWRITE)));
    try {
        if (SqlColumn(*store->statements_, "SELECT VALUE FROM ACT_INFO WHERE KEY = 'Kind'") != QStringList{kKind})
            throw EActError(QString());
        store->wal_ = useWriteAheadLog(store->db_);
        store->generation_ =
            SqlColumn(*store->statements_, "SELECT VALUE FROM ACT_INFO WHERE KEY = 'Generation'") == QStringList{"6"}
                ? Generation::Act6
                : Generation::Act2005;
        store->load();
    } catch (const plat::Exception&) {
        throw EActError(QStringLiteral("%1 is not an ACT! database or is damaged").arg(fileName));
    }
    store->upgrade();
    return store;
}

void TActStore::upgrade() {
    if (FieldByColumn(Entity::NoteHistory, QStringLiteral("OPPORTUNITYID")))
        return;
    TFieldDef added;
    for (const TFieldDef& f : DefaultFields(Entity::NoteHistory, generation_))
        if (f.Column == "OPPORTUNITYID")
            added = f;
    const QString entity = QString::number(static_cast<int>(Entity::NoteHistory));
    // The column follows the company's, as in a file made now.
    const int pos = SqlColumn(*statements_,
                              "SELECT COALESCE((SELECT POS FROM ACT_FIELDS WHERE ENTITY = ?1 AND COLNAME = 'COMPANYID'), "
                              "(SELECT MAX(POS) FROM ACT_FIELDS WHERE ENTITY = ?1))",
                              {entity})
                        .value(0)
                        .toInt() +
                    1;
    TBatch batch(*this);
    TSql(*statements_, QStringLiteral("ALTER TABLE TBL_NOTE ADD COLUMN OPPORTUNITYID TEXT")).Exec();
    TSql(*statements_, "UPDATE ACT_FIELDS SET POS = POS + 1 WHERE ENTITY = ? AND POS >= ?").Bind({entity, QString::number(pos)}).Exec();
    insertFieldRow(*statements_, added, pos);
    batch.Commit();
    load();
}

void TActStore::load() {
    catalogue_.clear();
    dropReaders();
    for (Entity entity : kAllEntities)
        forgetPlaces(entity);
    TSql q(*statements_,
           "SELECT ENTITY, FIELDID, COLNAME, LABEL, TYPE, LENGTH, TYPEWORD, TABLENAME, READONLY "
           "FROM ACT_FIELDS ORDER BY ENTITY, POS");
    while (q.Step()) {
        TFieldDef f;
        f.Owner = static_cast<Entity>(q.Int(0));
        f.Id = static_cast<int>(q.Int(1));
        f.Column = q.Text(2);
        f.Label = q.Text(3);
        f.Type = static_cast<int>(q.Int(4));
        f.Length = static_cast<int>(q.Int(5));
        f.TypeWord = q.Text(6);
        f.Table = q.Text(7);
        f.ReadOnly = q.Int(8) != 0;
        f.PickList = SqlColumn(*statements_, "SELECT VALUE FROM ACT_PICKLIST WHERE ENTITY = ? AND FIELDID = ? ORDER BY POS",
                               {QString::number(q.Int(0)), QString::number(f.Id)});
        catalogue_[f.Owner].append(f);
    }
    for (Entity e : kAllEntities)
        if (catalogue_.value(e).isEmpty())
            throw EActError(QStringLiteral("The ACT! database has no fields for %1").arg(TableName(e)));
}

QList<TFieldDef> TActStore::Fields(Entity entity) const { return catalogue_.value(entity); }

// The catalogue is walked as a const list: a temporary copy would be detached (copied whole)
// by the walk, on every value read.
std::optional<TFieldDef> TActStore::FieldById(Entity entity, int id) const {
    const QList<TFieldDef> fields = catalogue_.value(entity);
    for (const TFieldDef& f : fields)
        if (f.Id == id)
            return f;
    return std::nullopt;
}

std::optional<TFieldDef> TActStore::FieldByColumn(Entity entity, const QString& column) const {
    const int place = columnPlace(entity, column);
    if (place < 0)
        return std::nullopt;
    return catalogue_.find(entity)->at(place);
}

int TActStore::columnPlace(Entity entity, const QString& column) const {
    QHash<QString, int>& places = columnPlaces_[static_cast<int>(entity)];
    if (places.isEmpty()) {
        const QList<TFieldDef> fields = catalogue_.value(entity);
        for (int i = static_cast<int>(fields.size()) - 1; i >= 0; --i)
            places.insert(fields[i].Column.toUpper(), i);  // the first of a name wins
    }
    // The name as given is looked up first: callers ask with the same few spellings, which
    // are kept beside the catalogue's own (a bounded number of them).
    if (const auto it = places.constFind(column); it != places.cend())
        return *it;
    const int place = places.value(column.trimmed().toUpper(), -1);
    if (place >= 0 && places.size() < 4 * catalogue_[entity].size())
        places.insert(column, place);
    return place;
}

int TActStore::FieldPlace(Entity entity, const QString& columnOrLabel) const {
    QList<TRecentPlace>& recent = recentPlaces_[static_cast<int>(entity)];
    if (!columnOrLabel.isEmpty())
        for (const TRecentPlace& r : std::as_const(recent))
            if (r.Name.isSharedWith(columnOrLabel))
                return r.Place;
    int place = columnPlace(entity, columnOrLabel);
    if (place < 0) {
        const QString key = labelKey(columnOrLabel);
        if (key.isEmpty())
            return -1;
        const QList<TFieldDef>& fields = catalogue_[entity];
        for (int i = 0; i < fields.size() && place < 0; ++i)
            if (labelKey(fields[i].Label) == key)
                place = i;
        if (place < 0)
            return -1;
    }
    if (recent.size() >= kRecentPlaces)
        recent.removeFirst();
    recent.append({columnOrLabel, place});
    return place;
}

const TFieldDef& TActStore::FieldAt(Entity entity, int place) const { return catalogue_.find(entity)->at(place); }

std::optional<TFieldDef> TActStore::FieldByLabel(Entity entity, const QString& label) const {
    const QString key = labelKey(label);
    if (key.isEmpty())
        return std::nullopt;
    const QList<TFieldDef> fields = catalogue_.value(entity);
    for (const TFieldDef& f : fields)
        if (labelKey(f.Label) == key)
            return f;
    return std::nullopt;
}

TFieldDef TActStore::AddField(Entity entity, const QString& label, int type, int length) {
    const QString name = label.trimmed();
    if (name.isEmpty() || name.contains(QRegularExpression(QStringLiteral("[,=\\[\\]\\r\\n]"))))
        throw EActError(QStringLiteral("'%1' is not a valid ACT! field name").arg(label));
    if (FieldByLabel(entity, name) || FieldByColumn(entity, name))
        throw EActError(QStringLiteral("The field %1 already exists").arg(name));
    TFieldDef f;
    f.Owner = entity;
    f.Label = name;
    f.Type = type;
    f.Length = length;
    f.TypeWord = typeWordOf(type);
    f.Table = TableName(entity);
    QString base = QStringLiteral("CUST_");
    for (const QChar c : name)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            base += c.toUpper();
    f.Column = base;
    for (int n = 2; FieldByColumn(entity, f.Column); ++n)
        f.Column = base + '_' + QString::number(n);
    f.Id = 101;
    while (FieldById(entity, f.Id) || (f.Id >= 200 && f.Id <= 202))
        ++f.Id;
    TBatch batch(*this);
    TSql(*statements_, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(TableName(entity), SqlName(f.Column))).Exec();
    insertFieldRow(*statements_, f,
                   SqlColumn(*statements_, "SELECT COALESCE(MAX(POS), 0) + 1 FROM ACT_FIELDS WHERE ENTITY = ?",
                             {QString::number(static_cast<int>(entity))})
                       .value(0)
                       .toInt());
    batch.Commit();
    catalogue_[entity].append(f);
    forgetPlaces(entity);
    return f;
}

void TActStore::forgetPlaces(Entity entity) const {
    const int at = static_cast<int>(entity);
    recordSql_[at].clear();
    columnPlaces_[at].clear();
    recentPlaces_[at].clear();
    editDatePlaces_[at] = kUnknownPlace;
    lookupPlan_.Valid = false;
}

QString TActStore::NewId() const {
    if (generation_ == Generation::Act2005) {
        // The time in milliseconds leads, then a count of the ids made in the same millisecond,
        // then random bits (the layout of a version 7 UUID): the ids a process makes grow, so a
        // run adding many records appends to the id's index rather than writing into pages all
        // over it at every commit. The random bits keep other processes' ids apart.
        static std::atomic<quint64> last{0};
        const quint64 now = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()) << 12;
        quint64 seen = last.load(std::memory_order_relaxed);
        quint64 next = 0;
        do
            next = std::max(now, seen + 1);
        while (!last.compare_exchange_weak(seen, next, std::memory_order_relaxed));
        const quint64 ms = next >> 12;
        const quint64 random = QRandomGenerator::global()->generate64();
        // 8-4-4-4-12 hex digits: the time (48 bits), "7" and the count (12 bits), the variant
        // and 14 random bits, 48 random bits.
        const quint64 parts[] = {ms >> 16, ms & 0xffff, 0x7000 | (next & 0xfff), 0x8000 | (random >> 50),
                                 random & 0xffffffffffffULL};
        const int widths[] = {8, 4, 4, 4, 12};
        char text[36];
        int at = 0;
        for (int p = 0; p < 5; ++p) {
            if (p > 0)
                text[at++] = '-';
            for (int d = widths[p] - 1; d >= 0; --d)
                text[at++] = "0123456789abcdef"[(parts[p] >> (4 * d)) & 0xf];
        }
        return QString::fromLatin1(text, 36);
    }
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString id;
    for (int i = 0; i < 12; ++i)
        id += QChar(digits[QRandomGenerator::global()->bounded(36)]);
    return id;
}

bool TActStore::IsRecordId(const QString& text) const {
    if (generation_ == Generation::Act2005)
        return text.size() == 36 && !QUuid::fromString(text).isNull();
    static const QRegularExpression act6(QStringLiteral("^[A-Z0-9]{12}$"));
    return act6.match(text).hasMatch();
}

QString TActStore::CanonicalId(const QString& text) const {
    // Asked for every row of a lookup by id: an id of ASCII characters (every id the files
    // make) is cased in one pass, and one already in its form is given back without a copy.
    QStringView id = QStringView(text).trimmed();
    const bool upper = generation_ == Generation::Act6;
    if (!upper && id.size() == 38 && id.front() == u'{' && id.back() == u'}')
        id = id.mid(1, 36);
    if (!std::all_of(id.begin(), id.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return upper ? id.toString().toUpper() : id.toString().toLower();
    const char16_t from = upper ? u'a' : u'A';
    const auto cased = [from](QChar c) { return c.unicode() >= from && c.unicode() <= from + 25; };
    if (std::none_of(id.begin(), id.end(), cased))
        return id.size() == text.size() ? text : id.toString();
    QString out(id.size(), Qt::Uninitialized);
    std::transform(id.begin(), id.end(), out.begin(), [&](QChar c) { return cased(c) ? QChar(c.unicode() ^ 0x20) : c; });
    return out;
}

QStringList TActStore::Ids(Entity entity) const {
    // Walks by index (a lookup of every record) ask for the list once per record: it is read
    // again only after a write, here or by another connection to the file.
    storePending();
    const qint64 stamp = fileStamp();
    const qint64 changes = sqlite3_total_changes64(db_);
    TIdsCache& cache = idsCache_[static_cast<int>(entity)];
    if (stamp < 0 || cache.Stamp != stamp || cache.Changes != changes) {
        cache.Ids = SqlColumn(*statements_,
                              QStringLiteral("SELECT UNIQUEID FROM %1 ORDER BY %2").arg(TableName(entity), orderBy(entity)));
        cache.Set.clear();
        cache.Stamp = stamp;
        cache.Changes = changes;
    }
    return cache.Ids;
}

int TActStore::Count(Entity entity) const {
    storePending();
    const qint64 stamp = fileStamp();
    const qint64 changes = sqlite3_total_changes64(db_);
    TCountCache& cache = counts_[static_cast<int>(entity)];
    if (stamp < 0 || cache.Stamp != stamp || cache.Changes != changes) {
        cache.Count =
            SqlColumn(*statements_, QStringLiteral("SELECT COUNT(*) FROM %1").arg(TableName(entity))).value(0).toInt();
        cache.Stamp = stamp;
        cache.Changes = changes;
    }
    return cache.Count;
}

void TActStore::keepCounts(Entity entity, int added, qint64 changesBefore) const {
    const qint64 changes = sqlite3_total_changes64(db_);
    for (TCountCache& cache : counts_)
        if (cache.Changes == changesBefore && cache.Stamp >= 0) {
            cache.Changes = changes;
            if (&cache == &counts_[static_cast<int>(entity)])
                cache.Count += added;
        }
}

bool TActStore::Exists(Entity entity, const QString& id) const {
    if (id.isEmpty())
        return false;
    // Asked for every row of a lookup by id: the statement's text is made once per table.
    static const auto sql = [] {
        std::array<QString, std::size(kAllEntities)> texts;
        for (const Entity e : kAllEntities)
            texts[static_cast<int>(e)] = QStringLiteral("SELECT 1 FROM %1 WHERE UNIQUEID = ?").arg(TableName(e));
        return texts;
    }();
    TSql q(*statements_, sql[static_cast<int>(entity)]);
    q.Bind(1, id);
    return q.Step();
}

QStringList TActStore::Existing(Entity entity, const QStringList& ids) const {
    // A lookup of many thousand records asks the file a few hundred ids at a time: each
    // statement takes and leaves the file's read lock, which costs more than finding an id.
    constexpr qsizetype kChunk = 256;
    QStringList existing;
    // Many ids (a lookup of every record) are found among every id of the table while the list
    // Ids keeps is current (no write since, here or elsewhere): a lookup that showed the whole
    // table read it, and finding them there costs far less than probing the file for each.
    storePending();
    TIdsCache& all = idsCache_[static_cast<int>(entity)];
    const qint64 stamp = ids.size() >= kChunk ? fileStamp() : -1;
    if (stamp >= 0 && all.Stamp == stamp && all.Changes == sqlite3_total_changes64(db_)) {
        if (all.Set.isEmpty())
            all.Set = QSet<QString>(all.Ids.cbegin(), all.Ids.cend());
        for (const QString& id : ids)
            if (!id.isEmpty() && all.Set.contains(id))
                existing.append(id);
        return existing;
    }
    const QString sql = QStringLiteral("SELECT UNIQUEID FROM %1 WHERE UNIQUEID IN (%2)")
                            .arg(TableName(entity), QStringList(kChunk, QStringLiteral("?")).join(", "));
    QStringList chunk;
    for (qsizetype at = 0; at < ids.size(); at += kChunk) {
        chunk = ids.mid(at, kChunk);
        chunk.resize(kChunk);  // the places left over bind NULL, which names no record
        const QStringList answer = SqlColumn(*statements_, sql, chunk);
        const QSet<QString> found(answer.begin(), answer.end());
        for (qsizetype i = at; i < ids.size() && i < at + kChunk; ++i)
            if (!ids[i].isEmpty() && found.contains(ids[i]))
                existing.append(ids[i]);
    }
    return existing;
}

QString TActStore::Value(Entity entity, const QString& id, const QString& column) const {
    const std::optional<QString> value = FindValue(entity, id, column);
    if (!value)
        throw EActError(QStringLiteral("No record %1 in %2").arg(id, TableName(entity)));
    return *value;
}

std::optional<QString> TActStore::FindValue(Entity entity, const QString& id, const QString& column) const {
    const int place = columnPlace(entity, column);
    if (place < 0)
        throw EActError(QStringLiteral("%1 has no field %2").arg(TableName(entity), column));
    return FindValueAt(entity, id, place);
}

std::optional<QString> TActStore::FindValueAt(Entity entity, const QString& id, int place) const {
    if (QString written; pendingValue(entity, id, place, written))
        return written;
    // Another connection of this process commits its grouped writes first, as before any
    // statement: the caches below could not tell they were made.
    if (statements_->BeforeStatement)
        statements_->BeforeStatement(true);
    // A record asked for a second time while nothing was written is read once with the
    // fields callers ask for, and its other fields come from that read; once callers read
    // records that way, the next record is read so at once. A walk reading one field of
    // each record reads just that field.
    const qint64 stamp = fileStamp();
    const qint64 changes = sqlite3_total_changes64(db_);
    const bool again = stamp >= 0 && row_.Stamp == stamp && row_.Changes == changes && row_.Owner == entity &&
                       (row_.Id.isSharedWith(id) || row_.Id == id);
    if (!again) {
        if (row_.Values)
            wholeRows_ = row_.Asked > 1;
        row_ = TRowCache{stamp, changes, entity, id, std::nullopt, 0};
    }
    ++row_.Asked;
    if (stamp >= 0 && (again || wholeRows_)) {
        const qsizetype known = readers_[static_cast<int>(entity)].Places.size();
        const int slot = readerSlot(entity, place);
        if (!row_.Values || slot >= known) {
            QStringList values;
            if (!readAhead(entity, id, stamp, changes, values) && !readRow(entity, id, values)) {
                row_.Values.reset();
                return std::nullopt;
            }
            row_.Values = std::move(values);
        }
        return row_.Values->at(slot);
    }
    const QList<TFieldDef>& fields = catalogue_[entity];
    TSql q(*statements_, QStringLiteral("SELECT %1 FROM %2 WHERE UNIQUEID = ?").arg(SqlName(fields.at(place).Column), TableName(entity)));
    q.Bind(1, id);
    if (!q.Step())
        return std::nullopt;
    return q.Text(0);
}

int TActStore::readerSlot(Entity entity, int place) const {
    TRowReader& r = readers_[static_cast<int>(entity)];
    if (place < r.Slots.size() && r.Slots[place] >= 0)
        return r.Slots[place];
    if (r.Slots.size() <= place)
        r.Slots.resize(place + 1, -1);
    r.Slots[place] = static_cast<int>(r.Places.size());
    r.Places.append(place);
    sqlite3_finalize(r.Stmt);
    r.Stmt = nullptr;
    return r.Slots[place];
}

bool TActStore::readRow(Entity entity, const QString& id, QStringList& values) const {
    TRowReader& r = readers_[static_cast<int>(entity)];
    const QList<TFieldDef>& fields = catalogue_[entity];
    if (!r.Stmt) {
        QStringList columns;
        for (int place : std::as_const(r.Places))
            columns.append(SqlName(fields.at(place).Column));
        const QByteArray sql =
            QStringLiteral("SELECT %1 FROM %2 WHERE UNIQUEID = ?").arg(columns.join(", "), TableName(entity)).toUtf8();
        if (sqlite3_prepare_v2(db_, sql.constData(), static_cast<int>(sql.size()), &r.Stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(r.Stmt);
            r.Stmt = nullptr;
            throw EActError(QStringLiteral("ACT! database error: %1").arg(QString::fromUtf8(sqlite3_errmsg(db_))));
        }
    }
    const QByteArray key = id.toUtf8();
    sqlite3_bind_text(r.Stmt, 1, key.constData(), static_cast<int>(key.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(r.Stmt);
    if (rc == SQLITE_ROW) {
        values.reserve(r.Places.size());
        for (int i = 0; i < r.Places.size(); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(r.Stmt, i));
            values.append(text ? QString::fromUtf8(text, sqlite3_column_bytes(r.Stmt, i)) : QString());
        }
    }
    sqlite3_reset(r.Stmt);
    sqlite3_clear_bindings(r.Stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw EActError(QStringLiteral("ACT! database error: %1").arg(QString::fromUtf8(sqlite3_errmsg(db_))));
    return rc == SQLITE_ROW;
}

bool TActStore::streamRow(Entity entity, const QString& id, int at, qint64 stamp, qint64 changes,
                          QStringList& values) const {
    TWalkStream& w = stream_;
    const TRowReader& r = readers_[static_cast<int>(entity)];
    const TIdsCache& all = idsCache_[static_cast<int>(entity)];
    // Only a walk of every record, in the order the file gives them now, with nothing of this
    // connection uncommitted.
    if (!wal_ || w.Failed || !QCoreApplication::instance() || batchDepth_ > 0 || groupOpen_ || pending_ ||
        !ahead_.Ids.isSharedWith(all.Ids) || all.Stamp != stamp || all.Changes != changes)
        return false;
    if (w.Next >= 0 && (w.Stamp != stamp || w.Changes != changes || w.Width != r.Places.size() || w.Next > at))
        resetStream(true);
    if (w.Next < 0) {
        // Begun once the walk is past its first records read by ids: a reader of a record or
        // two of a long list does not read the whole file.
        if (at < std::max(kReadAhead, w.OpenFrom) || at + kReadAhead >= ahead_.Ids.size())
            return false;
        if (!w.Db) {
            try {
                // Used by this thread alone: it needs no lock of its own.
                w.Db = openFile(fileName_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
                // It reads the file once, in order: a small cache does, and the sort spills
                // to a file, so that the memory a walk takes does not grow with the file.
                sqlite3_exec(w.Db, "PRAGMA cache_size=-256; PRAGMA temp_store=FILE", nullptr, nullptr, nullptr);
            } catch (const EActError& e) {
                plat::Trace(QStringLiteral("ACT! walk reads by ids: ") + e.Message());
                w.Failed = true;
                return false;
            }
        }
        if (w.Width != r.Places.size() || !w.Stmt) {
            sqlite3_finalize(w.Stmt);
            w.Stmt = nullptr;
            const QList<TFieldDef>& fields = catalogue_[entity];
            QStringList columns{QStringLiteral("UNIQUEID")};
            for (int place : r.Places)
                columns.append(SqlName(fields.at(place).Column));
            const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                       .arg(columns.join(", "), TableName(entity), orderBy(entity))
                                       .toUtf8();
            if (sqlite3_prepare_v2(w.Db, sql.constData(), static_cast<int>(sql.size()), &w.Stmt, nullptr) != SQLITE_OK) {
                plat::Trace(QStringLiteral("ACT! walk reads by ids: ") + QString::fromUtf8(sqlite3_errmsg(w.Db)));
                sqlite3_finalize(w.Stmt);
                w.Stmt = nullptr;
                w.Failed = true;
                return false;
            }
        }
        w.Owner = entity;
        w.Width = r.Places.size();
        w.Stamp = stamp;
        w.Changes = changes;
        w.Next = 0;
    }
    // The rows before this record are passed over (the walk began earlier, or skipped some).
    const auto step = [&] {
        const int rc = sqlite3_step(w.Stmt);
        if (rc == SQLITE_ROW) {
            ++w.Next;
            return true;
        }
        if (rc != SQLITE_DONE)
            plat::Trace(QStringLiteral("ACT! walk reads by ids: ") + QString::fromUtf8(sqlite3_errmsg(w.Db)));
        resetStream(true);
        return false;
    };
    while (w.Next < at)
        if (!step())
            return false;
    if (!step())
        return false;
    // A snapshot taken after the stamp was read (a commit in between) shows in the stamp at
    // the next read; one that differs from the list here is not used.
    const auto text = [&](int i) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(w.Stmt, i));
        return QUtf8StringView(p, p ? sqlite3_column_bytes(w.Stmt, i) : 0);
    };
    if (!QAnyStringView::equal(text(0), id) || fileStamp() != stamp) {
        resetStream(true);
        return false;
    }
    values.clear();
    values.reserve(w.Width);
    for (int i = 1; i <= w.Width; ++i) {
        const QUtf8StringView value = text(i);
        values.append(value.data() ? QString::fromUtf8(value) : QString());
    }
    // The idle check sees the rows read meanwhile: no clock is read per row.
    ++w.Reads;
    watchStream();
    return true;
}

void TActStore::resetStream(bool later) const {
    TWalkStream& w = stream_;
    if (w.Next < 0)
        return;
    if (later)
        w.OpenFrom = w.LastAt + std::max<int>(kStreamGap, static_cast<int>(ahead_.Ids.size() / 4));
    sqlite3_reset(w.Stmt);
    w.Next = -1;
}

void TActStore::watchStream() const {
    if (stream_.Watched || !QCoreApplication::instance())
        return;
    stream_.Watched = true;
    // Rows read since the last look restart the idle clock there; looking every quarter of
    // the idle time ends an idle statement at most a quarter late.
    if (stream_.Reads != stream_.ReadsSeen || !stream_.Used.isValid()) {
        stream_.ReadsSeen = stream_.Reads;
        stream_.Used.start();
    }
    QTimer::singleShot(kStreamIdleMs / 4, QCoreApplication::instance(), [self = std::weak_ptr<TActStore*>(self_)] {
        const std::shared_ptr<TActStore*> store = self.lock();
        if (!store || !*store)
            return;
        const TActStore& s = **store;
        s.stream_.Watched = false;
        if (s.stream_.Next < 0)
            return;
        if (s.stream_.Reads == s.stream_.ReadsSeen && s.stream_.Used.hasExpired(kStreamIdleMs))
            s.resetStream(false);
        else
            s.watchStream();
    });
}

void TActStore::closeStream() const {
    resetStream(false);
    sqlite3_finalize(stream_.Stmt);
    stream_.Stmt = nullptr;
    stream_.Width = 0;
}

void TActStore::dropReaders() const {
    for (TPendingSql& made : pendingSql_)
        sqlite3_finalize(made.Stmt);
    pendingSql_.clear();
    closeStream();
    for (TRowReader& r : readers_) {
        sqlite3_finalize(r.Stmt);
        r = TRowReader();
    }
    sqlite3_finalize(ahead_.Stmt);
    ahead_ = TReadAhead();
}

void TActStore::Walking(Entity entity, const QStringList& ids, int at) const {
    // A walk that turns back (or begins again) is another walk; one of another entity needs
    // a statement of its own table.
    if (entity != stream_.Owner)
        closeStream();
    if (entity != stream_.Owner || at < stream_.LastAt) {
        resetStream(false);
        stream_.OpenFrom = 0;
    }
    stream_.Owner = entity;
    stream_.LastAt = at;
    ahead_.Walked = entity;
    if (!ahead_.Ids.isSharedWith(ids))
        ahead_.Ids = ids;
    ahead_.At = at;
}

bool TActStore::readAhead(Entity entity, const QString& id, qint64 stamp, qint64 changes, QStringList& values) const {
    const TRowReader& r = readers_[static_cast<int>(entity)];
    TReadAhead& a = ahead_;
    if (batchDepth_ > 0)
        return false;
    if (a.Stamp != stamp || a.Changes != changes || a.Owner != entity || a.Width != r.Places.size()) {
        a.Rows.clear();
        if (a.Width != r.Places.size() || a.Owner != entity) {
            sqlite3_finalize(a.Stmt);
            a.Stmt = nullptr;
        }
        a.Stamp = stamp;
        a.Changes = changes;
        a.Owner = entity;
        a.Width = r.Places.size();
    }
    if (const auto it = a.Rows.constFind(id); it != a.Rows.cend()) {
        values = *it;
        return true;
    }
    // The next records of the walk, this one first.
    const int at = a.At;
    if (a.Walked != entity || at < 0 || at >= a.Ids.size() || a.Ids.at(at) != id)
        return false;
    if (streamRow(entity, id, at, stamp, changes, values))
        return true;
    if (!a.Stmt) {
        const QList<TFieldDef>& fields = catalogue_[entity];
        QStringList columns{QStringLiteral("UNIQUEID")};
        for (int place : r.Places)
            columns.append(SqlName(fields.at(place).Column));
        QStringList marks;
        for (int i = 0; i < kReadAhead; ++i)
            marks.append(QStringLiteral("?"));
        const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 WHERE UNIQUEID IN (%3)")
                                   .arg(columns.join(", "), TableName(entity), marks.join(", "))
                                   .toUtf8();
        if (sqlite3_prepare_v2(db_, sql.constData(), static_cast<int>(sql.size()), &a.Stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(a.Stmt);
            a.Stmt = nullptr;
            throw EActError(QStringLiteral("ACT! database error: %1").arg(QString::fromUtf8(sqlite3_errmsg(db_))));
        }
    }
    QList<QByteArray> keys;
    keys.reserve(kReadAhead);
    for (int i = 0; i < kReadAhead && at + i < a.Ids.size(); ++i) {
        keys.append(a.Ids.at(at + i).toUtf8());
        sqlite3_bind_text(a.Stmt, i + 1, keys.last().constData(), static_cast<int>(keys.last().size()), SQLITE_STATIC);
    }
    a.Rows.clear();
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(a.Stmt)) == SQLITE_ROW) {
        const auto column = [&](int i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(a.Stmt, i));
            return text ? QString::fromUtf8(text, sqlite3_column_bytes(a.Stmt, i)) : QString();
        };
        const QString rowId = column(0);
        QStringList row;
        row.reserve(a.Width);
        for (int i = 1; i <= a.Width; ++i)
            row.append(column(i));
        a.Rows.insert(rowId, row);
    }
    sqlite3_reset(a.Stmt);
    sqlite3_clear_bindings(a.Stmt);
    if (rc != SQLITE_DONE) {
        a.Rows.clear();
        throw EActError(QStringLiteral("ACT! database error: %1").arg(QString::fromUtf8(sqlite3_errmsg(db_))));
    }
    const auto it = a.Rows.constFind(id);
    if (it == a.Rows.cend())
        return false;
    values = *it;
    return true;
}

const QString& TActStore::recordSql(Entity entity) const {
    QString& sql = recordSql_[static_cast<int>(entity)];
    if (sql.isEmpty()) {
        QStringList columns;
        for (const TFieldDef& f : catalogue_[entity])
            columns.append(SqlName(f.Column));
        sql = QStringLiteral("SELECT %1 FROM %2 WHERE UNIQUEID = ?").arg(columns.join(", "), TableName(entity));
    }
    return sql;
}

TRecord TActStore::Record(Entity entity, const QString& id) const {
    const QList<TFieldDef> fields = catalogue_.value(entity);
    TSql q(*statements_, recordSql(entity));
    q.Bind(1, id);
    if (!q.Step())
        throw EActError(QStringLiteral("No record %1 in %2").arg(id, TableName(entity)));
    TRecord record;
    for (int i = 0; i < fields.size(); ++i)
        record.insert(fields[i].Column, q.Text(i));
    return record;
}

QString TActStore::RecordName(Entity entity, const QString& id) const { return Value(entity, id, nameColumn(entity)); }

QString TActStore::Insert(Entity entity, const TRecord& values) {
    RefuseWhileServing();
    TRecord row;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const int place = columnPlace(entity, it.key());
        if (place < 0)
            throw EActError(QStringLiteral("%1 has no field %2").arg(TableName(entity), it.key()));
        const TFieldDef& f = FieldAt(entity, place);
        row.insert(f.Column, f.Column == "UNIQUEID" ? it.value() : StoredValue(f, it.value()));
    }
    QString id = row.value("UNIQUEID");
    if (id.isEmpty())
        id = NewId();
    else if (!IsRecordId(id) || Exists(entity, id))
        throw EActError(QStringLiteral("'%1' is not a free record id").arg(id));
    row.insert("UNIQUEID", id);
    if (row.value("CREATEDATE").isEmpty())
        row.insert("CREATEDATE", nowIso());
    if (row.value("EDITDATE").isEmpty())
        row.insert("EDITDATE", row.value("CREATEDATE"));
    beginWrite();
    if (writesWait()) {
        // The writes that follow a new record (its fields, one by one) join its insert.
        TPendingWrite& pending = pendingFor(entity, id, true);
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            setPending(pending, columnPlace(entity, it.key()), it.value());
        return id;
    }
    QStringList names, marks;
    for (const QString& column : row.keys()) {
        names.append(SqlName(column));
        marks.append("?");
    }
    const qint64 before = sqlite3_total_changes64(db_);
    TSql(*statements_,
         QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(TableName(entity), names.join(", "), marks.join(", ")))
        .Bind(row.values())
        .Exec();
    keepCounts(entity, 1, before);
    return id;
}

void TActStore::Update(Entity entity, const QString& id, const TRecord& values) {
    QList<int> places;
    QStringList given;
    places.reserve(values.size());
    given.reserve(values.size());
    for (auto it = values.begin(); it != values.end(); ++it) {
        const int place = columnPlace(entity, it.key());
        if (place < 0)
            throw EActError(QStringLiteral("%1 has no writable field %2").arg(TableName(entity), it.key()));
        places.append(place);
        given.append(it.value());
    }
    updatePlaces(entity, id, places.constData(), given.constData(), places.size());
}

void TActStore::UpdateAt(Entity entity, const QString& id, int place, const QString& value) {
    updatePlaces(entity, id, &place, &value, 1);
}

int TActStore::editDatePlace(Entity entity) const {
    int& place = editDatePlaces_[static_cast<int>(entity)];
    if (place == kUnknownPlace)
        place = columnPlace(entity, QStringLiteral("EDITDATE"));
    return place;
}

void TActStore::updatePlaces(Entity entity, const QString& id, const int* places, const QString* given, qsizetype count) {
    RefuseWhileServing();  // even a write that would only wait with the record's others
    // Every value is taken or refused here, whether it is stored now or with the record's
    // next writes; the edit date is set unless given.
    QVarLengthArray<QString, 4> stored;
    for (qsizetype i = 0; i < count; ++i) {
        const TFieldDef& f = FieldAt(entity, places[i]);
        if (f.Column == QLatin1String("UNIQUEID"))
            throw EActError(QStringLiteral("%1 has no writable field %2").arg(TableName(entity), f.Column));
        stored.append(StoredValue(f, given[i]));
    }
    const int edited = editDatePlace(entity);
    const bool stamp = edited >= 0 && std::find(places, places + count, edited) == places + count;
    // Writes joining the record's waiting ones make no write of their own: the grouped
    // writes count statements, not calls.
    const bool waiting = pending_ && pending_->Owner == entity && pending_->Id == id;
    if (!waiting)
        beginWrite();
    if (waiting || writesWait()) {
        const qsizetype known = waiting ? -1 : knownRecord(entity, id);
        if (!waiting && known < 0 && (id.isEmpty() || !Exists(entity, id)))
            throw EActError(QStringLiteral("No record %1 in %2").arg(id, TableName(entity)));
        TPendingWrite& pending = pendingFor(entity, id, false);
        if (known >= 0) {
            pending.Seq = found_.Seqs.at(known);
            pending.KnownPlace = found_.Place;
            pending.KnownValue = found_.Values.at(known);
        }
        for (qsizetype i = 0; i < count; ++i)
            setPending(pending, places[i], stored[i]);
        if (stamp)
            setPending(pending, edited, nowIso());
        return;
    }
    QStringList sets;
    QStringList bound;
    for (qsizetype i = 0; i < count; ++i) {
        sets.append(SqlName(FieldAt(entity, places[i]).Column) + " = ?");
        bound.append(stored[i]);
    }
    if (stamp) {
        sets.append(SqlName(FieldAt(entity, edited).Column) + " = ?");
        bound.append(nowIso());
    }
    bound.append(id);
    const qint64 before = sqlite3_total_changes64(db_);
    // A missing record changes no row, and nothing is written.
    if (id.isEmpty() ||
        TSql(*statements_, QStringLiteral("UPDATE %1 SET %2 WHERE UNIQUEID = ?").arg(TableName(entity), sets.join(", ")))
                .Bind(bound)
                .Exec() == 0)
        throw EActError(QStringLiteral("No record %1 in %2").arg(id, TableName(entity)));
    keepCounts(entity, 0, before);
}

bool TActStore::writesWait() const { return batchDepth_ > 0 || groupOpen_; }

TActStore::TPendingWrite& TActStore::pendingFor(Entity entity, const QString& id, bool insert) {
    if (!insert && pending_ && pending_->Owner == entity && pending_->Id == id)
        return *pending_;
    storePending();
    pending_.emplace();
    pending_->Owner = entity;
    pending_->Id = id;
    pending_->Insert = insert;
    // A run writes a record's fields one by one: room for them is made once.
    pending_->Places.reserve(16);
    pending_->Values.reserve(16);
    return *pending_;
}

void TActStore::setPending(TPendingWrite& pending, int place, const QString& value) {
    // Kept as the file gives it back: text that is not valid UTF-16 is stored as UTF-8
    // makes it.
    const QString kept = value.isValidUtf16() ? value : QString::fromUtf8(value.toUtf8());
    const qsizetype at = pending.Places.indexOf(place);
    if (at >= 0) {
        pending.Values[at] = kept;
    } else {
        pending.Places.append(place);
        pending.Values.append(kept);
    }
}

void TActStore::storePending() const {
    if (!pending_)
        return;
    RefuseWhileServing();  // the write stays pending
    TPendingWrite pending = std::move(*pending_);
    pending_.reset();
    const bool bySeq = !pending.Insert && pending.Seq >= 0;
    // A value the record holds already (as the lookup that found it read it) is left out, so
    // that an index over its field is not written again (a run writes the link it found by).
    if (bySeq && pending.KnownPlace >= 0) {
        const qsizetype same = pending.Places.indexOf(pending.KnownPlace);
        if (same >= 0 && pending.Values.at(same) == pending.KnownValue &&
            pending.Values.at(same).isNull() == pending.KnownValue.isNull()) {
            pending.Places.removeAt(same);
            pending.Values.removeAt(same);
        }
    }
    if (pending.Places.isEmpty())
        return;
    // A run writes the same fields record after record (new records with other fields than
    // the ones it finds): their statements are made once.
    qsizetype at = 0;
    while (at < pendingSql_.size() && (pendingSql_[at].Insert != pending.Insert || pendingSql_[at].BySeq != bySeq ||
                                       pendingSql_[at].Owner != pending.Owner || pendingSql_[at].Places != pending.Places))
        ++at;
    if (at == pendingSql_.size()) {
        if (pendingSql_.size() >= kPendingStatements) {
            sqlite3_finalize(pendingSql_.first().Stmt);
            pendingSql_.removeFirst();
        }
        pendingSql_.append(TPendingSql());
        at = pendingSql_.size() - 1;
    }
    TPendingSql& made = pendingSql_[at];
    if (made.Sql.isEmpty()) {
        const QString table = TableName(pending.Owner);
        QStringList columns;
        for (int place : pending.Places)
            columns.append(SqlName(FieldAt(pending.Owner, place).Column));
        const QStringList marks(columns.size(), QStringLiteral("?"));
        // The record was there when its writes were made, and this connection has held the
        // write lock since. A record a lookup just found is reached by its row (the id's
        // index need not be searched again).
        made.Sql = pending.Insert ? QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(table, columns.join(", "), marks.join(", "))
                   : bySeq        ? QStringLiteral("UPDATE %1 SET %2 = ? WHERE UNIQUEID = ? AND SEQ = ?").arg(table, columns.join(" = ?, "))
                                  : QStringLiteral("UPDATE %1 SET %2 = ? WHERE UNIQUEID = ?").arg(table, columns.join(" = ?, "));
        made.Insert = pending.Insert;
        made.BySeq = bySeq;
        made.Owner = pending.Owner;
        made.Places = pending.Places;
    }
    // As before any statement (this write's own is kept here, not among the statements).
    if (statements_->BeforeStatement)
        statements_->BeforeStatement(false);
    const auto fail = [this] {
        return EActError(QStringLiteral("ACT! database error: %1").arg(QString::fromUtf8(sqlite3_errmsg(db_))));
    };
    if (!made.Stmt) {
        const QByteArray sql = made.Sql.toUtf8();
        if (sqlite3_prepare_v2(db_, sql.constData(), static_cast<int>(sql.size()), &made.Stmt, nullptr) != SQLITE_OK) {
            const EActError error = fail();
            sqlite3_finalize(made.Stmt);
            made.Stmt = nullptr;
            throw error;
        }
    }
    // The values' text stays until the statement has run: it is bound without a copy.
    QVarLengthArray<QByteArray, 24> texts;
    const auto bind = [&](int index, const QString& value) {
        if (value.isNull()) {
            sqlite3_bind_null(made.Stmt, index);
            return;
        }
        texts.append(value.toUtf8());
        sqlite3_bind_text(made.Stmt, index, texts.last().constData(), static_cast<int>(texts.last().size()), SQLITE_STATIC);
    };
    texts.reserve(pending.Values.size() + 1);
    for (int i = 0; i < pending.Values.size(); ++i)
        bind(i + 1, pending.Values[i]);
    if (!pending.Insert)
        bind(static_cast<int>(pending.Values.size()) + 1, pending.Id);
    if (bySeq)
        sqlite3_bind_int64(made.Stmt, static_cast<int>(pending.Values.size()) + 2, pending.Seq);
    const qint64 before = sqlite3_total_changes64(db_);
    const int rc = sqlite3_step(made.Stmt);
    const std::optional<EActError> error = rc == SQLITE_DONE ? std::nullopt : std::optional<EActError>(fail());
    sqlite3_reset(made.Stmt);
    sqlite3_clear_bindings(made.Stmt);
    if (error)
        throw *error;
    keepCounts(pending.Owner, pending.Insert ? 1 : 0, before);
}

bool TActStore::pendingValue(Entity entity, const QString& id, int place, QString& value) const {
    if (!pending_ || pending_->Owner != entity || pending_->Id != id)
        return false;
    const qsizetype at = pending_->Places.indexOf(place);
    if (at >= 0)
        value = pending_->Values.at(at);
    else if (pending_->Insert)
        value = QString();  // a field the new record leaves empty
    else
        return false;
    return true;
}

void TActStore::Delete(Entity entity, const QString& id) {
    if (!Exists(entity, id))
        throw EActError(QStringLiteral("No record %1 in %2").arg(id, TableName(entity)));
    TBatch batch(*this);
    TSql(*statements_, QStringLiteral("DELETE FROM %1 WHERE UNIQUEID = ?").arg(TableName(entity))).Bind(1, id).Exec();
    if (entity == Entity::Contact) {
        TSql(*statements_, "DELETE FROM ACT_GROUPMEMBER WHERE CONTACTID = ?").Bind(1, id).Exec();
        TSql(*statements_, "DELETE FROM ACT_COMPANYCONTACT WHERE CONTACTID = ?").Bind(1, id).Exec();
    } else if (entity == Entity::Group) {
        TSql(*statements_, "DELETE FROM ACT_GROUPMEMBER WHERE GROUPID = ?").Bind(1, id).Exec();
    } else if (entity == Entity::Company) {
        TSql(*statements_, "DELETE FROM ACT_COMPANYCONTACT WHERE COMPANYID = ?").Bind(1, id).Exec();
        TSql(*statements_, "UPDATE TBL_COMPANY SET PARENTID = NULL WHERE PARENTID = ?").Bind(1, id).Exec();
    }
    for (Entity sub : {Entity::Activity, Entity::Opportunity, Entity::NoteHistory}) {
        const QString column = OwnerColumn(sub, entity);
        if (!column.isEmpty())
            TSql(*statements_, QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 = ?").arg(TableName(sub), column))
                .Bind(1, id)
                .Exec();
    }
    batch.Commit();
}

int TActStore::DeleteAll(Entity entity) {
    QStringList keep;
    if (entity == Entity::Contact)
        for (const TUser& u : Users())
            keep.append(u.MyRecordId);
    TBatch batch(*this);
    int deleted = 0;
    for (const QString& id : Ids(entity))
        if (!keep.contains(id)) {
            Delete(entity, id);
            ++deleted;
        }
    batch.Commit();
    return deleted;
}

const TActStore::TLookupPlan& TActStore::lookupPlan(Entity entity, const QString& column, const QString& op) const {
    TLookupPlan& plan = lookupPlan_;
    if (plan.Valid && plan.Owner == entity && plan.Column == column && plan.Op == op)
        return plan;
    plan.Valid = false;
    const int place = FieldPlace(entity, column);
    if (place < 0)
        throw EActError(QStringLiteral("%1 has no field %2").arg(TableName(entity), column));
    const TFieldDef& f = FieldAt(entity, place);
    const QString col = QStringLiteral("COALESCE(%1, '')").arg(SqlName(f.Column));
    const QString kind = op.trimmed().toLower();
    QString condition;
    TLookupPlan made;
    if (kind == "like") {
        made.Kind = TLookupPlan::Like;
        condition = QStringLiteral("actfold(%1) LIKE actfold(?)").arg(col);
    } else if (kind == "contains" || kind == "starts with" || kind == "begins with") {
        made.Kind = kind == "contains" ? TLookupPlan::Contains : TLookupPlan::StartsWith;
        condition = QStringLiteral("actfold(%1) LIKE actfold(?) ESCAPE '\\'").arg(col);
    } else if (kind == "=" && f.Column == "UNIQUEID") {
        made.Kind = TLookupPlan::Id;
        condition = QStringLiteral("UNIQUEID = ?");
    } else if (kind == "=" || kind == "<>" || kind == "<" || kind == ">" || kind == "<=" || kind == ">=") {
        made.Kind = TLookupPlan::Compare;
        const bool numeric = f.Type == FieldType::Number || f.Type == FieldType::Decimal;
        if (kind == "=")
            made.IndexName = QStringLiteral("IXF_%1_%2").arg(TableName(entity), f.Column);
        condition = numeric && kind != "=" && kind != "<>"
                        ? QStringLiteral("%1 <> '' AND CAST(%1 AS REAL) %2 CAST(? AS REAL)").arg(col, kind)
                        : QStringLiteral("actfold(%1) %2 actfold(?)").arg(col, kind);
    } else {
        throw EActError(QStringLiteral("'%1' is not a lookup operator").arg(op));
    }
    made.Owner = entity;
    made.Column = column;
    made.Op = op;
    made.Place = place;
    made.Sql = QStringLiteral("SELECT UNIQUEID, SEQ, %1 FROM %2 WHERE %3 LIMIT 2").arg(SqlName(f.Column), TableName(entity), condition);
    made.SortedSql =
        QStringLiteral("SELECT UNIQUEID FROM %1 WHERE %2 ORDER BY %3").arg(TableName(entity), condition, orderBy(entity));
    made.Valid = true;
    plan = std::move(made);
    return plan;
}

QStringList TActStore::Lookup(Entity entity, const QString& column, const QString& op, const QString& value) const {
    // A run looks up by the same field and operator row after row: the query is made once.
    const TLookupPlan& plan = lookupPlan(entity, column, op);
    const TFieldDef& f = FieldAt(entity, plan.Place);
    QString arg = value;
    switch (plan.Kind) {
        case TLookupPlan::Like:
            arg.replace('*', '%').replace('?', '_');
            break;
        case TLookupPlan::Contains:
        case TLookupPlan::StartsWith:
            arg.replace('\\', "\\\\").replace('%', "\\%").replace('_', "\\_");
            arg = (plan.Kind == TLookupPlan::Contains ? "%" : "") + arg + "%";
            break;
        case TLookupPlan::Id:
            arg = CanonicalId(value);
            break;
        case TLookupPlan::Compare:
            try {
                arg = f.Column == "UNIQUEID" ? value : StoredValue(f, value);
            } catch (const EActError&) {
                arg = value;  // compared as given: finds nothing of the field's type
            }
            if (arg.isNull())
                arg = QStringLiteral("");  // an empty value, not NULL
            if (!plan.IndexName.isEmpty())
                ensureLookupIndex(entity, f.Column, plan.IndexName);
            break;
    }
    // Most lookups (a link value) find one record or none, which need no sorting: the sorted
    // query runs only when the first finds more.
    // The rows come along, for a write into what was found (see knownRecord).
    QStringList found;
    QList<qint64> seqs;
    QStringList values;
    {
        TSql q(*statements_, plan.Sql);
        q.Bind(1, arg);
        while (q.Step()) {
            found.append(q.Text(0));
            seqs.append(q.Int(1));
            values.append(q.Text(2));
        }
    }
    found_ = TFoundCache{fileStamp(), sqlite3_total_changes64(db_), entity, found, seqs, plan.Place, values};
    if (found.size() > 1)
        found = SqlColumn(*statements_, plan.SortedSql, {arg});
    return found;
}

qsizetype TActStore::knownRecord(Entity entity, const QString& id) const {
    // Nothing was written since the lookup, here or by another connection.
    if (found_.Stamp < 0 || found_.Owner != entity || found_.Changes != sqlite3_total_changes64(db_) ||
        found_.Stamp != fileStamp())
        return -1;
    const qsizetype at = found_.Ids.indexOf(id);
    return at >= 0 && at < found_.Seqs.size() && at < found_.Values.size() ? at : -1;
}

void TActStore::ensureLookupIndex(Entity entity, const QString& column, const QString& name) const {
    if (lookupIndexes_.contains(name))
        return;
    // Made only while the file's write lock is free at once: a lookup never waits for another
    // program's writes (a host holding its grouped writes); it then reads without the index,
    // and a later lookup makes it.
    setBusyWait(db_, 0);
    try {
        TSql(*statements_, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(actfold(COALESCE(%3, '')))")
                               .arg(SqlName(name), TableName(entity), SqlName(column)))
            .Exec();
        lookupIndexes_.insert(name);
    } catch (const EActError&) {
        if (sqlite3_errcode(db_) != SQLITE_BUSY) {
            setBusyWait(db_, kBusyMs);
            throw;
        }
    }
    setBusyWait(db_, kBusyMs);
}

QStringList TActStore::GroupMembers(const QString& groupId) const {
    return SqlColumn(*statements_,
                     QStringLiteral("SELECT c.UNIQUEID FROM TBL_CONTACT c JOIN ACT_GROUPMEMBER m ON m.CONTACTID = "
                                    "c.UNIQUEID WHERE m.GROUPID = ? ORDER BY %1")
                         .arg(orderBy(Entity::Contact)),
                     {groupId});
}

void TActStore::AddGroupMember(const QString& groupId, const QString& contactId) {
    if (!Exists(Entity::Group, groupId) || !Exists(Entity::Contact, contactId))
        throw EActError(QStringLiteral("No group %1 or contact %2").arg(groupId, contactId));
    beginWrite();
    TSql(*statements_, "INSERT OR IGNORE INTO ACT_GROUPMEMBER VALUES(?, ?)").Bind({groupId, contactId}).Exec();
}

QStringList TActStore::GroupsOf(const QString& contactId) const {
    return SqlColumn(*statements_,
                     QStringLiteral("SELECT g.UNIQUEID FROM TBL_GROUP g JOIN ACT_GROUPMEMBER m ON m.GROUPID = "
                                    "g.UNIQUEID WHERE m.CONTACTID = ? ORDER BY %1")
                         .arg(orderBy(Entity::Group)),
                     {contactId});
}

QStringList TActStore::CompanyContacts(const QString& companyId) const {
    return SqlColumn(*statements_,
                     QStringLiteral("SELECT c.UNIQUEID FROM TBL_CONTACT c JOIN ACT_COMPANYCONTACT l ON l.CONTACTID "
                                    "= c.UNIQUEID WHERE l.COMPANYID = ? ORDER BY %1")
                         .arg(orderBy(Entity::Contact)),
                     {companyId});
}

void TActStore::LinkCompanyContact(const QString& companyId, const QString& contactId) {
    if (!Exists(Entity::Company, companyId) || !Exists(Entity::Contact, contactId))
        throw EActError(QStringLiteral("No company %1 or contact %2").arg(companyId, contactId));
    beginWrite();
    TSql(*statements_, "INSERT OR IGNORE INTO ACT_COMPANYCONTACT VALUES(?, ?)").Bind({companyId, contactId}).Exec();
}

QStringList TActStore::CompaniesOf(const QString& contactId) const {
    return SqlColumn(*statements_,
                     QStringLiteral("SELECT c.UNIQUEID FROM TBL_COMPANY c JOIN ACT_COMPANYCONTACT l ON "
                                    "l.COMPANYID = c.UNIQUEID WHERE l.CONTACTID = ? ORDER BY %1")
                         .arg(orderBy(Entity::Company)),
                     {contactId});
}

QStringList TActStore::SubRecords(Entity sub, Entity owner, const QString& ownerId) const {
    const QString column = OwnerColumn(sub, owner);
    if (column.isEmpty())
        return {};
    return SqlColumn(*statements_,
                     QStringLiteral("SELECT UNIQUEID FROM %1 WHERE %2 = ? ORDER BY SEQ").arg(TableName(sub), column),
                     {ownerId});
}

QStringList TActStore::Notes(Entity owner, const QString& ownerId, bool notes) const {
    const QString column = OwnerColumn(Entity::NoteHistory, owner);
    if (column.isEmpty())
        return {};
    TSql q(*statements_, QStringLiteral("SELECT UNIQUEID FROM TBL_NOTE WHERE %1 = ? AND (CAST(NOTETYPE AS INTEGER) = %2) = ? "
                               "ORDER BY SEQ")
                    .arg(column)
                    .arg(kNoteType));
    q.Bind(1, ownerId).Bind(2, static_cast<qint64>(notes));
    QStringList ids;
    while (q.Step())
        ids.append(q.Text(0));
    return ids;
}

QList<TUser> TActStore::Users() const {
    // Asked for at every record made (its record manager): read again only after a write of
    // the users, here or by another connection to the file.
    const qint64 stamp = fileStamp();
    if (stamp >= 0 && users_.Stamp == stamp && users_.Written == usersWritten_)
        return users_.Users;
    QList<TUser> users;
    TSql q(*statements_, "SELECT NAME, ROLE, MYRECORD FROM ACT_USER ORDER BY SEQ");
    while (q.Step())
        users.append({q.Text(0), q.Text(1), q.Text(2)});
    users_ = TUsersCache{stamp, usersWritten_, users};
    return users;
}

std::optional<TUser> TActStore::User(const QString& name) const {
    for (const TUser& u : Users())
        if (u.Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return u;
    return std::nullopt;
}

void TActStore::AddUser(const TUser& user) {
    static const QStringList roles{"Administrator", "Manager", "Standard", "Restricted"};
    if (user.Name.trimmed().isEmpty() || !roles.contains(user.Role) || User(user.Name))
        throw EActError(QStringLiteral("Cannot add the user '%1' with the role '%2'").arg(user.Name, user.Role));
    beginWrite();
    ++usersWritten_;
    TSql(*statements_, "INSERT INTO ACT_USER(NAME, ROLE, MYRECORD) VALUES(?, ?, ?)")
        .Bind({user.Name.trimmed(), user.Role, user.MyRecordId})
        .Exec();
}

QList<TActStore::TListEntry> TActStore::ListEntries(int kind) const {
    QList<TListEntry> entries;
    TSql q(*statements_, "SELECT UNIQUEID, KIND, NAME FROM ACT_LIST WHERE ? = 0 OR KIND = ? ORDER BY actfold(NAME)");
    q.Bind(1, static_cast<qint64>(kind)).Bind(2, static_cast<qint64>(kind));
    while (q.Step())
        entries.append({q.Text(0), static_cast<int>(q.Int(1)), q.Text(2)});
    return entries;
}

QString TActStore::AddListEntry(int kind, const QString& name) {
    if (kind < 1 || kind > 3 || name.trimmed().isEmpty())
        throw EActError(QStringLiteral("Cannot add '%1' to the list %2").arg(name).arg(kind));
    const QString id = NewId();
    beginWrite();
    TSql(*statements_, "INSERT INTO ACT_LIST VALUES(?, ?, ?)")
        .Bind(1, id)
        .Bind(2, static_cast<qint64>(kind))
        .Bind(3, name.trimmed())
        .Exec();
    return id;
}

// The outermost batch is a transaction, inner ones are save points, so that a failing inner
// batch undoes only its own work.
void TActStore::Begin() {
    Flush();
    TSql(*statements_, batchDepth_ == 0 ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT s%1").arg(batchDepth_))
        .Exec();
    ++batchDepth_;
}

void TActStore::Commit() {
    RefuseWhileServing();
    storePending();
    if (batchDepth_ == 0)
        return;
    --batchDepth_;
    if (batchDepth_ > 0) {
        TSql(*statements_, QStringLiteral("RELEASE s%1").arg(batchDepth_)).Exec();
        return;
    }
    const qint64 before = fileStamp();
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Nothing of a batch whose commit failed is kept, and the connection is free for the
        // next write: a transaction left open would refuse every later one.
        const QString why = QString::fromUtf8(sqlite3_errmsg(db_));
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        forgetRolledBack();
        throw EActError(QStringLiteral("ACT! database error: %1").arg(why));
    }
    keepCachesAcrossCommit(before);
}

void TActStore::keepCachesAcrossCommit(qint64 before) const {
    // The transaction held the write lock from its BEGIN IMMEDIATE, so no other connection
    // committed since the stamp `before` was read: what was cached as of that stamp, with
    // this connection's changes, is what the file now holds under the stamp the commit made.
    // Without this, every grouped commit of a long run would make the next count scan the
    // whole table again.
    const qint64 after = fileStamp();
    if (before < 0 || after < 0 || after == before)
        return;
    for (TCountCache& cache : counts_)
        if (cache.Stamp == before)
            cache.Stamp = after;
    for (TIdsCache& cache : idsCache_)
        if (cache.Stamp == before)
            cache.Stamp = after;
    if (row_.Stamp == before)
        row_.Stamp = after;
    if (found_.Stamp == before)
        found_.Stamp = after;
    if (users_.Stamp == before)
        users_.Stamp = after;
}

void TActStore::Rollback() {
    pending_.reset();
    if (batchDepth_ == 0)
        return;
    --batchDepth_;
    const QByteArray sql = batchDepth_ == 0 ? QByteArray("ROLLBACK")
                                            : QStringLiteral("ROLLBACK TO s%1; RELEASE s%1").arg(batchDepth_).toUtf8();
    sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr);
    forgetRolledBack();
}

void TActStore::forgetRolledBack() {
    // What was read inside the transaction may be gone again.
    row_ = TRowCache();
    found_ = TFoundCache();
    users_ = TUsersCache();
    ahead_.Rows.clear();
    ahead_.Stamp = -1;
    for (TIdsCache& cache : idsCache_)
        cache = TIdsCache();
    for (TCountCache& cache : counts_)
        cache = TCountCache();
    lookupIndexes_.clear();
    try {
        load();  // fields added inside the batch are gone again
    } catch (const plat::Exception&) {
        catalogue_.clear();
    }
}

void TActStore::SetGroupedWrites(bool on) {
    groupWrites_ = on;
    if (!on)
        Flush();
}

void TActStore::beginWrite() {
    raiseLost();
    if (!groupWrites_ || batchDepth_ > 0 || !QCoreApplication::instance())
        return;
    if (groupOpen_ && (sqlite3_get_autocommit(db_) || groupedCount_ >= kGroupedWrites || groupClock_.hasExpired(kGroupedMs)))
        Flush();
    if (!groupOpen_) {
        // Right after a group committed, the lock stays free for a moment, so that another
        // program waiting for it takes it before this one holds it again.
        if (yieldClock_.isValid() && !yieldClock_.hasExpired(kYieldMs))
            QThread::msleep(static_cast<unsigned long>(std::max<qint64>(1, kYieldMs - yieldClock_.elapsed())));
        yieldClock_.invalidate();
        TSql(*statements_, QStringLiteral("BEGIN IMMEDIATE")).Exec();
        ++writeGroup_;
        groupOpen_ = true;
        groupedCount_ = 0;
        groupClock_.start();
        openGroups().append(this);
        commitWhenDue(writeGroup_, kGroupedMs);
    }
    ++groupedCount_;
}

void TActStore::commitWhenDue(quint64 serial, qint64 waitMs) {
    // The group commits at the first turn of the event loop once it is kGroupedMs old: its
    // writes are then visible to every other program, and its lock free for their writes. A
    // long run that turns the loop every few rows so commits a group every kGroupedMs (or
    // kGroupedWrites), not at every turn.
    const auto due = [self = std::weak_ptr<TActStore*>(self_), serial] {
        const std::shared_ptr<TActStore*> store = self.lock();
        if (!store || !*store || !(*store)->groupOpen_ || (*store)->writeGroup_ != serial)
            return;
        TActStore& s = **store;
        const qint64 left = kGroupedMs - s.groupClock_.elapsed();
        if (left > 0)
            s.commitWhenDue(serial, left);
        else
            s.commitGroup();  // a failure waits for the next write
    };
    QTimer::singleShot(std::chrono::milliseconds(waitMs), Qt::PreciseTimer, QCoreApplication::instance(), due);
}

void TActStore::Flush() {
    RefuseWhileServing();
    storePending();
    commitGroup();
    raiseLost();
}

void TActStore::raiseLost() {
    if (lost_.isEmpty())
        return;
    heardLostWhy_ = std::exchange(lost_, QString());
    heardLostGroup_ = std::exchange(lostGroup_, 0);
    throw EActWritesLost(heardLostWhy_, heardLostGroup_);
}

void TActStore::keepLost(const QString& why) {
    plat::Trace(why);
    if (lost_.isEmpty())
        lostGroup_ = writeGroup_;
    lost_ = lost_.isEmpty() ? why : lost_ + QStringLiteral("; ") + why;
}

void TActStore::commitGroup() {
    if (!groupOpen_)
        return;
    // The record whose writes wait goes into the group before it is committed; a failure
    // of its statement is kept as a failed commit is.
    try {
        storePending();
    } catch (const plat::Exception& e) {
        keepLost(e.Message());
    }
    groupOpen_ = false;
    openGroups().removeAll(this);
    // A failed statement of the kind that ends the transaction (a full disk, an I/O error)
    // has already rolled it back.
    const bool lost = sqlite3_get_autocommit(db_) != 0;
    const qint64 before = lost ? -1 : fileStamp();
    if (!lost && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
        keepCachesAcrossCommit(before);
        yieldClock_.start();
        return;
    }
    const QString why = lost ? QStringLiteral("the transaction was rolled back") : QString::fromUtf8(sqlite3_errmsg(db_));
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    forgetRolledBack();
    keepLost(QStringLiteral("ACT! database error: the last %1 write(s) were not saved: %2").arg(groupedCount_).arg(why));
}

void TActStore::WriteTableDataIni(const QString& folder) const {
    plat::TStringList lines;
    for (Entity e : {Entity::Contact, Entity::Activity, Entity::Opportunity, Entity::Group, Entity::NoteHistory,
                     Entity::Company}) {
        if (lines.Count() > 0)
            lines.Add({});
        lines.Add('[' + TableName(e) + ']');
        for (const TFieldDef& f : catalogue_.value(e)) {
            if (f.Column == "UNIQUEID")
                continue;
            lines.Add(QStringLiteral("%1=%2, %3, %4%5")
                          .arg(f.Column, f.Label, f.TypeWord, f.Table,
                               f.ReadOnly ? QStringLiteral(", READONLY") : QString()));
        }
    }
    QDir().mkpath(folder);
    lines.SaveToFile(QDir(folder).filePath(QStringLiteral("ACT2005TableData.ini")));
}

QString DefaultDemoPath(Generation generation) {
    return plat::BrindleHome() + QStringLiteral("/act/Demo.") + (generation == Generation::Act6 ? "DBF" : "ADF");
}

}  // namespace act
