#pragma once
// Workspace transactions over the files of a table (a text file; a .dbf with its .dbt): before
// the first change at each transaction level, each file is copied beside itself under a hidden
// name that no folder lists as a table (".orders.csv.a1B2c3.undo"). Rolling a level back renames
// its copies over the files, the table's main file first: each file goes back at once, and a
// stop between two of them leaves a .dbf with a larger .dbt, whose extra blocks nothing names.
// Committing level 1 deletes the copies; a copy left by a crash holds the data as it was.
//
// Every writer of one file (two links to it, the folder opened as a database and a link) shares
// its copies: the first change at a level takes the copy, later writers at that level use it, and
// the first of them to end the level puts the file back or lets the copy go; the others find
// nothing left to do. When the last writer of a file is dropped with levels still open, the file
// goes back as it was before them.
#include "platform/jet/engine/Backends.h"

#include <utility>

namespace plat::jet {

class TFileUndo {
public:
    explicit TFileUndo(TEngineContext& context) : context_(context) {}
    TFileUndo(TFileUndo&& other) noexcept
        : context_(other.context_), level_(other.level_), files_(std::exchange(other.files_, {})) {}
    // Levels still open are rolled back (see above).
    ~TFileUndo();

    void BeginTrans(int level) { level_ = level; }
    // Before a change of the files; raises 3051 when they cannot be copied.
    void BeforeChange(const QStringList& files);
    // Raises 3051 when a file cannot be put back; its copy is then kept, and the text names it.
    void EndTrans(int level, bool commit);

private:
    TEngineContext& context_;
    int level_ = 0;
    QStringList files_;  // the files changed since level 1 began, by their absolute paths
};

}  // namespace plat::jet
