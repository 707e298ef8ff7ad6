// Connecting the database of the record in view.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"
#include "dataview/LoginDlg.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/ui/UiServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <algorithm>

using namespace plat;

namespace {

// Closes the master and detail tables and detaches the detail from its master; failures to
// close are of no interest here.
void closeTables(TBrindle& f) {
    for (db::TKADaoTable* table : {f.KADTable.get(), f.KADTable2.get()}) {
        try {
            table->Close();
        } catch (...) {
            DebugTrace(QStringLiteral("ChangeDB close: ") + TBrindle::ExceptionMessage());
        }
    }
    if (f.KADTable2->MasterSource()) {
        f.KADTable2->SetMasterSource(nullptr);
        f.KADTable2->SetMasterFields({});
    }
}

// One attempt to connect the database; a workbook is opened in Excel first.
void attemptConnection(TBrindle& f) {
    TKADaoDatabase& db = *f.KADDatabase;
    if (db.DatabaseType().startsWith(QLatin1String("Excel"))) {
        db.SetDatabaseParameters(QStringLiteral("Excel 8.0;HDR=YES;"));
        f.WatchedSourceFile = db.Database();
        try {
            f.OpenExcelSource(f.WatchedSourceFile);
        } catch (...) {
            DebugTrace(QStringLiteral("OpenExcelSource: ") + TBrindle::ExceptionMessage());
        }
    }
    db.SetReadOnly(f.bOpenReadOnly);
    f.KADTable->SetReadOnly(f.bOpenReadOnly);
    db.SetConnected(true);
}

// Adds the database's tables, then its saved queries, that the user's role may see: names
// starting with "~" and names already listed are left out.
void fillTableList(TBrindle& f) {
    for (const QStringList* names : {&f.KADDatabase->TableNames(), &f.KADDatabase->QueryDefNames()}) {
        for (const QString& name : *names) {
            if (!name.startsWith('~') && f.TableList->findText(name, Qt::MatchFixedString) < 0)
                f.TableList->addItem(name);
        }
    }
    f.HideTablesOfRole();
}

// The item of the table list that a table name selects. A folder source's entry names a file
// ("zones.txt", "people.dbf"); the engine lists it as "zones#txt" or "people".
int tableIndex(const QComboBox& list, const QString& name) {
    const int dot = name.lastIndexOf('.');
    for (const QString& candidate : {name, QString(name).replace('.', '#'), dot > 0 ? name.left(dot) : QString()}) {
        const int index = candidate.isEmpty() ? -1 : list.findText(candidate, Qt::MatchFixedString);
        if (index >= 0)
            return index;
    }
    return -1;
}

}  // namespace

void TBrindle::ChangeDB(TTableObj& entry, bool keepConnection) {
    if (!OpenACTDatabase(true))
        return;
    int loginsAsked = 0;
    const TBusyCursor busy;
    const auto restore = qScopeGuard([this] { KADDatabase->OnLogin = nullptr; });

    if (!keepConnection)
        closeTables(*this);
    edSearch->clear();
    for (QWidget* w : std::initializer_list<QWidget*>{chkIncremental, SearchLbl, edSearch, TableList})
        w->setVisible(true);

    if (!keepConnection) {
        KADDatabase->SetConnected(false);
        if (KADDatabase->Database() != entry.DatabasePath)
            ReleaseExcel();
        KADDatabase->SetDatabase(entry.DatabasePath);
        DefaultDB = entry.DatabasePath;
        CurrentDB = entry.DatabasePath;
        KADDatabase->OnLogin = nullptr;
        LoginCancelled = false;
        KADDatabase->SetDatabaseParameters(QString());

        while (!KADDatabase->Connected()) {
            const int askedBefore = loginsAsked;
            try {
                attemptConnection(*this);
            } catch (...) {
                const QString message = ExceptionMessage();
                DebugTrace(QStringLiteral("KADDatabase.Connected Except : ") + message);
                if (LoginCancelled)
                    return;  // the user gave up the login: the tables stay closed
                // The login is asked for on the next attempt; an attempt that failed for a
                // password without asking would fail the same way for ever.
                const bool loginBound = static_cast<bool>(KADDatabase->OnLogin);
                if (!message.contains(QLatin1String("password")) || (loginBound && loginsAsked == askedBefore))
                    break;
                KADDatabase->OnLogin = [this, &loginsAsked](TKADaoDatabase& sender, TStringList& params) {
                    ++loginsAsked;
                    KADDatabaseLogin(sender, params);
                };
            }
        }
    }

    if (DataSource->DataSet() != KADTable.get())
        DataSource->SetDataSet(KADTable.get());
    if (keepConnection) {
        ApplyUserPermissions();
        return;
    }

    fillTableList(*this);
    const QString source = MaskPasswords(SourceSite.isEmpty() ? entry.DatabasePath : SourceSite);
    if (TableList->count() == 0) {
        WarnBox(QStringLiteral("Could not establish connection with: ") + source);
        return;
    }
    try {
        if (entry.TableName.isEmpty() && !DefaultTable.isEmpty())
            entry.TableName = DefaultTable;
        const int index = entry.TableName.isEmpty() ? 0 : std::max(0, tableIndex(*TableList, entry.TableName));
        entry.TableName = TableList->itemText(index);
        KADTable->SetTableName(QString());
        KADTable->SetFilter(QString());
        TableList->setCurrentIndex(index);
        TableListChange();
    } catch (...) {
        WarnBox(QStringLiteral("Could not open: ") + source + QStringLiteral("\r\n") + ExceptionMessage());
    }
    ApplyUserPermissions();
}

void TBrindle::FillTableList() { fillTableList(*this); }

void TBrindle::KADDatabaseLogin(TKADaoDatabase& sender, TStringList& loginParams) {
    TLoginDlg dialog;
    dialog.dbLbl->setText(MaskPasswords(WatchedSourceFile.isEmpty() ? sender.Database() : WatchedSourceFile));
    const std::pair<const char*, QLineEdit*> edits[] = {
        {"USER NAME", dialog.Username}, {"PASSWORD", dialog.Password}, {"DBPASSWORD", dialog.dbPassword}};
    for (const auto& [name, edit] : edits)
        if (loginParams.IndexOfName(QLatin1String(name)) >= 0)
            edit->setText(loginParams.Values(QLatin1String(name)));
    Ui().Beep();
    if (Ui().ShowModal(dialog) != mrOk) {
        LoginCancelled = true;
        return;
    }
    loginParams.Clear();
    for (const auto& [name, edit] : edits)
        loginParams.Add(QLatin1String(name) + '=' + edit->text());
}

void TBrindle::ReleaseExcel() {
    if (ExcelApp.Type() != VT_DISPATCH || ExcelAttached)
        return;
    try {
        ExcelApp.Get(QStringLiteral("Workbooks")).Call(QStringLiteral("Close"));
        ExcelApp.Call(QStringLiteral("Quit"));
    } catch (...) {
        DebugTrace(QStringLiteral("ReleaseExcel: ") + ExceptionMessage());
    }
    ExcelApp = OleVariant();
}
