// The detail table: a second table or saved query of the linked database, shown in Grid2 under
// the master grid, whose rows follow the master row through the links of its DetailLinkFile.
#include "control/BrindleImpl1.h"

#include "control/BrindleLinks.h"
#include "control/HelperU.h"
#include "control/Permissions.h"
#include "control/MasterDetailU.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DBNavigator.h"
#include "platform/widgets/ListBox.h"

#include <QComboBox>
#include <QSplitter>
#include <QToolButton>
#include <optional>

using namespace plat;

namespace {

const QString kNoDetail = QStringLiteral("<none>");

// SettingsPath + the filtered master key, detail name and ".dal" (the dot goes with the
// filter); empty while the master has no settings key.
QString detailLinkFile(const TBrindle& f, const QString& detail) {
    const QString key = f.GetSettingsKey(*f.KADTable);
    if (key.isEmpty())
        return QString();
    QString name;
    FilterNameChars(key + detail + QStringLiteral(".dal"), name);
    return f.SettingsPath + name;
}

// The link lines whose detail field the open detail has and whose master field the open
// master has; a line naming anything else (a field renamed or dropped since the links were
// drawn, a damaged file) is skipped with a trace, so the good links still hold.
QStringList usableLinks(const TStringList& lines, const db::TDataSet& detail, const db::TDataSet& master) {
    QStringList usable;
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines[i];
        if (line.trimmed().isEmpty())
            continue;
        const int arrow = line.indexOf(QLatin1String("->"));
        const QString detailField = arrow < 0 ? QString() : line.left(arrow).trimmed();
        const QString masterField = arrow < 0 ? QString() : line.mid(arrow + 2).trimmed();
        if (detailField.isEmpty() || masterField.isEmpty() || !detail.FindField(detailField) ||
            (master.Active() && !master.FindField(masterField))) {
            DebugTrace(QStringLiteral("DetailListChange: link skipped: ") + line);
            continue;
        }
        usable << line;
    }
    return usable;
}

// The detail held before a choice that is given up: its names and values go back into the
// table and the list shows it again; it is reopened when there was one.
struct TPreviousDetail {
    QString Table, Query;
    QStringList Parameters;

    explicit TPreviousDetail(const db::TKADaoTable& t)
        : Table(t.TableName()), Query(t.QueryDefName()), Parameters(t.QueryDefParameters()) {}

    void Restore(TBrindle& f) const {
        db::TKADaoTable& t = *f.KADTable2;
        t.Close();
        t.SetTableName(Table);
        t.SetQueryDefName(Query);
        t.SetQueryDefParameters(Parameters);
        const QString name = Table.isEmpty() ? Query : Table;
        f.DetailList->setCurrentIndex(f.DetailList->findText(name.isEmpty() ? kNoDetail : name, Qt::MatchFixedString));
        if (name.isEmpty())
            return;
        try {
            t.Open();
        } catch (...) {
            DebugTrace(QStringLiteral("DetailListChange reopen: ") + TBrindle::ExceptionMessage());
        }
    }
};

// Gives the detail query the values of its parameters, kept in the query's parameter file and
// confirmed or edited in the parameter dialog (placeholders filled from the record in view).
// Returns the values to open it with (none for a query without parameters); nothing when the
// query has parameters but no values. A query the engine cannot describe raises.
std::optional<QStringList> detailQueryParameters(TBrindle& f, const QString& query) {
    db::TKADaoTable& t = *f.KADTable2;
    t.Close();
    t.SetTableName(QString());  // the settings key below is the query's
    t.SetQueryDefName(query);
    const dao::DatabasePtr database = f.KADDatabase->CoreDatabase();
    if (!database)
        throw Exception(QStringLiteral("Database not open"));
    if (database->DbQueryDefs()->Item(query)->QueryParameters()->Count() < 1)
        return QStringList();
    t.SetQueryDefParameters({});
    const QString key = f.GetSettingsKey(t);
    const QString file = key.isEmpty() ? QString() : f.SettingsPath + key + QStringLiteral(".aap");
    if (!file.isEmpty() && FileExists(file))
        f.DetailQueryParams.LoadFromFile(file);
    f.AskQueryParams(t, f.DetailQueryParams);  // a Cancel keeps the values as they were
    t.SetQueryDefParameters(f.DetailQueryParams.toQStringList());
    if (!file.isEmpty()) {
        if (f.DetailQueryParams.Count() > 0)
            f.DetailQueryParams.SaveToFile(file);
        else
            DeleteFile(file);
    }
    if (f.DetailQueryParams.Count() > 0) {
        bool resolved = false;
        QList<bool> asText;
        const QStringList values = f.ResolvedQueryParams(f.DetailQueryParams, resolved, &asText);
        t.SetQueryDefParameters(values, asText);
    }
    if (t.QueryDefParameters().isEmpty())
        return std::nullopt;
    return t.QueryDefParameters();
}

// Opens the chosen detail in Grid2 with the links of its file; the master source is set only
// while there are links (without, the detail shows all its rows).
void openDetail(TBrindle& f, const QString& name) {
    db::TKADaoTable& t = *f.KADTable2;
    TStringList lines;
    const QString file = detailLinkFile(f, name);
    if (!file.isEmpty() && FileExists(file))
        lines.LoadFromFile(file);
    if (f.Grid2->isHidden()) {
        f.GridSplitter->addWidget(f.Grid2);  // the detail sits under the master
        f.Grid2->show();
    }
    t.Open();
    const QStringList links = usableLinks(lines, t, *f.KADTable);
    if (!links.isEmpty()) {
        t.SetMasterFields(links);
        t.SetMasterSource(f.DataSource.get());
    }
}

}  // namespace

void TBrindle::DetailListChange() {
    const QString text = DetailList->currentText();
    const bool force = ForceDetailReload;
    ForceDetailReload = false;  // the flag serves this one change, however it ends
    db::TKADaoTable& t = *KADTable2;
    if (text == kNoDetail) {
        MasterDetailBtn->setEnabled(false);
        Navigator2->hide();
        Grid2->hide();
        t.Close();
        t.SetTableName(QString());
        t.SetQueryDefName(QString());
        t.SetMasterSource(nullptr);
        t.SetMasterFields({});
        return;
    }
    if (text.isEmpty())
        return;
    // A detail closed with its master (or by a failed open) is not shown, whatever its name.
    if (!force && t.Active() && t.TableOrQueryName() == text)
        return;

    const bool query = KADDatabase->QueryDefNames().contains(text, Qt::CaseInsensitive);
    DetailQueryParams.Clear();
    const TPreviousDetail previous(t);
    std::optional<QStringList> parameters = QStringList();
    QList<bool> asText;
    if (query) {
        try {
            parameters = detailQueryParameters(*this, text);
            asText = t.QueryDefTextParameters();
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT DetailListChange: ") + ExceptionMessage());
            parameters.reset();
        }
        if (!parameters) {
            previous.Restore(*this);
            return;
        }
    }

    t.Close();
    t.SetQueryDefName(query ? text : QString());
    t.SetTableName(query ? QString() : text);
    t.SetQueryDefParameters(*parameters, asText);
    t.SetTableType(dao::dbOpenDynaset);
    t.SetMasterSource(nullptr);
    t.SetMasterFields({});
    MasterDetailBtn->setEnabled(true);
    Navigator2->show();
    try {
        openDetail(*this, text);
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT DetailListChange: ") + ExceptionMessage());
    }
}

void TBrindle::UMDetailChoice() { DetailListChange(); }

void TBrindle::DetailListClick() {
    const int index = DetailList->currentIndex();
    if (index < 0 || DetailList->itemText(index) != kNoDetail)
        return;
    const QString key = GetSettingsKey(*KADTable);
    if (!key.isEmpty())
        TIniFile(SettingsINI).WriteString(key, QStringLiteral("Detail"), kNoDetail);
}

void TBrindle::MasterDetailBtnClick() {
    if (!RoleAllows(opt::capMasterDetail))
        return;
    TStringList detailColumns, masterColumns, lines;
    GridColumnNames(Grid2, detailColumns);
    GridColumnNames(Grid1, masterColumns);
    const QString detail = DetailList->currentText();
    const QString file = detailLinkFile(*this, detail);
    if (!file.isEmpty() && FileExists(file))
        lines.LoadFromFile(file);
    TMasterDetailDlg dialog(this);
    dialog.setWindowTitle(QStringLiteral("Field Link Designer"));
    if (dialog.EditLinks(detailColumns, masterColumns, lines)) {
        if (!file.isEmpty()) {
            if (lines.Count() > 0)
                lines.SaveToFile(file);
            else
                DeleteFile(file);
        }
        db::TKADaoTable& t = *KADTable2;
        t.Close();
        t.SetMasterFields(lines.toQStringList());
        if (!t.MasterSource()) {
            try {
                t.SetMasterSource(DataSource.get());
            } catch (...) {
                DebugTrace(QStringLiteral("MasterDetailBtnClick: ") + ExceptionMessage());
            }
        }
        t.Open();
    }
    if (DBList->Count() > 0)
        if (auto* entry = dynamic_cast<TTableObj*>(DBList->Objects(0)))
            entry->LinkRest = detail == kNoDetail ? QString() : detail;
}

void TBrindle::DefineLink1Click() { MasterDetailBtnClick(); }

void TBrindle::KADTable2AfterOpen(db::TDataSet&) {
    const QString text = DetailList->currentText();
    if (text.isEmpty() || text == kNoDetail)
        return;
    Grid2->RegistrySaveName = text + '2';
    MasterDetailBtn->setEnabled(true);
    Navigator2->show();
    MyLoadLayout(Grid2, KADTable2->TableOrQueryName());
}

void TBrindle::KADTable2BeforeClose(db::TDataSet&) {
    const QString name = KADTable2->TableOrQueryName();
    if (!name.isEmpty())
        MySaveLayout(Grid2, name);
}

void TBrindle::KADTable2AfterClose(db::TDataSet&) {
    MasterDetailBtn->setEnabled(false);
    Navigator2->hide();
}
