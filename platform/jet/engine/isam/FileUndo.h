#pragma once
// Workspace transactions over the files of a table (a text file; a .dbf with its .dbt): before
// the first change at each transaction level, each file is copied beside itself under a hidden
// name that no folder lists as a table (".orders.csv.a1B2c3.undo"). Rolling a level back renames
// its copies over the files, the table's main file first: each file goes back at once, and a
// stop between two of them leaves a .dbf with a larger .dbt, whose extra blocks nothing names.
// Committing level 1 deletes the copies; a copy left by a crash holds the data as it was.
#include "platform/jet/engine/Backends.h"

namespace plat::jet {

class TFileUndo {
public:
    explicit TFileUndo(TEngineContext& context) : context_(context) {}
    TFileUndo(TFileUndo&&) noexcept = default;
    // Levels still open are rolled back.
    ~TFileUndo();

    void BeginTrans(int level) { marks_.Begin(level); }
    // Before a change of the files; raises 3051 when they cannot be copied.
    void BeforeChange(const QStringList& files);
    // Raises 3051 when a file cannot be put back; its copy is then kept, and the text names it.
    void EndTrans(int level, bool commit);

private:
    using TCopies = QList<std::pair<QString, QString>>;  // file, copy
    QString copyOf(const QString& file) const;
    // Puts the files back from their copies; returns those that would not go back.
    static TCopies restore(const TCopies& copies);

    TEngineContext& context_;
    TUndoMarks<TCopies> marks_;
};

}  // namespace plat::jet
