// Adding ACT! fields (or one field defined freely) to the linked table, and deleting fields:
// the fields checked change together or not at all.
#include "control/BrindleImpl1.h"

#include "control/ActFieldsU.h"
#include "control/BrindleLinks.h"
#include "control/HelperU.h"
#include "datasources/NewTableJob.h"
#include "datasources/TableFieldsDlg.h"
#include "datasources/TKADaoField.h"
#include "platform/jet/Dao.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QSpinBox>

using namespace plat;

namespace {

// The field type and size of a column for an ACT! field's type code and size.
std::pair<TKADaoField::TDaoFieldType, int> ColumnOf(int actType, int size, const QString& name) {
    switch (actType) {
    case 1: return {TKADaoField::dbText, name.compare(QLatin1String("unique id"), Qt::CaseInsensitive) == 0
                                             ? 36
                                             : (size >= 1 && size <= 255 ? size : 255)};
    case 3: return {TKADaoField::dbLong, 0};
    case 5: return {TKADaoField::dbBoolean, 0};
    case 6: return {TKADaoField::dbDouble, 0};
    case 7: return {TKADaoField::dbCurrency, 0};
    case 9: case 11: return {TKADaoField::dbDate, 0};
    case 12: case 16: return {TKADaoField::dbMemo, 0};
    case 15: return {TKADaoField::dbLongBinary, 0};
    default: return {TKADaoField::dbUnspecifyed, 0};
    }
}

// A saved query has no fields of its own to change.
bool RefuseQuery(TBrindle& f, const QString& table) {
    if (!table.isEmpty() && !f.KADDatabase->QueryDefNames().contains(table, Qt::CaseInsensitive))
        return false;
    TBrindle::WarnBox(QStringLiteral("\"") + table + QStringLiteral("\" is a saved query: its fields cannot be changed."));
    return true;
}

// The master table is open again whatever the change did, chosen anew as the table list
// chooses it: its links, its row filter, its layout and its detail table with their rows.
auto ReopenAfterwards(TBrindle& f) {
    return qScopeGuard([&f] {
        try {
            if (!f.KADTable->Active() && !f.KADTable->TableOrQueryName().isEmpty())
                f.TableListChange();
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT reopening the table ") + TBrindle::ExceptionMessage());
        }
        try {
            if (!f.KADTable->Active() && !f.KADTable->TableOrQueryName().isEmpty())
                f.KADTable->Open();
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT reopening the table ") + TBrindle::ExceptionMessage());
        }
    });
}

// The table's field of that name (letter case ignored); empty when it has none.
QString TakenName(const db::TFieldDefs& defs, const QString& name) {
    for (int i = 0; i < defs.Count(); ++i)
        if (defs.Items(i).Name.compare(name, Qt::CaseInsensitive) == 0)
            return defs.Items(i).Name;
    return {};
}

// Changes the fields one by one inside one transaction: the first that fails undoes those
// before it, and the message names it with the engine's reason.
bool ChangeTogether(TBrindle& f, const QStringList& fields, const std::function<void(int)>& change, const QString& failure) {
    f.KADTable->Close();
    dao::Workspace& ws = *f.KADDatabase->CoreWorkspace();
    ws.BeginTrans();
    for (int i = 0; i < fields.size(); ++i) {
        try {
            change(i);
        } catch (...) {
            const QString reason = TBrindle::ExceptionMessage();
            try {
                ws.Rollback();
            } catch (...) {
            }
            f.KADDatabase->RefreshDefinitions();
            TBrindle::WarnBox(failure.arg(fields[i]) + QStringLiteral("\r\n") + reason);
            return false;
        }
    }
    ws.CommitTrans();
    f.KADDatabase->RefreshDefinitions();
    return true;
}

}  // namespace

void TBrindle::UMAddACTFields() {
    DebugTrace(QStringLiteral("UMAddACTFields"));
    const auto reopen = ReopenAfterwards(*this);
    TAccessDefineFieldDlg dialog(this);
    TStringList columns;
    GridColumnNames(Grid1, columns);
    QHash<QString, const TActField*> offered;
    for (int i = 0; i < ContactFields.Count(); ++i) {
        const QString name = ContactFields[i];
        if (columns.IndexOf(name) >= 0 || offered.contains(name))
            continue;
        offered.insert(name, dynamic_cast<const TActField*>(ContactFields.Objects(i)));
        AddCheckItem(dialog.CheckListBox1, name);
    }
    if (offered.isEmpty())
        return;
    dialog.Label1->setText(QStringLiteral("Select the ACT Fields to add"));
    if (Ui().ShowModal(dialog) != mrOk)
        return;
    const QString table = KADTable->TableName();
    if (RefuseQuery(*this, table.isEmpty() ? KADTable->TableOrQueryName() : table))
        return;

    // The new columns, named as the engine takes them and unique beside the table's own.
    QList<TNewColumn> defs;
    const int existing = columns.Count();
    for (int i = 0; i < existing; ++i)
        defs.append(TNewColumn{columns[i], QString(), 0, 0, 0});
    for (const QString& name : CheckedItems(dialog.CheckListBox1)) {
        const TActField* field = offered.value(name);
        int type = 0, size = -1;
        GetACTFieldInfo(name, field ? field->FieldIndex : 0, size, type, field ? field->Entity : 0);
        const auto [fieldType, fieldSize] = ColumnOf(type, size, name);
        if (fieldType == TKADaoField::dbUnspecifyed) {
            WarnBox(QStringLiteral("The ACT! field \"") + name + QStringLiteral("\" has no type a column can take."));
            return;
        }
        defs.append(TNewColumn{name, name, 0, fieldType, fieldSize});
    }
    const QString freeName = dialog.FieldName->text().trimmed();
    if (!freeName.isEmpty()) {
        // A name the table has already is the user's mistake, never a field renamed unseen.
        QString taken = TakenName(KADTable->FieldDefs(), freeName);
        for (int i = existing; i < defs.size() && taken.isEmpty(); ++i)
            if (defs[i].Name.compare(freeName, Qt::CaseInsensitive) == 0)
                taken = defs[i].Name;
        if (!taken.isEmpty()) {
            WarnBox(QStringLiteral("No field was added: \"") + table + QStringLiteral("\" already has a field \"") + taken +
                    QStringLiteral("\". Choose another name for the new field."));
            return;
        }
        const int fieldType = dialog.FieldTypes->currentIndex();
        if (TKADaoField::DaoTypeOf(fieldType) == 0) {
            WarnBox(QStringLiteral("Choose a type for the new field \"") + freeName + QStringLiteral("\"."));
            return;
        }
        defs.append(TNewColumn{freeName, freeName, 0, fieldType, dialog.FieldSize->value()});
    }
    if (defs.size() == existing)
        return;
    SettleColumnNames(defs);
    QStringList added;
    for (int i = existing; i < defs.size(); ++i)
        added << defs[i].Name;
    KAField->ActionType = TKADaoField::CreateField;
    KAField->TableName = table;
    ChangeTogether(*this, added, [&](int i) {
        const TNewColumn& c = defs[existing + i];
        KAField->FieldName = c.Name;
        KAField->FieldType = static_cast<TKADaoField::TDaoFieldType>(c.Type);
        KAField->Size = c.Size;
        KAField->Activate();
    }, QStringLiteral("No field was added: the field \"%1\" could not be added to \"") + table + QStringLiteral("\"."));
}

void TBrindle::UMDeleteFields() {
    DebugTrace(QStringLiteral("UMDeleteFields"));
    const auto reopen = ReopenAfterwards(*this);
    TAccessFieldSelDlg dialog(this);
    dialog.Label1->setText(QStringLiteral("Select the ACT Field(s) to Delete"));
    dialog.ListBox1->hide();
    dialog.CheckListBox1->show();
    for (int i = 0; i < KADTable->FieldDefs().Count(); ++i)
        AddCheckItem(dialog.CheckListBox1, KADTable->FieldDefs().Items(i).Name);
    if (Ui().ShowModal(dialog) != mrOk)
        return;
    const QStringList names = CheckedItems(dialog.CheckListBox1);
    const QString table = TableList->currentText();
    if (names.isEmpty() || RefuseQuery(*this, table))
        return;
    // A field that links the table to the ACT! record: its pair goes with it.
    QStringList linking;
    for (const QString& name : names)
        if (LinkTableFields.IndexOf(name) >= 0)
            linking << QStringLiteral("\"") + name + QStringLiteral("\"");
    if (!linking.isEmpty()) {
        const QString question = QStringLiteral("The field(s) ") + linking.join(QStringLiteral(", ")) +
                                 QStringLiteral(" link \"") + table +
                                 QStringLiteral("\" to the ACT! record. Deleting them removes that link, and the "
                                                "table then shows its rows by the links that remain.\r\n"
                                                "Delete them all the same?");
        if (Ui().MessageBox(question, gProductTitle, MB_YESNO | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND) != IDYES)
            return;
    }
    KAField->ActionType = TKADaoField::DeleteField;
    KAField->TableName = table;
    const bool deleted = ChangeTogether(*this, names, [&](int i) {
        KAField->FieldName = names[i];
        KAField->Activate();
    },
                   QStringLiteral("No field was deleted: the field \"%1\" could not be deleted from \"") + table +
                       QStringLiteral("\"."));
    if (deleted && !linking.isEmpty())
        DropLinkPairs(*this, names);
}
