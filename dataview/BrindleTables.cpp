// The table list and the active table.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"
#include "platform/datetime/DateTime.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DBNavigator.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/Panel.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>

using namespace plat;

namespace {

const char* const kNoDetail = "<none>";

bool isQuery(const TBrindle& f, const QString& name) {
    return f.KADDatabase->QueryDefNames().contains(name, Qt::CaseInsensitive);
}

// Selects the item of that text (letter case ignored); none when the list does not hold it.
void selectText(QComboBox* box, const QString& text) {
    box->setCurrentIndex(box->findText(text, Qt::MatchFixedString));
}

// The parameter file of the active table; empty while it has no settings key.
QString parameterFile(const TBrindle& f) {
    const QString key = f.GetSettingsKey(*f.KADTable);
    return key.isEmpty() ? QString() : f.SettingsPath + key + QStringLiteral(".aap");
}

// The part of a database path or connect text that names its layout INI: the password items
// go first (a name must not carry a secret), then the file extension, then every character
// but the letters and digits.
QString layoutName(const QString& database) {
    static const QRegularExpression separator(QStringLiteral(R"([/\\])"));
    QString text = WithoutPasswords(database);
    const qsizetype fileName = text.lastIndexOf(separator) + 1;
    const qsizetype dot = text.lastIndexOf('.');
    if (dot >= fileName)
        text.truncate(dot);
    QString name;
    for (const QChar c : std::as_const(text))
        if (c.unicode() < 128 && c.isLetterOrNumber())
            name += c;
    return name;
}

// The engine's parameter count of the saved query, else the count of values the table holds
// for it; 0 when neither can be read.
int parameterCount(const TBrindle& f, const QString& query) {
    try {
        const dao::DatabasePtr database = f.KADDatabase->CoreDatabase();
        const int declared = database ? database->DbQueryDefs()->Item(query)->QueryParameters()->Count() : 0;
        return declared > 0 ? declared : static_cast<int>(f.KADTable->QueryDefParameters().size());
    } catch (...) {
        DebugTrace(QStringLiteral("TableListChange parameters: ") + TBrindle::ExceptionMessage());
        return 0;
    }
}

// Points the table at the saved query and gives it the values of its parameters: those kept
// in its parameter file, as the user confirms or edits them in the parameter dialog
// (placeholders filled from the record in view). False when the query has parameters but no
// values.
bool takeQueryParameters(TBrindle& f, const QString& query) {
    f.KADTable->Close();
    f.KADTable->SetTableName(QString());  // the settings key below is the query's
    f.KADTable->SetQueryDefName(query);
    if (parameterCount(f, query) < 1)
        return true;
    f.KADTable->SetQueryDefParameters({});
    const QString file = parameterFile(f);
    if (!file.isEmpty() && FileExists(file))
        f.QueryParams.LoadFromFile(file);
    f.AskQueryParams(*f.KADTable, f.QueryParams);  // a Cancel keeps the values as they were
    f.KADTable->SetQueryDefParameters(f.QueryParams.toQStringList());
    if (!file.isEmpty()) {
        if (f.QueryParams.Count() > 0)
            f.QueryParams.SaveToFile(file);
        else
            DeleteFile(file);
    }
    f.TranslateQueryParams();
    return !f.KADTable->QueryDefParameters().isEmpty();
}

// Offers the other tables of the database as detail tables and opens the entry's detail.
void offerDetails(TBrindle& f, TTableObj& entry) {
    const bool several = f.TableList->count() >= 2;
    for (QWidget* w : std::initializer_list<QWidget*>{f.DetailList, f.DetailListLbl, f.Navigator2})
        w->setVisible(several);
    f.MasterDetailBtn->setEnabled(several);
    if (several) {
        f.DetailList->clear();
        for (int i = 0; i < f.TableList->count(); ++i)
            f.DetailList->addItem(f.TableList->itemText(i));
        f.DetailList->addItem(QLatin1String(kNoDetail));
        const QString master = f.KADTable->TableName();
        const int own = master.isEmpty() ? -1 : f.DetailList->findText(master, Qt::MatchFixedString);
        if (own >= 0)
            f.DetailList->removeItem(own);
        f.DetailList->setCurrentIndex(-1);
    }
    if (entry.LinkRest.isEmpty()) {
        selectText(f.DetailList, QLatin1String(kNoDetail));
        f.DetailListChange();
        return;
    }
    const int detail = f.DetailList->findText(entry.LinkRest, Qt::MatchFixedString);
    if (detail < 0)
        return;
    f.DetailList->setCurrentIndex(detail);
    f.KADTable2->Close();
    f.KADTable2->SetTableName(QString());
    f.DetailListChange();
}

// The link pairs of the table and the row filter of the record in view.
void applyLinks(TBrindle& f) {
    TStringList lines;
    const QString file = f.LinkFile();
    if (!file.isEmpty() && FileExists(file))
        lines.LoadFromFile(file);
    f.RebuildLink(lines);
    if (f.iMode == 0)
        f.SetupMasterFields();
    f.ApplyCurrentContactData(f.bACT2005 ? QString() : f.CurrentRecordID);
}

// The end of every selection, also of one given up or failed.
void finishSelection(TBrindle& f) {
    f.PrevTableIndex = f.TableList->currentIndex();
    // The form's own bindings of the two events are made again.
    for (const TBrindle::TBinding& b : TBrindle::Bindings())
        if (qstrcmp(b.Component, "KADTable") == 0 &&
            (qstrcmp(b.Event, "after open") == 0 || qstrcmp(b.Event, "before close") == 0))
            b.Bind(f);
    f.MyLoadLayout(f.Grid1, f.TableList->currentText());
    f.setToolTip(MaskPasswords(f.KADDatabase->Database()) + QStringLiteral(", [") + f.KADTable->TableOrQueryName() + ']');
    if (f.ExchangePending) {
        f.ExchangePending = false;
        PostMessage(f.Handle(), UM_DATAEXCHANGE, 1, 0);
    }
}

// Opens the table or saved query chosen in the table list with its link pairs, row filter
// and grid set-up; a query whose parameters have no values gives the choice up.
void openSelection(TBrindle& f) {
    const QString text = f.TableList->currentText();
    if (text.isEmpty())
        return;  // nothing chosen (an empty list): the default table stays as it is
    const bool query = isQuery(f, text);
    f.QueryParams.Clear();
    db::TKADaoTable& table = *f.KADTable;
    const QString previousTable = table.TableName();
    const QString previousQuery = table.QueryDefName();
    const QStringList previousParameters = table.QueryDefParameters();
    const QString previous = previousTable.isEmpty() ? previousQuery : previousTable;
    table.AfterOpen = nullptr;  // the layout is loaded once, at the end

    if (!previous.isEmpty() && previous != text) {
        f.sGroupField.clear();
        if (!f.LayoutINIFN.isEmpty()) {
            try {
                f.MySaveLayout(f.Grid1, previous);
            } catch (...) {
                DebugTrace(QStringLiteral("TableListChange layout: ") + TBrindle::ExceptionMessage());
            }
        }
        f.KADLookupTable->Close();
        // The protections were the old table's; the new one's come with its layout.
        for (int column = 0; column < f.Grid1->ColumnCount(); ++column)
            f.Grid1->SetColumnReadOnly(column, false);
    }

    QStringList parameters;
    QList<bool> parametersAsText;
    if (query) {
        if (!takeQueryParameters(f, text)) {
            table.SetTableName(previousTable);
            table.SetQueryDefName(previousQuery);
            table.SetQueryDefParameters(previousParameters);
            f.TableList->setCurrentIndex(f.PrevTableIndex);
            if (!f.TableList->currentText().isEmpty()) {
                try {
                    table.Open();
                } catch (...) {
                    DebugTrace(QStringLiteral("TableListChange reopen: ") + TBrindle::ExceptionMessage());
                }
            }
            return;
        }
        parameters = table.QueryDefParameters();
        parametersAsText = table.QueryDefTextParameters();
    }

    table.BeforeClose = nullptr;
    table.Close();
    table.SetMasterSource(nullptr);
    table.SetFilter(QString());
    table.SetFiltered(false);
    table.SetSortedBy({});  // a selection shows the rows in table order, also the same table's
    if (f.KADTable2->MasterSource()) {
        f.KADTable2->Close();
        f.KADTable2->SetMasterSource(nullptr);
        f.KADTable2->SetMasterFields({});
    }
    if (query) {
        table.SetQueryDefName(text);
        table.SetTableName(QString());
        table.SetQueryDefParameters(parameters, parametersAsText);
        table.Open();
    } else {
        table.SetQueryDefName(QString());
        table.SetTableName(text);
    }

    TTableObj* entry = nullptr;
    try {
        f.DefaultTable = text;
        table.SetReadOnly(f.bOpenReadOnly);
        table.Open();
        if (f.DBList->Count() > 0)
            entry = dynamic_cast<TTableObj*>(f.DBList->Objects(0));
        if (entry) {
            if (entry->TableName != table.TableName()) {
                entry->TableName = table.TableName();
                if (entry->LinkRest == entry->TableName)
                    entry->LinkRest.clear();
            }
            offerDetails(f, *entry);
        }
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT TableListChange: ") + TBrindle::ExceptionMessage());
    }

    applyLinks(f);
    if (query)
        f.ContactChange(f.CurrentRecordID, false);
    f.SetupGrid();
    if (f.iMode != 0 && !table.Active())
        table.Open();
    if (f.iMode != 0 || entry || f.DBList->Count() > 0)
        f.panCounter->SetCaption(table.Active() && !table.IsEmpty() ? TBrindle::RecordPositionText(table)
                                                                    : QStringLiteral("0/0"));
}

}  // namespace

void TBrindle::TableListChange() {
    try {
        openSelection(*this);
    } catch (...) {
        finishSelection(*this);
        throw;
    }
    finishSelection(*this);
}

void TBrindle::SetupGrid() {
    const QString key = GetSettingsKey(*KADTable);
    if (key.isEmpty())
        return;
    Grid1->RegistrySaveName = key + '1';
    const QString detail = TIniFile(SettingsINI).ReadString(key, QStringLiteral("Detail"), QString());
    const bool none = detail.isEmpty() || DetailList->findText(detail, Qt::MatchFixedString) < 0 || KADTable2->Active();
    selectText(DetailList, none ? QLatin1String(kNoDetail) : detail);
    PostMessage(Handle(), UM_DETAILCHOICE, 0, 0);
}

void TBrindle::KADTableBeforeOpen(db::TDataSet&) {
    QueryParams.Clear();
    const QString file = parameterFile(*this);
    if (!file.isEmpty() && FileExists(file))
        QueryParams.LoadFromFile(file);
}

void TBrindle::KADTableAfterOpen(db::TDataSet&) {
    TableOpenedAt = Now();
    if (!BatchBusy)
        MyLoadLayout(Grid1, KADTable->TableOrQueryName());
}

void TBrindle::KADTableBeforeClose(db::TDataSet&) {
    MySaveLayout(Grid1, KADTable->TableOrQueryName());
    const QString detail = KADTable2->TableOrQueryName();
    if (!detail.isEmpty())
        MySaveLayout(Grid2, detail);
    const QString key = GetSettingsKey(*KADTable);
    const QString chosen = DetailList->currentText();
    if (key.isEmpty() || chosen.isEmpty() || chosen == QLatin1String(kNoDetail))
        return;
    try {
        TIniFile(SettingsINI).WriteString(key, QStringLiteral("Detail"), chosen);
    } catch (...) {
        // The table closes all the same; only the detail choice is not remembered.
        DebugTrace(QStringLiteral("KADTableBeforeClose: ") + ExceptionMessage());
    }
}

void TBrindle::KADTableAfterClose(db::TDataSet&) {
    KADLookupTable->Close();
    KADTable2->Close();
    KADTable2->SetMasterSource(nullptr);
    KADTable2->SetMasterFields({});
}

void TBrindle::KADDatabaseAfterConnect(TKADaoDatabase& sender) {
    DefaultDB = sender.Database();
    CurrentDB = sender.Database();
    LayoutINIFN = SettingsPath + layoutName(sender.Database()) + QStringLiteral(".ini");
}

void TBrindle::TableListDrawItem(int index, QPainter* painter, const QRect& rect, int state) {
    if (index < 0 || index >= TableList->count())
        return;
    const QString item = TableList->itemText(index);
    QString text = StripDelimiters(item, '\'');
    if (text.startsWith(QLatin1String("dbo#")))
        text.remove(0, 4);
    if (text.endsWith('$'))
        text.chop(1);
    const bool selected = state & QStyle::State_Selected;
    painter->save();
    // The item was drawn already: its background is laid again (white, or the selection's
    // colour) so that only the plain name shows.
    painter->fillRect(rect, selected ? TableList->palette().highlight() : QBrush(Qt::white));
    painter->setPen(selected ? QColor(Qt::white) : isQuery(*this, item) ? QColor(0, 0, 128) : QColor(Qt::black));
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
}

void TBrindle::TablemenuPopup() { DefineQueryParams1->setVisible(true); }

void TBrindle::TableListMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
