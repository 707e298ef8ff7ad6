// Choosing the linked database: the Data Source Selection dialog with the recently used lists
// of the settings INI, the hand-over of a known database, and opening the linked file in the
// application the desktop associates with it.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"
#include "control/Permissions.h"
#include "datasources/DataSrcU.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/jet/Dao.h"
#include "platform/messages/Messages.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/ListBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <algorithm>

using namespace plat;

namespace {

const QString kSetup = QStringLiteral("Setup");

// A recently used list of the settings INI: its section, the key prefix of its entries and the
// dialog's pick list that shows it.
struct TRecentList {
    const char* Section;
    const char* Prefix;
    QComboBox* TDataSrcDlg::* List;
};

const TRecentList kRecentLists[] = {
    {"MRU_dbf", "dbf", &TDataSrcDlg::DatabaseFN},
    {"MRU_SQLcon", "con", &TDataSrcDlg::SQLDatabases},
    {"MRU_DSN", "dsn", &TDataSrcDlg::OtherDatasources},
    {"MRU_Outlook", "out", &TDataSrcDlg::OutlookProfiles},
    {"MRU_Sharepoint", "SP", &TDataSrcDlg::SharePointSites},
};

// The non-empty values of a section, in file order.
QStringList SectionValues(const TIniFile& ini, const QString& section) {
    QStringList values;
    for (const QString& line : ini.ReadSectionValues(section)) {
        const QString value = line.mid(line.indexOf('=') + 1);
        if (!value.isEmpty())
            values << value;
    }
    return values;
}

// Selects the item of that text when the list holds it.
void SelectWhenListed(QComboBox* list, const QString& text) {
    const int index = list->findText(text, Qt::MatchExactly);
    if (index >= 0)
        list->setCurrentIndex(index);
}

// The open-file filter: Access files, Excel 2007 workbooks and data links, each file format of
// the engine that names a file pattern, and all files.
QString OpenFileFilter(const TKADaoDatabase& engine) {
    QString filter = QStringLiteral(
        "MS Access (*.mdb)|*.mdb|MS Access 2007 (*.accdb)|*.accdb|MS Excel 2007 (*.xlsx)|*.xlsx|UDL Files (*.UDL)|*.UDL");
    for (const QString& type : engine.DatabaseTypes()) {
        const QString text = engine.GetISAMFilter(type);
        const int open = static_cast<int>(text.indexOf(QLatin1String("(*.")));
        if (open < 0)
            continue;
        const int close = static_cast<int>(text.indexOf(')', open));
        filter += '|' + text + '|' + text.mid(open + 1, close < 0 ? -1 : close - open - 1);
    }
    return filter + QStringLiteral("|All Files (*.*)|*.*");
}

// Presets the dialog's lists and last choices from the settings INI. The file and SQL Server
// lists start at their first entry; the profile and the site are selected when it is shown.
void FillRecentLists(TBrindle& f, TDataSrcDlg& dlg) {
    const TIniFile ini(f.SettingsINI);
    for (const TRecentList& recent : kRecentLists) {
        QComboBox* list = dlg.*recent.List;
        list->clear();
        for (const QString& value : SectionValues(ini, QLatin1String(recent.Section)))
            if (list->findText(value, Qt::MatchExactly) < 0)
                list->addItem(value);
    }
    SelectWhenListed(dlg.DatabaseFN, ini.ReadString(kSetup, QStringLiteral("LastdbPath"), f.LastDBPath));
    // The database file linked now shows, also when the recent list lacks it (linked by a
    // settings file of its own, as the demo's is).
    const QString linked = f.KADDatabase->Database();
    if (f.DataSrcIndex == 0 && !linked.isEmpty() && FileExists(linked)) {
        if (dlg.DatabaseFN->findText(linked, Qt::MatchExactly) < 0)
            dlg.DatabaseFN->insertItem(0, linked);
        dlg.DatabaseFN->setCurrentIndex(dlg.DatabaseFN->findText(linked, Qt::MatchExactly));
    }
    SelectWhenListed(dlg.SQLDatabases, ini.ReadString(kSetup, QStringLiteral("LastSQLCon"), QString()));
    dlg.DsnName = ini.ReadString(kSetup, QStringLiteral("LastDSN"), dlg.DsnName);
    dlg.OtherDatasources->setCurrentIndex(dlg.OtherDatasources->findText(dlg.DsnName, Qt::MatchExactly));
    dlg.OutlookProfile = ini.ReadString(kSetup, QStringLiteral("LastOut"), QString());
    dlg.SPSite = ini.ReadString(kSetup, QStringLiteral("LastSP"), QString());
    f.SourceSite = dlg.SPSite;
}

// Writes the dialog's lists, each section whole in the list's order, and the last choices.
void SaveRecentLists(TBrindle& f, const TDataSrcDlg& dlg) {
    TIniFile ini(f.SettingsINI);
    ini.WriteString(kSetup, QStringLiteral("LastdbPath"), dlg.DatabaseFN->currentText());
    ini.WriteString(kSetup, QStringLiteral("LastSQLCon"), dlg.SqlCon);
    ini.WriteString(kSetup, QStringLiteral("LastDSN"), dlg.DsnName);
    ini.WriteString(kSetup, QStringLiteral("LastOut"), dlg.OutlookProfile);
    ini.WriteString(kSetup, QStringLiteral("LastSP"), dlg.SPSite);
    for (const TRecentList& recent : kRecentLists) {
        const QComboBox* list = dlg.*recent.List;
        ini.EraseSection(QLatin1String(recent.Section));
        for (int i = 0; i < list->count(); ++i)
            ini.WriteString(QLatin1String(recent.Section), QLatin1String(recent.Prefix) + QString::number(i),
                            list->itemText(i));
    }
    // The fields follow, so that the next full write of the settings keeps these choices.
    f.LastSQLCon = dlg.SqlCon;
    f.LastDSN = dlg.DsnName;
    f.LastOUT = dlg.OutlookProfile;
    f.LastSP = dlg.SPSite;
}

// The linked table starts over for a new source: closed, unfiltered, naming nothing.
void ResetLinkedTable(TBrindle& f) {
    f.KADTable->Close();
    f.KADDatabase->SetConnected(false);
    f.KADTable->SetFiltered(false);
    f.KADTable->SetFilter(QString());
    f.KADTable->SetTableName(QString());
    f.KADTable->SetQueryDefName(QString());
}

// Records the source as the record's database (first DBList entry) and follows the record
// again, which connects it.
void LinkSource(TBrindle& f, const QString& path) {
    f.DefaultTableType = f.KADDatabase->GetOneTablePerFile(f.KADDatabase->DatabaseType());
    f.DefaultDatabaseType = f.KADDatabase->DatabaseType();
    f.DefaultDAOVersion = f.KADDatabase->Version();
    if (f.DBList->Count() == 0) {
        f.AddLinkedDatabase(path, QString(), f.DefaultTableType);
    } else if (auto* entry = dynamic_cast<TTableObj*>(f.DBList->Objects(0))) {
        // A format that keeps each table in a file of its own is a folder with the chosen table.
        const bool tablePerFile = f.DefaultTableType == QLatin1String("1");
        entry->DatabasePath = tablePerFile ? ExtractFilePath(path) : path;
        entry->TableName = tablePerFile ? ExtractFileName(path) : QString();
        entry->LinkRest.clear();
    }
    f.TableList->clear();
    f.ApplyUserPermissions();
    f.ContactChange(f.CurrentRecordID, true);
    f.ApplyUserPermissions();
}

}  // namespace

void TBrindle::OpenDBBtnClick() {
    if (!RoleAllows(opt::capChangeDatabase))
        return;
    try {
        TDataSrcDlg dlg(this);
        dlg.TempPath = WorkFolder;
        dlg.HelpFolder = InstallFolder;
        if (LastDBPath.isEmpty() || !DirectoryExists(LastDBPath))
            LastDBPath = ExtractFilePath(ACTDbFile);
        dlg.DbPath = LastDBPath;
        dlg.SourceIndex = DataSrcIndex;
        dlg.ReadOnlyChk->setChecked(bOpenReadOnly);
        dlg.OpenDialog1.Filter = OpenFileFilter(*KADDatabase);
        dlg.OpenDialog1.FilterIndex = std::max(1, iLastFilterIndex);
        dlg.OpenDialog1.InitialDir = ExtractFilePath(KADDatabase->Database().isEmpty() ? LastDBPath : KADDatabase->Database());
        dlg.OpenDialog1.FileName = ExtractFileName(LastDBPath);
        FillRecentLists(*this, dlg);
        if (Ui().ShowModal(dlg) != mrOk)
            return;

        WatchedSourceFile.clear();
        bOpenReadOnly = dlg.ReadOnlyChk->isChecked();
        SourceSite = dlg.SPSite;
        iLastFilterIndex = dlg.OpenDialog1.FilterIndex;
        WriteINI();
        try {
            KADDatabase->SetConnected(false);
        } catch (...) {
        }

        QString path;
        if (dlg.FileRad->isChecked()) {
            path = dlg.DbPath;
            LastDBPath = ExtractFilePath(path);
            KADDatabase->SetDatabaseType(dlg.DbType);
            DataSrcIndex = 0;
        } else {
            LastDBPath.clear();
            DataSrcIndex = dlg.SQLServerRad->isChecked()          ? 1
                           : dlg.OtherDatasourcesRad->isChecked() ? 2
                           : dlg.OutlookRad->isChecked()          ? 3
                                                                  : 4;
            dlg.MasterDB->SetConnected(false);
            KADDatabase->SetDatabaseType(dlg.MasterDB->DatabaseType());
            KADDatabase->SetDatabase(dlg.MasterDB->Database());
            path = dlg.MasterDB->Database();
        }
        SaveRecentLists(*this, dlg);

        ResetLinkedTable(*this);
        // Rows of a data source are read as a snapshot.
        KADTable->SetTableType(KADDatabase->DatabaseType() == QLatin1String("ODBC") ? dao::dbOpenSnapshot
                                                                                    : dao::dbOpenDynaset);
        if (!ACTSessionOpen)
            OLEConnect();
        LinkSource(*this, path);
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT OpenDBBtnClick: ") + ExceptionMessage());
    }
}

void TBrindle::OpenNewDB(const QString& path) {
    LastDBPath = ExtractFilePath(path);
    TIniFile(SettingsINI).WriteString(kSetup, QStringLiteral("LastdbPath"), LastDBPath);
    ResetLinkedTable(*this);
    KADTable->SetTableType(dao::dbOpenDynaset);
    KADDatabase->SetDatabaseType(DefaultDatabaseType);
    if (!ACTSessionOpen)
        OLEConnect();
    LinkSource(*this, path);
}

void TBrindle::Launch1Click() {
    const QString file = KADDatabase->Database();
    // Only a database file is handed to the desktop: never a folder, a program or a connection.
    if (!FileExists(file) || DatabaseTypeOfFile(file).isEmpty()) {
        DebugTrace(QStringLiteral("Launch1Click: no database file to open"));
        return;
    }
    const QString extension = ExtractFileExt(file).toLower();
    const bool workbook = extension == QLatin1String(".xls") || extension == QLatin1String(".xlsx");
    if (workbook) {
        // The workbook is handed over: the connection and the Excel this control started let go.
        KADDatabase->SetConnected(false);
        ReleaseExcel();
    }
    Ui().ShellOpen(file);
    ProcessMessages();
    if (workbook) {
        try {
            ContactChange(QString(), true);
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT ContactChange: ") + ExceptionMessage());
        }
    }
}
