#pragma once
// Changes to a table of a text database. Each call reads the file as it is at that moment and
// replaces it atomically (a new file renamed over the old one), keeping its header line,
// delimiter, code page and line breaks; rows it does not change keep their text as it was.
// Values are given as the reader gives them (one stored value per column, see TextFile.h):
// text columns are written in quotes, dates in the system's date format, Null as an empty field.
// Inside workspace transactions the file's changes stay undoable (see FileUndo.h).
#include "platform/jet/engine/Connect.h"
#include "platform/jet/engine/Sqlite.h"
#include "platform/jet/engine/isam/FileUndo.h"

namespace plat::jet {

class TTextWriter {
public:
    // The table as OpenTextSource's tables name it ("orders#csv" or "orders.csv"); connect holds
    // the HDR, FMT and CharacterSet the database was opened with.
    TTextWriter(TEngineContext& context, QString folder, QString table, TConnect connect);

    // Adds the rows at the end of the file. Raises 3001 for a row with more values than the
    // table has columns, 3421 for a value a text file cannot hold; the file is then unchanged.
    // Returns the index of the first row added.
    qsizetype Append(const QList<TRow>& rows);
    // Replaces the data row at index (from 0, in the order the reader gives the rows); raises
    // 3021 when there is no such row.
    void Update(qsizetype index, const TRow& row);

    // Workspace transaction levels (see TExternalWriter).
    void BeginTrans(int level) { undo_.BeginTrans(level); }
    void EndTrans(int level, bool commit) { undo_.EndTrans(level, commit); }

private:
    TEngineContext& context_;
    QString folder_, table_;
    TConnect connect_;
    TFileUndo undo_;
};

}  // namespace plat::jet
