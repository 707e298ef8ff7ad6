#pragma once
// Outside data sources: ODBC data sources and the ISAM formats (Excel, dBase, text files, ...).
// A backend serves the connect texts of one type word ("ODBC", "Excel 8.0", "Text", ...). A
// source's table becomes a SQLite table (of a scratch database for OpenDatabase, a temporary one
// for a linked table), where filters, sorting and SQL work as on local tables: a server's table
// as a virtual table that asks the server for the rows each statement needs, a file's as a copy
// of its rows.
#include "platform/jet/engine/Catalogue.h"
#include "platform/jet/engine/Connect.h"
#include "platform/jet/engine/FileStamp.h"

#include <QHash>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plat::jet {

// One table of a source, read row by row.
class TExternalTable {
public:
    virtual ~TExternalTable() = default;
    // The columns with their DAO types and sizes.
    virtual QList<TFieldDesc> Columns() const = 0;
    // The next row, one stored value per column; false at the end.
    virtual bool Next(TRow& row) = 0;
    // The key of the row Next gave last, by which a TExternalWriter names it (the rowid of the
    // engine's copy); by default its place in reading order (from 1).
    virtual int64_t Key(int64_t place) const { return place; }
};

// A column of a row being written: its name in the source's table, the value it had when the
// engine read the row (Null for a new row) and the value it is given.
struct TCellChange {
    QString Column;
    TStored Read;
    TStored Value;
};

// Writes the changes of one table back to its source. Rows are named by their keys; each call
// changes the source completely or not at all.
//
// A writer implements one of two kinds of calls. Append, Update and Delete tell a source the
// whole row after the engine changed its copy. A source whose rows are read where they live
// (ReadsAtSource) has no copy in the engine: Insert, Change and Remove name the columns they set
// and the values these had when read, so that a row another user changed meanwhile is never
// overwritten. The calls of the other kind raise 3251.
//
// Workspace transactions nest: level 1 is the outermost. The engine tells each writer when a
// level begins and when it ends, committed or rolled back. A change made while a level is open
// stays undoable until level 1 commits; rolling a level back puts the source back as it was when
// the level began, and a committed inner level's changes become the enclosing level's. A writer
// that could not undo a change raises before making it, and one dropped while a level is open
// undoes what is pending.
class TExternalWriter {
public:
    virtual ~TExternalWriter() = default;
    // Adds a row (one stored value per column) at the end; returns its key.
    virtual int64_t Append(const TRow& row);
    virtual void Update(int64_t key, const TRow& row);
    virtual void Delete(int64_t key);

    virtual bool ReadsAtSource() const { return false; }
    // Adds a row of the columns given (the others take the source's defaults); returns the key
    // under which the source's table gives it.
    virtual int64_t Insert(const QList<TCellChange>& cells);
    // Sets the columns of the row of key that still hold the values read; returns the key the
    // row has now (a changed key column names it anew). Raises 3197 when the source has no such
    // row (another user changed one of the columns or deleted the row), writing nothing.
    virtual int64_t Change(int64_t key, const QList<TCellChange>& cells);
    // Deletes the row of key when its columns still hold the values read (Value unused); 3197
    // otherwise.
    virtual void Remove(int64_t key, const QList<TCellChange>& read);

    // Level is now open (the writer may first hear of a transaction at a nested level).
    virtual void BeginTrans(int level) = 0;
    // Level ends. A source that refuses to commit raises, having undone the level's changes
    // itself; ending a level that has already ended changes nothing.
    virtual void EndTrans(int level, bool commit) = 0;
    // Whether the source may refuse a commit (a server may; a file's copies only go away). Those
    // that may commit first, so that one refusing still finds the others able to roll back.
    virtual bool MayRefuseCommit() const { return false; }
};

// What a writer keeps to undo the changes of transaction levels: one mark for each level at
// which its source changed, taken before the first change there (a copy of a file, a savepoint
// of a server, what the writer knew of the rows).
template <typename Mark>
class TUndoMarks {
public:
    void Begin(int level) { level_ = level; }
    // Whether the next change must first take a mark for the open level.
    bool NeedsMark() const { return level_ > 0 && (marks_.empty() || marks_.back().first < level_); }
    // Whether any mark is held (the first one begins the source's own transaction).
    bool Empty() const { return marks_.empty(); }
    void Add(Mark mark) { marks_.emplace_back(level_, std::move(mark)); }
    // Ends level and returns its mark: to undo with when rolled back, to drop when committed at
    // level 1 or into a level that has a mark of its own. A committed level's mark otherwise
    // serves the enclosing level (nullopt then, and when the level has no mark).
    std::optional<Mark> End(int level, bool commit) {
        level_ = level - 1;
        if (marks_.empty() || marks_.back().first != level)
            return std::nullopt;
        if (commit && level_ > 0 && (marks_.size() < 2 || marks_[marks_.size() - 2].first < level_)) {
            marks_.back().first = level_;
            return std::nullopt;
        }
        Mark mark = std::move(marks_.back().second);
        marks_.pop_back();
        return mark;
    }
    // Takes every mark, the innermost first: the writer is dropped with levels open.
    std::vector<Mark> Abandon() {
        std::vector<Mark> marks;
        for (auto it = marks_.rbegin(); it != marks_.rend(); ++it)
            marks.push_back(std::move(it->second));
        marks_.clear();
        level_ = 0;
        return marks;
    }

private:
    int level_ = 0;
    std::vector<std::pair<int, Mark>> marks_;
};

class TExternalSource {
public:
    virtual ~TExternalSource() = default;
    virtual QStringList TableNames() = 0;
    // The tables as a linker lists them, read from the source now: each with its schema
    // ("dbo.Orders") where the source keeps schemas. OpenTable and CheckTables take these names.
    virtual QStringList QualifiedTableNames() { return TableNames(); }
    // Raises the engine's error (3011) for a table the source does not have.
    virtual std::unique_ptr<TExternalTable> OpenTable(const QString& name) = 0;
    // Whether OpenTable opens tables by names TableNames does not list (ranges of worksheets,
    // "Sheet1$A1:C10"); the engine keeps such a source open for as long as the database is.
    virtual bool HasUnlistedTables() const { return false; }
    // The name of the table OpenTable gives for a name TableNames does not list; nullopt when
    // the source has no table of that name.
    virtual std::optional<QString> UnlistedTable(const QString&) const { return std::nullopt; }
    // The writer of a table; null for a source that is read only.
    virtual std::shared_ptr<TExternalWriter> OpenWriter(const QString&) { return nullptr; }
    // Makes the table schema.name of db read the source's table where it lives, when the source
    // can (a server); returns whether it did, and its writer (null for a read-only table). The
    // engine copies the rows of the others.
    virtual bool ServeTable(TSqlite&, const QString&, const QString&, const QString&,
                            std::shared_ptr<TExternalWriter>&) {
        return false;
    }
    // The connect text of the open source as the source completed it ("ODBC;..." with every
    // key the driver filled in); empty when it is the text the source was opened with.
    virtual QString ConnectText() const { return {}; }
    // The files a table is read from. Once one of them changed on disk, the engine reads the
    // table again and refuses to write it through what it read before. None for a source that
    // is no file (a server).
    virtual QStringList Files(const QString&) { return {}; }
    // For linking many tables at once: asks the source about all of them together and gives
    // back those it refuses with the engine's error, without reading their rows; a link to the
    // others is loaded when first used. nullopt: the source cannot tell without loading each
    // table, so the engine links them one by one. The source may go by the tables it listed
    // last, as long as a table gone since is refused all the same.
    struct TRefusal {
        int32_t Number;
        QString Text;
    };
    virtual std::optional<QHash<QString, TRefusal>> CheckTables(const QStringList&) { return std::nullopt; }
};

// Opens a source; database is the database name (a file, a folder, a data source name).
using TExternalOpener = std::function<std::unique_ptr<TExternalSource>(TEngineContext& context, const TConnect& connect,
                                                                       const QString& database)>;

// Serves the type word (any case) with opener; a null opener removes the backend.
void RegisterExternalBackend(const QString& type, TExternalOpener opener);

// Opens the source of a connect text; raises 3170 "Could not find installable ISAM." for an ISAM
// format and 3151 for an ODBC data source when no backend serves it.
std::unique_ptr<TExternalSource> OpenExternalSource(TEngineContext& context, const TConnect& connect,
                                                    const QString& database);

// A table of a source as the engine read it.
struct TLoadedTable {
    // Writes its rows (null when the source is read only). For a table read from files it
    // refuses (3197, naming the file) to write once another program changed them.
    std::shared_ptr<TExternalWriter> Writer;
    // What its files were when read (null for a source that is no file); the engine's own
    // changes and rollbacks of its files keep it up to date.
    std::shared_ptr<TFileStamp> Stamp;
};

// Makes a table of the source the SQLite table schema.name: served in place where the source can
// (a server's table), else read into a new table, each row under its key as rowid.
TLoadedTable LoadExternalTable(TSqlite& db, TExternalSource& source, const QString& table, const QString& schema,
                               const QString& name);

}  // namespace plat::jet
