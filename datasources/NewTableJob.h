#pragma once
// One table of the new-table job: the columns that the chosen ACT! fields become, and the copy
// of the ACT! records into the table.
//
// Columns. Every ACT! field type gets a column of its kind, wide enough for what it receives:
// the text kinds (phone, e-mail, URL, pick lists) text of the ACT! length (255 where none is
// known, memo beyond 255), numbers, decimals (Double), currency, yes/no, dates, date-times,
// memos and pictures as such. Names are cleaned by the engine's rules and kept unique; each
// column remembers the ACT! field it came from and is filled from that field alone.
//
// The copy is one unit per table: it runs in a transaction of the target database, and a
// failure, an Abort or a tear-down rolls it back whole (a new table disappears, an existing one
// keeps its rows, also after Replace). Values that a column cannot take are left empty and
// reported with their record and reason; the row is still stored.
#include "platform/classes/Classes.h"
#include "platform/com/Variant.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class TBrindle;
class TKADaoDatabase;
class TProgressDlg;

namespace dao {
class Recordset;
}

struct TNewColumn {
    QString Name;      // the column's name in the table
    QString Field;     // the ACT! field it is filled from: display name (ACT! 2005+) or label (ACT! 6)
    int FieldId = 0;   // ACT! 6 field id
    int Type = 0;      // field type code of the data-access layer (db::TFieldType)
    int Size = 0;
};

// The column of an ACT! 2005+ catalogue field (its TActField type code) in a table of the
// entity; nothing for a field that gives no column. Translated ids need no other column: id
// fields are text of 255 characters already, and the UniqueID column keeps the id.
std::optional<TNewColumn> Act2005Column(const QString& displayName, int actType, int entity, bool translateIds);
// The column of an ACT! 6 field (id, label, ACT! 6 type code and length) in a table of the entity.
std::optional<TNewColumn> Act6Column(int fieldId, const QString& label, int act6Type, int length, int entity,
                                     bool translateIds);

// The name as the engine takes a column name: without ".", "!", "`", "[", "]" and control
// characters, no leading blanks, at most 64 characters; empty when nothing is left.
QString CleanColumnName(const QString& name);
// Cleans every column's name and makes the names unique (letter case ignored) by a "_2",
// "_3", ... suffix; columns left without a name are dropped.
void SettleColumnNames(QList<TNewColumn>& columns);

// A value one column could not take.
struct TValueProblem {
    QString Record;  // the ACT! record (or sub-record) id
    QString Column;
    QString Reason;
};

// What became of one table.
struct TTableOutcome {
    QString Table;
    int Entity = 0;
    bool Existed = false;   // the table was there before (Append or Replace)
    bool Kept = false;      // the unit was committed
    bool Aborted = false;   // the user aborted (or the control was torn down)
    int Rows = 0;           // rows written (added or updated)
    QString Failure;        // why the unit was rolled back
    int ProblemCount = 0;
    QList<TValueProblem> Problems;  // the first few
};

// The message that tells per table what was kept.
QString NewTablesReport(const QList<TTableOutcome>& outcomes);

class TNewTableJob {
public:
    // The control's ACT! connection and settings (scope, translation, phone format, the view)
    // are read from `control`; the table is made in `target`, which is connected.
    TNewTableJob(TBrindle& control, TKADaoDatabase& target, TProgressDlg* progress);

    // The columns of a new table of the entity from the fields of its selection file.
    QList<TNewColumn> Columns(int entity);
    // Creates (or, existing, empties with `replace` or appends to) the table and copies the
    // ACT! records of the scope (0 all, 1 current lookup, 2 current record) into it.
    TTableOutcome Run(int entity, const QString& tableName, int scope, bool replace);

    static constexpr int kShownProblems = 5;

private:
    struct TTarget;
    bool stepRecord(int position);
    void copy2005(TTarget& t, int entity, int scope);
    void copy6(TTarget& t, int entity, int scope);
    // valueOf gives each column's value as ACT! gave it (text, or a date).
    void storeRow(TTarget& t, const QString& recordId, const QString& key,
                  const std::function<plat::Variant(const TNewColumn&)>& valueOf);
    bool stopped() const;

    TBrindle& f_;
    TKADaoDatabase& db_;
    TProgressDlg* progress_;
    TTableOutcome* out_ = nullptr;
};

// The field selection file of an entity for the ACT! database in use.
QString FieldSelectionFile(const TBrindle& control, int entity);
