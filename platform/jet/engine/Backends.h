#pragma once
// Outside data sources: ODBC data sources and the ISAM formats (Excel, dBase, text files, ...).
// A backend serves the connect texts of one type word ("ODBC", "Excel 8.0", "Text", ...). The
// engine reads a source's tables into SQLite tables (of a scratch database for OpenDatabase,
// temporary ones for a linked table), where filters, sorting and SQL work as on local tables.
#include "platform/jet/engine/Catalogue.h"
#include "platform/jet/engine/Connect.h"

#include <functional>
#include <memory>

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

// Writes the changes of one table back to its source. Rows are named by their keys; each call
// changes the source completely or not at all.
class TExternalWriter {
public:
    virtual ~TExternalWriter() = default;
    // Adds a row (one stored value per column) at the end; returns its key.
    virtual int64_t Append(const TRow& row) = 0;
    virtual void Update(int64_t key, const TRow& row) = 0;
    virtual void Delete(int64_t key) = 0;
};

class TExternalSource {
public:
    virtual ~TExternalSource() = default;
    virtual QStringList TableNames() = 0;
    // Raises the engine's error (3011) for a table the source does not have.
    virtual std::unique_ptr<TExternalTable> OpenTable(const QString& name) = 0;
    // The writer of a table; null for a source that is read only.
    virtual std::shared_ptr<TExternalWriter> OpenWriter(const QString&) { return nullptr; }
    // The connect text of the open source as the source completed it ("ODBC;..." with every
    // key the driver filled in); empty when it is the text the source was opened with.
    virtual QString ConnectText() const { return {}; }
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

// Reads a table of the source into a new SQLite table schema.name, each row under its key as
// rowid; returns the table's writer (null when the source is read only).
std::shared_ptr<TExternalWriter> LoadExternalTable(TSqlite& db, TExternalSource& source, const QString& table,
                                                   const QString& schema, const QString& name);

}  // namespace plat::jet
