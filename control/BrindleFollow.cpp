// Record following: the row filter from the link pairs, the scratch master fields and the mode.
#include "control/ActFieldsU.h"
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "control/LinkFilter.h"

#include "datasources/TKADaoTableManager.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/jet/Dao.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DBNavigator.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/Panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QToolButton>
#include <algorithm>
#include <utility>

using namespace plat;

namespace {

// The filter of a linked table that shows no rows.
const QString kNoRows = QStringLiteral("(1 = 0)");
const QString kScratchTable = QStringLiteral("Table1");
const QString kScratchDummy = QStringLiteral("Dummy");
const QString kTemplateKey = QStringLiteral("QueryTemplate");

// How a link pair's table field compares; a field the table lacks compares as text.
TLinkKind KindOf(const db::TDataSet& table, const QString& fieldName) {
    const db::TField* field = table.FindField(fieldName);
    switch (field ? field->DataType() : db::ftUnknown) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftFloat:
    case db::ftAutoInc: return TLinkKind::Number;
    case db::ftDate:
    case db::ftDateTime: return TLinkKind::Date;
    default: return TLinkKind::Text;
    }
}

// The value of a link pair's ACT! field for the record.
QString ReadLinkValue(TBrindle& form, const TActField& entry, const QString& recordId) {
    if (form.bACT2005) {
        constexpr DISPID kGetContactData = 1;
        const QString column = form.ACTFieldToColumn(form.dbIndex, entry.DisplayName);
        const int dot = static_cast<int>(column.indexOf('.'));
        const QString table = dot < 0 ? column : column.left(dot);
        const QString field = dot < 0 ? QString() : column.mid(dot + 1);
        return VarToStr(form.ACTNet.Invoke(kGetContactData, DISPATCH_METHOD,
                                           {Variant(recordId), Variant(table), Variant(field)}));
    }
    const OleVariant& view = form.ContactViewObj;
    if (recordId == VarToStr(view.Call(QStringLiteral("GetField"), 1)))
        return VarToStr(view.Call(QStringLiteral("GetField"), entry.FieldIndex));
    if (!form.OpenACTDatabase(true))
        throw Exception(QStringLiteral("The ACT! database is not available"));
    const OleVariant records = form.ACTDatabase.Get(form.RecordType == 1 ? QStringLiteral("Contact") : QStringLiteral("Group"));
    records.Call(QStringLiteral("GoTo"), recordId);
    if (records.Get(QStringLiteral("Error")).ToBool())
        throw Exception(QStringLiteral("ACT! has no record %1").arg(recordId));
    return VarToStr(records.Call(QStringLiteral("Data"), entry.FieldIndex));
}

// Opens the table when it names what to open.
void Reopen(db::TKADaoTable& table) {
    if (table.Database() && (!table.TableName().isEmpty() || !table.QueryDefName().isEmpty()))
        table.Open();
}

// The text with each line break made a blank.
QString Unbroken(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace('\r', ' ');
    text.replace('\n', ' ');
    return text;
}

// A saved query follows the record through its template: the SQL with "<<field>>"
// placeholders, kept per query in the settings INI. The query's SQL becomes the template's
// translation for the record in view, and only ever the translation of its own template.
// True when the query's SQL was rewritten (and its rows read again).
bool FollowQueryTemplate(TBrindle& form) {
    db::TKADaoTable& table = *form.KADTable;
    if (!table.Active() || !table.TableName().isEmpty() || table.QueryDefName().isEmpty())
        return false;
    const QString name = table.QueryDefName();
    const QString sql = form.KADDatabase->GetQueryDefSQL(name);
    if (sql.isEmpty())
        return false;
    const QString key = form.GetSettingsKey(table);
    TIniFile settings(form.SettingsINI);
    // A kept template wins: "<<" in the query's SQL may be part of a value it was filled with.
    form.QueryTemplate = key.isEmpty() ? QString() : settings.ReadString(key, kTemplateKey, QString());
    if (form.QueryTemplate.isEmpty() && sql.contains(QLatin1String("<<"))) {
        form.QueryTemplate = Unbroken(sql);
        if (!key.isEmpty())
            settings.WriteString(key, kTemplateKey, form.QueryTemplate);
    }
    QString translated = form.QueryTemplate;
    if (translated.isEmpty() || !form.TranslateQuerySQL(translated) ||
        translated.toLower() == Unbroken(sql).toLower())
        return false;
    table.Close();
    try {
        form.KADDatabase->SetQueryDefSQL(name, translated);
    } catch (...) {
        table.Open();
        throw;
    }
    table.Open();
    return true;
}

// The scratch table gets one field per link pair, of the pair's table field type, and the
// linked table one master-field line per pair. Nothing is linked when a table field is missing.
// Before the start-up and after the tear-down there is no scratch database to change.
void LinkScratchFields(TBrindle& form) {
    TKADaoDatabase* scratch = form.ScratchDatabase && form.ScratchDatabase->Connected() ? form.ScratchDatabase.get() : nullptr;
    form.KADMasterTable->Close();
    if (scratch) {
        const auto fields = scratch->CoreDatabase()->DbTableDefs()->Item(kScratchTable)->TableFields();
        QStringList stale;
        for (int i = 0; i < fields->Count(); ++i)
            if (fields->Item(i)->Name().compare(kScratchDummy, Qt::CaseInsensitive) != 0)
                stale << fields->Item(i)->Name();
        for (const QString& name : stale)
            scratch->DeleteField(kScratchTable, name);
    }

    QStringList names, links;
    QList<int> types, sizes;
    if (form.LinkTableFields.Count() > 0)
        Reopen(*form.KADTable);
    for (int i = 0; i < form.LinkTableFields.Count(); ++i) {
        const db::TField* field = form.KADTable->FindField(form.LinkTableFields[i]);
        if (!field)
            return;
        const db::TFieldType type = field->DataType() == db::ftAutoInc ? db::ftInteger : field->DataType();
        const int daoType = TKADaoTableManager::DaoTypeOf(type);
        names << QStringLiteral("Field%1").arg(i + 1);
        types << daoType;
        sizes << TKADaoTableManager::DaoSizeOf(daoType, field->Size());
        links << form.LinkTableFields[i] + QStringLiteral(" -> ") + names.last();
    }
    if (scratch) {
        if (!names.isEmpty()) {
            const QList<int> none(names.size(), 0);
            scratch->AddFieldsToTable(kScratchTable, names, types, sizes, none, none);
        }
        form.KADMasterTable->Open();
    }
    form.KADTable->Close();
    form.KADTable->SetMasterFields(links);
}

}  // namespace

void TBrindle::ContactChange(const QString&, bool reload) {
    DebugTrace(QStringLiteral("ContactChange"));
    if (FollowSuspended || (iMode != 0 && !reload))
        return;
    if (!bACT2005 && ContactViewObj.Type() != VT_DISPATCH) {
        FollowPending = true;
        return;
    }
    if (bACT2005 && !bTabActive)
        bTabActive = ACTNetExists();
    if (!bTabActive || !OpenACTDatabase(true)) {
        FollowPending = true;
        return;
    }
    FollowPending = false;
    if (Grid1->isHidden())
        Grid1->show();

    auto* entry = DBList->Count() > 0 ? dynamic_cast<TTableObj*>(DBList->Objects(0)) : nullptr;
    if (entry) {
        for (QWidget* control : std::initializer_list<QWidget*>{Grid1, OpenDBBtn, panCounter, Navigator, chkIncremental,
                                                                 edSearch, TableList})
            control->setEnabled(true);
        chkIncremental->setChecked(true);
        ChangeDB(*entry, !reload);
        ApplyCurrentContactData(bACT2005 ? QString() : CurrentRecordID);
    } else {
        for (db::TKADaoTable* table : {KADTable.get(), KADTable2.get()}) {
            try {
                table->Close();
            } catch (...) {
            }
        }
        KADTable2->SetMasterSource(nullptr);
        KADTable2->SetMasterFields({});
        for (QWidget* control : std::initializer_list<QWidget*>{SearchLbl, edSearch, Navigator2, DetailListLbl, DetailList,
                                                                 TableList})
            control->show();
        MasterDetailBtn->setEnabled(true);
        for (QWidget* control : std::initializer_list<QWidget*>{Grid1, panCounter, Navigator, chkIncremental, edSearch,
                                                                 TableList})
            control->setEnabled(false);
        chkIncremental->setChecked(false);
        TableList->clear();
        panCounter->SetCaption(QStringLiteral("0/0"));
    }

    // The counter follows the rows that the query's new values select.
    if (TranslateQueryParams()) {
        try {
            KADTable->Requery();
            panCounter->SetCaption(RecordPositionText(*KADTable));
        } catch (...) {
        }
    }
    if (FollowQueryTemplate(*this))
        panCounter->SetCaption(RecordPositionText(*KADTable));
}

void TBrindle::ApplyCurrentContactData(const QString& recordId) {
    bInfiltermode = true;
    const auto done = qScopeGuard([this] { bInfiltermode = false; });
    if (iMode != 0) {
        if (!KADTable->MasterFields().isEmpty())
            KADTable->SetMasterFields({});
        return;
    }
    sFormFilter.clear();
    try {
        if (LinkACTFields.Count() > 0) {
            QList<TLinkTerm> terms;
            for (int i = 0; i < LinkACTFields.Count(); ++i) {
                // Catalogues read again rebind the pairs; a name they lost has no entry.
                auto* entry = dynamic_cast<TActField*>(LinkACTFields.Objects(i));
                if (!entry)
                    throw Exception(QStringLiteral("'%1' is not an ACT! field here").arg(LinkACTFields[i]));
                const QString& tableField = LinkTableFields[i];
                // Under ACT! 6 the record's unique id is field 1; linked tables keep it encoded.
                terms.append({tableField, ReadLinkValue(*this, *entry, recordId), KindOf(*KADTable, tableField),
                              i < static_cast<int>(LinkJoinOr.size()) && LinkJoinOr[i],
                              !bACT2005 && entry->FieldIndex == 1});
            }
            const QString filter = BuildLinkFilter(terms);
            sFormFilter = filter;
            if (KADTable->Filter() != filter)
                KADTable->SetFilter(filter);
            if (!KADTable->Filtered())
                KADTable->SetFiltered(true);
        }
        panCounter->SetCaption(RecordPositionText(*KADTable));
    } catch (...) {
        // No rows of another record stay on screen.
        DebugTrace(QStringLiteral("EXCEPT ApplyCurrentContactData: ") + ExceptionMessage());
        sFormFilter = kNoRows;
        try {
            KADTable->SetFilter(kNoRows);
            KADTable->SetFiltered(true);
        } catch (...) {
        }
        panCounter->SetCaption(QStringLiteral("0/0"));
    }
}

QString TBrindle::RecordPositionText(db::TDataSet& dataSet) {
    // A record being appended is the last of the rows shown, one more than the table holds yet.
    if (dataSet.State() == db::dsInsert) {
        const QString last = QString::number(std::max(0, dataSet.RecordCount()) + 1);
        return last + '/' + last;
    }
    return QString::number(std::max(0, dataSet.RecNo())) + '/' + QString::number(std::max(0, dataSet.RecordCount()));
}

void TBrindle::SetupMasterFields() {
    KADTable->Close();
    TBusyCursor busy;
    KADTable->SetMasterFields({});
    KADTable->SetMasterSource(nullptr);
    KADTable->SetFiltered(false);
    KADTable->SetFilter(QString());
    try {
        LinkScratchFields(*this);
    } catch (...) {
        try {
            Reopen(*KADTable);
        } catch (...) {
        }
        throw;
    }
    Reopen(*KADTable);
}

void TBrindle::ModeBtnClick() {
    if (!OpenACTDatabase(true))
        return;
    const bool suspended = std::exchange(FollowSuspended, true);
    const auto restore = qScopeGuard([this, suspended] { FollowSuspended = suspended; });
    const bool detailShown = !Grid2->isHidden();
    if (iMode != 0) {
        ModeBtn->setIcon(ACTMasterBtn->icon());
        iMode = 0;
        ModeBtn->setToolTip(QStringLiteral("Act<-Access Mode"));
        SetupMasterFields();
        ApplyCurrentContactData(bACT2005 ? QString() : CurrentRecordID);
        ForceDetailReload = true;
        DetailListChange();
        Grid2->setVisible(detailShown);
    } else {
        ModeBtn->setIcon(MasterFilterBtn->icon());
        iMode = 1;
        ModeBtn->setToolTip(QStringLiteral("Act->Access Mode"));
        KADTable->SetMasterFields({});
        KADTable->SetFiltered(false);
    }
}

void TBrindle::UMToggleMode() {
    if (iMode != 0)
        iMode = 1;
    if (ModeChangePending)
        ModeBtnClick();
}
