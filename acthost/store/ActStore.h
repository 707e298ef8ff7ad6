#pragma once
// The ACT! contact database: one SQLite file holding contacts, groups with their members,
// companies with their linked contacts, activities, opportunities, notes and history,
// users, the e-mail and list tables of ACT! 6, and the field catalogue of every entity.
//
// Generations. A database is created for one generation and keeps it:
//   - ACT! 6: file name "<name>.DBF"; record ids are 12 characters (upper-case letters and
//     digits).
//   - ACT! 2005+: file name "<name>.ADF"; record ids are 36-character GUID text in lower
//     case ("6f9619ff-8b86-d011-b42d-00c04fc964ff").
// The extension is a convention only: the generation is stored in the file.
//
// Tables. Every entity has one table named as ACT! 2005+ names it ("TBL_CONTACT",
// "TBL_GROUP", ...). Its columns are the catalogue's columns; the record id is the column
// "UNIQUEID" (field id 1). Values are text. Dates are kept as ISO text ("2024-03-15",
// "2024-03-15T14:30:00") and given out in the user's date format by the automation objects.
// Every record has "CREATEDATE" and "EDITDATE" (field ids 2 and 3), set by Insert and Update.
//
// Catalogue. A field has an ACT! 6 field id, a column, a label (the ACT! 6 label, which is
// also the ACT! 2005+ display name), an ACT! 6 type code, a length, an ACT! 2005+ type word,
// the ACT! 2005+ table it belongs to, a read-only flag and a pick list. Field ids with a
// fixed meaning per entity (the ones the control relies on):
//   contact:     1 unique id, 6 record manager (id of the user's own contact record),
//                25 company, 26 contact (full name), 78 first name, 79 last name,
//                200 e-mail address
//   group:       1 unique id, 6 record manager, 25 group name, 26 description
//   activity:    25 type, 26 regarding, 27 priority, 28 start, 29 end, 30 duration in
//                minutes, 33 recurrence type, 34 recurrence frequency, 35 recurs until,
//                37 contact id, 38 group id, 39 scheduled by, 40 scheduled for
//   opportunity: 6 record manager, 25 contact id, 26 group id, 27 type ("Sales Opportunity"
//                or "Forecast"), 28 product (ACT! 6 list kind 1), 29 competitor (list kind
//                2), 31 close date, 35 status (0 open, 1 won, 2 lost), 36 completed on,
//                37 reason (list kind 3), 38 opportunity name
//   notes/history: 6 record manager, 25 type (100 note; 101 call, 102 meeting, 103 to-do,
//                104 e-mail, 105 other are history), 26 regarding (the text), 27 date,
//                28 attachment, 29 contact id, 30 group id, 31 company id, 32 result
//   company:     25 company name, 26 parent company id (divisions)
// ACT! 6 type codes: 1 character, 2 upper case, 3 initial caps, 4 lower case, 5 number,
// 6 decimal, 7 date and time, 8 date, 9 time, 10 time stamp, 11 memo, 13 URL, 14 phone,
// 15 e-mail, 16 yes/no. ACT! 2005+ type words: character, uppercase, initialcaps, lowercase,
// number, decimal, currency, datetime, date, memo, url, phone, email, yesno, picture.
//
// Errors: bad input (an unknown column or field, a malformed id, a record that does not
// exist, a damaged or foreign file) raises EActError with a clear text; nothing is written
// then. Values are always bound, never pasted into SQL.
#include "platform/core/Exceptions.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace act {

class TStatements;

class EActError : public plat::Exception {
public:
    using Exception::Exception;
};

// Writes that were grouped and then not kept (see TActStore::Flush): raised once, by the
// call that hears of it. Group is the WriteGroup of the writes lost.
class EActWritesLost : public EActError {
public:
    EActWritesLost(QString message, quint64 group) : EActError(std::move(message)), group_(group) {}
    quint64 Group() const { return group_; }

private:
    quint64 group_;
};

enum class Generation { Act6, Act2005 };

// The entities, numbered as the control numbers them.
enum class Entity { Contact = 0, Activity = 1, Opportunity = 2, Group = 3, NoteHistory = 4, Company = 5 };
constexpr Entity kAllEntities[] = {Entity::Contact, Entity::Activity,    Entity::Opportunity,
                                   Entity::Group,   Entity::NoteHistory, Entity::Company};

// ACT! 6 field type codes.
namespace FieldType {
constexpr int Character = 1, Uppercase = 2, InitialCaps = 3, Lowercase = 4, Number = 5, Decimal = 6, DateTime = 7,
              Date = 8, Time = 9, TimeStamp = 10, Memo = 11, Url = 13, Phone = 14, Email = 15, YesNo = 16;
}

// Fixed field ids (see above).
namespace FieldId {
constexpr int UniqueId = 1, CreateDate = 2, EditDate = 3, RecordManager = 6;
constexpr int ContactCompany = 25, ContactName = 26, FirstName = 78, LastName = 79, Email = 200;
constexpr int GroupName = 25;
constexpr int CompanyName = 25;
}  // namespace FieldId

// The note type of a notes entry; any other type is a history entry.
constexpr int kNoteType = 100;

struct TFieldDef {
    Entity Owner = Entity::Contact;
    int Id = 0;      // ACT! 6 field id
    QString Column;  // column name, upper case
    QString Label;   // ACT! 6 label and ACT! 2005+ display name
    int Type = FieldType::Character;
    int Length = 0;
    QString TypeWord;  // ACT! 2005+ type word
    QString Table;     // ACT! 2005+ table the field belongs to
    bool ReadOnly = false;
    QStringList PickList;
};

struct TUser {
    QString Name;
    QString Role;        // "Administrator", "Manager", "Standard" or "Restricted"
    QString MyRecordId;  // the user's own contact record
};

// Values of one record by column name (upper case).
using TRecord = QMap<QString, QString>;

// How Lookup compares: "=", "<>", "<", ">", "<=", ">=" compare the whole value ignoring
// case (a record id also in its braced form, found through the id's index); "like" takes "*" and "?" (or "%" and "_") wild cards; "contains" and "starts with"
// (also "begins with") look for the value inside the field. Any other operator raises.
class TActStore {
public:
    // A new database file for the generation; an existing file raises EActError.
    static std::unique_ptr<TActStore> Create(const QString& fileName, Generation generation);
    // An existing database; a missing file, a file of another kind or a damaged one raises.
    static std::unique_ptr<TActStore> Open(const QString& fileName);
    ~TActStore();
    TActStore(const TActStore&) = delete;
    TActStore& operator=(const TActStore&) = delete;

    QString FileName() const { return fileName_; }
    Generation Gen() const { return generation_; }

    // "TBL_CONTACT", "TBL_ACTIVITY", "TBL_OPPORTUNITY", "TBL_GROUP", "TBL_NOTE", "TBL_COMPANY".
    static QString TableName(Entity entity);
    // The entity of a table name (any case; "dbo." and "TBL_ACCESSOR_" prefixes allowed,
    // "TBL_HISTORY" is the notes table); nullopt for an unknown table.
    static std::optional<Entity> EntityOfTable(const QString& table);

    // The catalogue, in field order.
    QList<TFieldDef> Fields(Entity entity) const;
    std::optional<TFieldDef> FieldById(Entity entity, int id) const;
    // Column and label are matched ignoring case; the label also ignoring blanks, "-", "/",
    // "\" and "_" ("E-mail" finds "Email").
    std::optional<TFieldDef> FieldByColumn(Entity entity, const QString& column) const;
    std::optional<TFieldDef> FieldByLabel(Entity entity, const QString& label) const;
    // A new character field: column from the label (letters and digits, upper case,
    // "CUST_" in front, made unique), the next free field id above 100, persisted.
    // An empty label or one the entity already has raises.
    TFieldDef AddField(Entity entity, const QString& label, int type, int length);

    // A new record id of the database's generation.
    QString NewId() const;
    // Whether the text has the form of a record id of this generation.
    bool IsRecordId(const QString& text) const;
    // A record id as the database keeps it, from text that may differ in case or (ACT! 2005+)
    // stand in braces: "{6F9619FF-8B86-D011-B42D-00C04FC964FF}" is "6f9619ff-...".
    QString CanonicalId(const QString& text) const;

    // All records of the entity, ordered by name (contacts by last and first name, others by
    // their name column), then by creation.
    QStringList Ids(Entity entity) const;
    int Count(Entity entity) const;
    bool Exists(Entity entity, const QString& id) const;
    // The ids of the list that name records of the entity, in the list's order (as Exists for
    // each, read a few hundred at a time).
    QStringList Existing(Entity entity, const QStringList& ids) const;
    // The stored value; a missing record or unknown column raises.
    QString Value(Entity entity, const QString& id, const QString& column) const;
    // The same, with no value for a missing record.
    std::optional<QString> FindValue(Entity entity, const QString& id, const QString& column) const;
    // Readers asking for many values find the field once: its place in the catalogue, by
    // column or else by label as FieldByColumn and FieldByLabel match them (-1 for none),
    // the field at a place, and the value of the field at a place (as FindValue). A place
    // holds until a field is added.
    int FieldPlace(Entity entity, const QString& columnOrLabel) const;
    const TFieldDef& FieldAt(Entity entity, int place) const;
    std::optional<QString> FindValueAt(Entity entity, const QString& id, int place) const;
    // A reader walking a list of records (a lookup) says which one it is at: reading that
    // record reads the next few of the list with it.
    void Walking(Entity entity, const QStringList& ids, int at) const;
    TRecord Record(Entity entity, const QString& id) const;
    // The record's name: contact full name, or the name column of the other entities
    // (regarding for activities and notes).
    QString RecordName(Entity entity, const QString& id) const;
    // Inserts a record; values by column (unknown columns raise). Returns the new id.
    QString Insert(Entity entity, const TRecord& values);
    // Writes the given columns of an existing record.
    void Update(Entity entity, const QString& id, const TRecord& values);
    // Writes the field at that catalogue place (as Update does).
    void UpdateAt(Entity entity, const QString& id, int place, const QString& value);
    // A write that is not committed when the call returns (inside a batch or grouped writes)
    // waits while the following writes go to the same record, and its record's writes are
    // then stored as one statement: before any other statement or read of this connection
    // that could see the record, before a batch begins, commits or rolls back, and before
    // grouped writes commit. A caller sees no difference: a missing record or a value the
    // field refuses raises on the call that gave it, and reads of the record answer its
    // written values.
    // Deletes a record with its relations (memberships, links; sub-records of a deleted
    // contact or group stay, with the link cleared).
    void Delete(Entity entity, const QString& id);
    // Deletes every record of the entity; contacts keep the users' own records. Returns the
    // number deleted.
    int DeleteAll(Entity entity);

    // Records whose column compares with the value by the operator (see above), in Ids order.
    QStringList Lookup(Entity entity, const QString& column, const QString& op, const QString& value) const;

    // Group members and the contacts linked to a company.
    QStringList GroupMembers(const QString& groupId) const;
    void AddGroupMember(const QString& groupId, const QString& contactId);
    QStringList GroupsOf(const QString& contactId) const;
    QStringList CompanyContacts(const QString& companyId) const;
    void LinkCompanyContact(const QString& companyId, const QString& contactId);
    QStringList CompaniesOf(const QString& contactId) const;

    // Activities, opportunities or notes/history entries of a contact, group or company, in
    // creation order. For NoteHistory, notes selects notes (type 100) or history (others).
    QStringList SubRecords(Entity sub, Entity owner, const QString& ownerId) const;
    QStringList Notes(Entity owner, const QString& ownerId, bool notes) const;

    // Users.
    QList<TUser> Users() const;
    std::optional<TUser> User(const QString& name) const;  // name ignoring case
    void AddUser(const TUser& user);

    // ACT! 6 list table (list kinds 1 product, 2 competitor, 3 reason). Entries ordered by name.
    struct TListEntry {
        QString Id;
        int Kind = 0;
        QString Name;
    };
    QList<TListEntry> ListEntries(int kind) const;  // kind 0: all
    QString AddListEntry(int kind, const QString& name);

    // Batches: the outermost is a transaction, an inner one a save point, so that rolling
    // back an inner batch undoes only its own work. A batch begun while grouped writes are
    // open commits them first, so that its rollback never takes them along.
    void Begin();
    void Commit();
    void Rollback();

    // Grouped writes, off unless set: the host's live session sets them, as its process runs
    // the event loop (a second program, which may not, writes each call alone). A write made
    // outside a batch is complete when the call returns, as always; the first one opens a
    // transaction that the following writes join, and that commits at the first turn of the
    // event loop once it is kGroupedMs milliseconds old, at a write after kGroupedWrites writes
    // or kGroupedMs milliseconds, before another connection of this process to the file runs
    // a statement, at Flush and when the store closes. Other programs see each write once it
    // is committed, never a record in part.
    void SetGroupedWrites(bool on);
    // Commits the grouped writes now; a failed commit rolls them back and raises. A grouped
    // commit that failed where nothing could hear of it (when the event loop turned, or
    // before another connection's statement) is raised once: here, at this store's next
    // write (which is then not made) or at its next Begin. The failure is EActWritesLost.
    void Flush();
    // The grouped writes in which a write made now goes: a number that grows by one whenever
    // grouped writes begin anew (0 before the first). A caller that notes it after its
    // writes knows, when EActWritesLost names a group, which of its writes were lost.
    quint64 WriteGroup() const { return writeGroup_; }
    // The latest lost grouped writes that were raised (0: none yet) and why: a caller that
    // wrote into them learns of it also when another caller heard of it first.
    quint64 HeardLostGroup() const { return heardLostGroup_; }
    QString HeardLostWhy() const { return heardLostWhy_; }
    static constexpr int kGroupedWrites = 10000;
    static constexpr int kGroupedMs = 200;
    // The longest a read transaction of a run reading record after record is held (see
    // holdRead).
    static constexpr int kReadMs = 50;

    // Writes ACT2005TableData.ini into the folder (created when missing): one section per
    // entity table with a line per field, "COLUMN=Display Name, typeword, TABLE[, READONLY]";
    // the unique id is left out (the reader adds it). Windows-1252, CRLF.
    void WriteTableDataIni(const QString& folder) const;

private:
    TActStore(QString fileName, sqlite3* db);
    void load();
    // Brings the notes of a file made before they could belong to an opportunity up to date.
    void upgrade();

    // The record whose writes wait (see Update), and the values written, by catalogue place;
    // a record inserted by the writes has no row in the file yet.
    struct TPendingWrite {
        Entity Owner = Entity::Contact;
        QString Id;
        bool Insert = false;
        QList<int> Places;
        QStringList Values;  // as read back from the file
        qint64 Seq = -1;     // the record's row, when a lookup just found it
        int KnownPlace = -1;  // then the field it was found by, and the value it held
        QString KnownValue;
    };
    mutable std::optional<TPendingWrite> pending_;
    // The statements of the last waiting writes stored, by kind of write, entity and places;
    // made again when the catalogue is read again (dropReaders finalizes them).
    struct TPendingSql {
        bool Insert = false;
        bool BySeq = false;
        Entity Owner = Entity::Contact;
        QList<int> Places;
        QString Sql;
        sqlite3_stmt* Stmt = nullptr;  // prepared at its first use
    };
    static constexpr qsizetype kPendingStatements = 4;
    mutable QList<TPendingSql> pendingSql_;
    // Whether a write made now waits (it is not committed when the call returns).
    bool writesWait() const;
    // Update's write of the values given for the fields at those places.
    void updatePlaces(Entity entity, const QString& id, const int* places, const QString* given, qsizetype count);
    // The place of the edit date in the entity's catalogue (-1 for none), kept as the places are.
    int editDatePlace(Entity entity) const;
    // Drops what was worked out from the entity's catalogue (its record query, the places of
    // its names, the lookup plan): the catalogue was read again or gained a field.
    void forgetPlaces(Entity entity) const;
    static constexpr int kUnknownPlace = -2;
    mutable int editDatePlaces_[6] = {kUnknownPlace, kUnknownPlace, kUnknownPlace,
                                      kUnknownPlace, kUnknownPlace, kUnknownPlace};
    // The waiting write of the record, made when there is none; the record's earlier waiting
    // writes are kept, those of another record stored first.
    TPendingWrite& pendingFor(Entity entity, const QString& id, bool insert);
    void setPending(TPendingWrite& pending, int place, const QString& value);
    // Stores the waiting write; nothing when none waits. A failed statement raises, and the
    // write is gone with it.
    void storePending() const;
    // The value of a field of the record whose writes wait, when a written value (or the
    // record's not being in the file yet) decides it.
    bool pendingValue(Entity entity, const QString& id, int place, QString& value) const;

    // Grouped writes (see SetGroupedWrites).
    void beginWrite();
    // Commits the grouped writes; a failed commit rolls them back and keeps why for raiseLost.
    void commitGroup();
    // Raises, once, the failure of a grouped commit no caller has heard of yet.
    void raiseLost();
    // Keeps why the open grouped writes were lost, for raiseLost.
    void keepLost(const QString& why);
    QString lost_;
    quint64 lostGroup_ = 0;   // the group lost_ speaks of
    quint64 heardLostGroup_ = 0;
    QString heardLostWhy_;
    quint64 writeGroup_ = 0;  // see WriteGroup
    // Forgets what was read and cached once a transaction is rolled back.
    void forgetRolledBack();
    // After this connection committed a transaction begun with the write lock.
    void keepCachesAcrossCommit(qint64 before) const;
    bool groupWrites_ = false;
    bool groupOpen_ = false;
    int groupedCount_ = 0;
    QElapsedTimer groupClock_;
    QElapsedTimer yieldClock_;  // since the last group committed
    static constexpr int kYieldMs = 2;
    // Commits the group of that WriteGroup number, when it is still open, at the first turn of
    // the event loop after waitMs once it is then kGroupedMs old (else it looks again when it
    // will be).
    void commitWhenDue(quint64 serial, qint64 waitMs);
    QString canonicalFile_;  // the file as this process's other connections name it
    // Set to null when the store goes, so that a commit queued for later finds it gone.
    std::shared_ptr<TActStore*> self_;

    QString fileName_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<TStatements> statements_;
    Generation generation_ = Generation::Act2005;
    QMap<Entity, QList<TFieldDef>> catalogue_;
    int batchDepth_ = 0;
    struct TIdsCache {
        qint64 Stamp = -1;
        qint64 Changes = -1;
        QStringList Ids;
        QSet<QString> Set;  // the same ids, made when Existing first asks
    };
    mutable TIdsCache idsCache_[6];
    // The records the last lookup found, as of the file's stamp and this connection's
    // changes: a write into one of them next (a run writes into what it found) need not ask
    // the file whether it is there.
    struct TFoundCache {
        qint64 Stamp = -1;
        qint64 Changes = -1;
        Entity Owner = Entity::Contact;
        QStringList Ids;
        QList<qint64> Seqs;  // their rows
        int Place = -1;      // the field looked up by, and their values of it
        QStringList Values;
    };
    mutable TFoundCache found_;
    // The users as of the file's stamp and this connection's writes of them (usersWritten_).
    struct TUsersCache {
        qint64 Stamp = -1;
        quint64 Written = 0;
        QList<TUser> Users;
    };
    mutable TUsersCache users_;
    quint64 usersWritten_ = 0;
    // The record's index among those the last lookup found, when nothing was written since; -1
    // otherwise.
    qsizetype knownRecord(Entity entity, const QString& id) const;
    // The number of records of each entity, as of the file's stamp and this
    // connection's changes; this connection's own inserts keep it up to date, so that
    // counting between writes costs nothing however large the table is.
    struct TCountCache {
        qint64 Stamp = -1;
        qint64 Changes = -1;
        int Count = 0;
    };
    mutable TCountCache counts_[6];
    // After a write of this connection that changed the entity's records by `added`.
    void keepCounts(Entity entity, int added, qint64 changesBefore) const;
    // Columns that equality lookups have met: each gets an index over its folded value on
    // first use (named as the lookup's plan names it), so a lookup costs the same however
    // many records the table holds.
    void ensureLookupIndex(Entity entity, const QString& column, const QString& name) const;
    mutable QSet<QString> lookupIndexes_;
    // How Lookup compares by a field and operator: worked out for the last ones asked (a run
    // looks up by the same ones row after row), again when the catalogue is read again.
    struct TLookupPlan {
        enum Kinds { Like, Contains, StartsWith, Id, Compare };
        bool Valid = false;
        Entity Owner = Entity::Contact;
        QString Column;  // as asked
        QString Op;      // as asked
        int Place = -1;
        Kinds Kind = Compare;
        QString IndexName;  // of an equality lookup's index
        QString Sql;        // the first two records found, with their rows and values of the field
        QString SortedSql;  // every record found, in Ids order
    };
    mutable TLookupPlan lookupPlan_;
    // The plan for the field (by column or label) and operator; an unknown one raises.
    const TLookupPlan& lookupPlan(Entity entity, const QString& column, const QString& op) const;

    // The query of all catalogue columns of one record, kept until the catalogue changes.
    const QString& recordSql(Entity entity) const;
    mutable QString recordSql_[6];
    // The place of a column (any letter case) in its entity's catalogue, -1 for none; the
    // places are kept until the catalogue changes, as the query above is.
    int columnPlace(Entity entity, const QString& column) const;
    mutable QHash<QString, int> columnPlaces_[6];
    // The places FieldPlace found last, by the name object asked with: a reader asking for
    // value after value names its fields with the same few strings, found by identity
    // before any hashing. Kept as the places are.
    struct TRecentPlace {
        QString Name;
        int Place = -1;
    };
    static constexpr qsizetype kRecentPlaces = 32;
    mutable QList<TRecentPlace> recentPlaces_[6];
    // A stamp of the file's commits: it changes whenever a connection (of any process) commits
    // to the file; this connection's writes not yet committed show in sqlite3_total_changes64.
    // -1 when it cannot be read. While a read is held (holdRead) it is the stamp of what that
    // read sees, whatever was committed since.
    qint64 fileStamp() const;
    qint64 liveStamp() const;
    // Reads between two writes share one read transaction: a run reading record after record
    // takes the file's locks, and learns whether the file changed, once per stretch of
    // reading rather than at every statement. The read ends when the event loop is about to
    // wait, at the first turn of the loop or the first read once it is kReadMs old, before any
    // write of this connection, and before a write or batch of another connection of this
    // process to the file: it never holds a writer back for longer than that, and what others
    // committed meanwhile is seen by the next read. Not inside a batch or grouped writes,
    // whose own transaction reads.
    void holdRead() const;
    void endRead() const;
    // Ends the reads other connections of this process hold on the file.
    void endOtherReads() const;
    mutable bool readOpen_ = false;
    mutable quint64 readSerial_ = 0;  // counts the reads held, so a queued end finds its own
    mutable qint64 readStamp_ = -1;
    mutable bool readBefore_ = false;  // the connection has read
    mutable QElapsedTimer readClock_;
    mutable QMetaObject::Connection readWatch_;  // the wait of the event loop ends the read
    // The header of the write-ahead log's shared index as this connection maps it; null for a
    // file without the log, or before its first read.
    const volatile quint32* walIndexHeader() const;
    bool wal_ = false;
    mutable const volatile quint32* walIndex_ = nullptr;
    // The file's header as mapped by fileStamp, once the file has one (rollback-journal mode).
    static constexpr int kHeaderBytes = 100;
    mutable const unsigned char* header_ = nullptr;
    // The record last asked for, and its values once asked for again: a caller reading a
    // record field by field (as the automation objects do) reads it once while neither the
    // file nor this connection wrote anything.
    struct TRowCache {
        qint64 Stamp = -1;
        qint64 Changes = -1;
        Entity Owner = Entity::Contact;
        QString Id;
        std::optional<QStringList> Values;  // the reader's fields, once read
        int Asked = 0;                      // fields asked for
    };
    mutable bool wholeRows_ = false;  // the last record read whole was asked for more than one field
    mutable TRowCache row_;
    // What a record is read with: the fields callers of the entity asked for so far (a copy
    // asks for the same few fields of every record), grown by each field asked for anew.
    // Its statement is reset after every read, so that no read stays open beside writers.
    struct TRowReader {
        QList<int> Places;  // catalogue places, in the order read
        QList<int> Slots;   // by catalogue place: the place's index in Places, or -1
        sqlite3_stmt* Stmt = nullptr;
    };
    mutable TRowReader readers_[6];
    // Records read ahead: a walk (see Walking) gets the next few records read together, in
    // one read of the file, and each of them comes from here while neither the file nor
    // this connection wrote anything. Nothing is read ahead inside a batch, which may be
    // rolled back.
    static constexpr int kReadAhead = 64;
    struct TReadAhead {
        qint64 Stamp = -1;
        qint64 Changes = -1;
        Entity Owner = Entity::Contact;
        qsizetype Width = 0;                           // the reader's fields when read
        QHash<QString, QStringList> Rows;              // by id
        sqlite3_stmt* Stmt = nullptr;                  // for Width fields and kReadAhead ids
        // The walk.
        Entity Walked = Entity::Contact;
        QStringList Ids;
        int At = -1;
    };
    mutable TReadAhead ahead_;
    // The record's values from the records read ahead, reading the next ones when the record
    // is where the walk stands; false when the record is not part of a walk.
    bool readAhead(Entity entity, const QString& id, qint64 stamp, qint64 changes, QStringList& values) const;
    // A walk of every record of an entity (the list Ids gives, in its order) is read by one
    // open statement of a second, read-only connection once it is past its first records: the
    // file is read once, in order, rather than record by record through the id's index. Its
    // rows are taken only while this connection holds nothing uncommitted (no batch, grouped
    // writes or waiting write) and the file's stamp and this connection's changes are still
    // those the statement began with; otherwise the walk reads by ids, and a statement begun
    // anew (not before kStreamGap records later, as it reads the whole list again) sees what
    // was committed since. Under the write-ahead log only, where an open read holds back no
    // writer; the statement is reset when the walk ends or turns back, and when it has not
    // moved for kStreamIdleMs, so that no old snapshot of the file is kept.
    struct TWalkStream {
        sqlite3* Db = nullptr;  // opened on first use
        bool Failed = false;    // the connection could not be opened: walks read by ids
        sqlite3_stmt* Stmt = nullptr;
        Entity Owner = Entity::Contact;
        qsizetype Width = 0;
        qint64 Stamp = -1;
        qint64 Changes = -1;
        int Next = -1;      // the walk's position of the statement's next row; -1 while reset
        int OpenFrom = 0;   // the first position a statement may begin at
        int LastAt = -1;    // the walk's last position asked for
        QElapsedTimer Used;    // since the last rows were read, as the idle check last saw
        int Reads = 0;         // rows read, counted
        int ReadsSeen = 0;     // the count the idle check last saw
        bool Watched = false;  // an idle check is queued
    };
    mutable TWalkStream stream_;
    static constexpr int kStreamIdleMs = 1000;
    static constexpr int kStreamGap = 4 * kReadAhead;
    // The record's values from the walk's statement; false when the walk reads by ids.
    bool streamRow(Entity entity, const QString& id, int at, qint64 stamp, qint64 changes, QStringList& values) const;
    // Ends the statement's read (it stays prepared); `later` keeps it from beginning again
    // before kStreamGap records (or a quarter of the walk) have passed.
    void resetStream(bool later) const;
    void watchStream() const;
    void closeStream() const;
    // The reader's index of the place, the place added when it is not read yet.
    int readerSlot(Entity entity, int place) const;
    // Reads the record with the entity's reader; false when there is none.
    bool readRow(Entity entity, const QString& id, QStringList& values) const;
    void dropReaders() const;
};

// ACT! 6 phone formatting of a stored phone number ("+1 617 555 0100 x12", or any text):
// 0 as stored, 1 TAPI canonical "+1 (617) 555-0100", 2 "(617) 555-0100", 3 "617-555-0100";
// an extension is kept (" x12"). Text that is not a phone number is given as stored.
QString FormatPhone(const QString& stored, int format);

// The demo database: a few hundred contacts with companies, groups, activities (some
// recurring), opportunities and notes/history, users of every role; the same content for the
// same seed. An existing file raises.
void CreateDemoDatabase(const QString& fileName, Generation generation, quint32 seed = 2005);
// BRINDLE_HOME/act/Demo.DBF or Demo.ADF.
QString DefaultDemoPath(Generation generation);

}  // namespace act
