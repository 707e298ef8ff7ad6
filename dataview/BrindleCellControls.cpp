// The cell controls of the master grid: memo fields edit through DBMemo1, a field with a lookup
// setting through DBLookupComboBox1 over KADLookupTable, a field with an ACT! 6 drop-down
// through the column's pick list. The settings live in the ColumnControlFile (the layout file
// with the extension ".aac"), written by Field Properties.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"
#include "platform/db/KADaoTable.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/messages/Messages.h"
#include "platform/widgets/Panel.h"
#include "platform/widgets/DBGrid.h"

using namespace plat;

namespace {

const QString kMemoControl = QStringLiteral("DBMemo1");
const QString kLookupControl = QStringLiteral("DBLookupComboBox1");

// The first shown column of the field, by its exact name; -1 when none is shown.
int shownColumnOf(const TDBGrid& grid, const QString& field) {
    for (int c = 0; c < grid.ColumnCount(); ++c)
        if (grid.ColumnVisible(c) && grid.ColumnFieldName(c) == field)
            return c;
    return -1;
}

}  // namespace

bool TBrindle::SplitLookupSource(const QString& setting, QString& source, QString& keyField) const {
    qsizetype first = setting.indexOf(TBrindle::LookupSourceSplit);
    if (first < 0)
        return false;
    QStringList names;
    if (KADDatabase && KADDatabase->Connected())
        names = KADDatabase->TableNames() + KADDatabase->QueryDefNames();
    qsizetype split = first;
    for (qsizetype at = first; at >= 0; at = setting.indexOf(TBrindle::LookupSourceSplit, at + 1))
        if (names.contains(setting.left(at), Qt::CaseInsensitive)) {
            split = at;
            break;
        }
    source = setting.left(split);
    keyField = setting.mid(split + TBrindle::LookupSourceSplit.size());
    return true;
}

QStringList TBrindle::ACTDropDownValues(const OleVariant& database, const QString& actField) {
    const OleVariant fields = database.Get(QStringLiteral("Contact")).Get(QStringLiteral("Fields"));
    const int id = fields.Call(QStringLiteral("FieldID"), actField).ToInt();
    if (id < 0)
        throw std::runtime_error(QStringLiteral("no ACT! field \"%1\"").arg(actField).toStdString());
    const OleVariant popup = fields.Call(QStringLiteral("PopupInfo"), id, 0);
    const int count = popup.Get(QStringLiteral("PopupCount")).ToInt();
    QStringList values;
    for (int i = 1; i <= count; ++i)
        values << VarToStr(popup.Call(QStringLiteral("Value"), i));
    return values;
}

void TBrindle::JoinPickList(int column, const QStringList& values) {
    QStringList list = Grid1->ColumnPickList(column);
    const qsizetype before = list.size();
    for (const QString& value : values)
        if (!value.isEmpty() && !list.contains(value))
            list << value;
    if (list.size() != before)
        Grid1->SetColumnPickList(column, list);
}

void TBrindle::SetupGridControls() {
    if (LayoutINIFN.isEmpty())
        return;
    ColumnControls.Clear();
    for (const QString& line : TIniFile(ChangeFileExt(LayoutINIFN, QStringLiteral(".aac"))).ReadSectionValues(TBrindle::ColumnControlSection))
        ColumnControls.Add(line);
    for (int c = 0; c < Grid1->ColumnCount(); ++c) {
        const db::TField* field = Grid1->ColumnField(c);
        // No control of the name DBRichEdit1 exists: formatted memos edit as text.
        const bool memo = field && field->DataType() == db::ftMemo;
        const bool richMemo = field && field->DataType() == db::ftFmtMemo;
        Grid1->SetColumnCellControl(c, memo ? kMemoControl : richMemo ? QStringLiteral("DBRichEdit1") : QString());
        // Each load fills the lists afresh, so a reload repeats no value.
        Grid1->SetColumnPickList(c, {});
        Grid1->SetColumnLookup(c, nullptr, {});
    }
    for (int i = 0; i < ColumnControls.Count(); ++i) {
        const QString name = ColumnControls.Names(i);
        const int column = shownColumnOf(*Grid1, name);
        if (column < 0) {
            DebugTrace(QStringLiteral("SetupGridControls: no shown field \"%1\"; line skipped").arg(name));
            continue;
        }
        const QString value = ColumnControls.ValueFromIndex(i);
        if (value.isEmpty())
            break;
        if (value.startsWith('0')) {
            QString source, keyField;
            const bool split = SplitLookupSource(value.mid(2), source, keyField);
            const bool known = split && (KADDatabase->TableNames().contains(source, Qt::CaseInsensitive) ||
                                         KADDatabase->QueryDefNames().contains(source, Qt::CaseInsensitive));
            if (!known) {
                DebugTrace(QStringLiteral("SetupGridControls: no table or query in \"%1=%2\"; line skipped").arg(name, value));
                continue;
            }
            if (Grid1->ColumnCellControl(column).isEmpty())
                Grid1->SetColumnCellControl(column, kLookupControl);
            continue;
        }
        // ACT! failures end the rebuild; the layout load goes on.
        if (!OpenACTDatabase(true))
            return;
        JoinPickList(column, ACTDropDownValues(ACTDatabase, value.mid(2)));
    }
}

void TBrindle::Grid1ShowEditor(bool& allow) {
    const int column = Grid1->SelectedIndex();
    db::TField* field = Grid1->SelectedField();
    if (!field)
        return;
    // A protected column or read-only field opens no editor of any kind. Byte and blob cells
    // open nothing either: their content is never run.
    if (Grid1->ColumnReadOnly(column) || field->ReadOnly() ||
        (field->IsBlob() && field->DataType() != db::ftMemo && field->DataType() != db::ftFmtMemo)) {
        allow = false;
        return;
    }
    if (field->IsBlob())
        return;
    PickListReady = false;
    const int line = ColumnControls.IndexOfName(field->FieldName());
    if (line < 0)
        return;
    const QString value = ColumnControls.ValueFromIndex(line);
    if (value.isEmpty())
        return;
    if (value.startsWith('0')) {
        QString source, keyField;
        if (Grid1->ColumnCellControl(column).isEmpty() || !SplitLookupSource(value.mid(2), source, keyField))
            return;
        KADLookupTable->Close();
        const bool table = KADDatabase->TableNames().contains(source, Qt::CaseInsensitive);
        KADLookupTable->SetTableName(table ? source : QString());
        KADLookupTable->SetQueryDefName(table ? QString() : source);
        PickListReady = true;
        KADLookupTable->Open();
        Grid1->SetColumnLookup(column, KADLookupTable.get(), keyField,
                               QStringLiteral("\"%1\" field from \"%2\" table").arg(keyField, source));
        return;
    }
    if (!OpenACTDatabase(true) || Grid1->ColumnFieldName(column).compare(field->FieldName(), Qt::CaseInsensitive) != 0)
        return;
    try {
        JoinPickList(column, ACTDropDownValues(ACTDatabase, value.mid(2)));
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT Grid1ShowEditor: ") + ExceptionMessage());
    }
    PickListReady = true;
}

void TBrindle::DataSourceDataChange(db::TDataSource&, db::TField* field) {
    // Typed values become choices of the column's pick list.
    const int column = Grid1->SelectedIndex();
    if (field && field == Grid1->SelectedField() && !Grid1->ColumnPickList(column).isEmpty())
        JoinPickList(column, {field->AsString()});
    // The counter follows every change of the master's rows (a post, an append, a delete, a
    // reopen after its fields changed), not only the moves that scroll it. A long run shows
    // its own progress and sets the counter when it ends.
    if (!field && StatusToolbar->isHidden() && KADTable->Active())
        panCounter->SetCaption(KADTable->IsEmpty() && KADTable->State() != db::dsInsert ? QStringLiteral("0/0")
                                                                                        : RecordPositionText(*KADTable));
    if (ModeChangePending) {
        PostMessage(Handle(), UM_TOGGLEMODE, 0, 0);
        ModeChangePending = false;
    }
}
