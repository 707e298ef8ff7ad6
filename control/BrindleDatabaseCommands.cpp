// The commands on the linked database as a whole: unlinking it, reading its definitions and
// rows again, and linking tables of an ODBC data source into it.
#include "control/BrindleImpl1.h"
#include "control/BrindleLinks.h"

#include "control/HelperU.h"
#include "control/Permissions.h"
#include "dataview/LinkTableU.h"
#include "platform/db/KADaoLinker.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/Panel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>

using namespace plat;

namespace {

// The table definition behind the linked table; null for a saved query or a closed database.
dao::TableDefPtr linkedTableDef(const TBrindle& f) {
    const dao::DatabasePtr database = f.KADDatabase->CoreDatabase();
    const QString name = f.KADTable->TableName();
    if (!database || name.isEmpty())
        return nullptr;
    return database->DbTableDefs()->Item(name);
}

}  // namespace

void TBrindle::UnlinkthisDatabase1Click() {
    if (!RoleAllows(opt::capChangeDatabase))
        return;
    if (Ui().MessageBox(QStringLiteral("Permanently unlink this database from ACT!?\r\nAre you sure?"), gProductTitle,
                        MB_YESNO | MB_ICONQUESTION | MB_TOPMOST | MB_SETFOREGROUND) != IDYES)
        return;
    ForgetLinkedDatabase(*this);
    ApplyUserPermissions();
    WriteINI();
}

void ForgetLinkedDatabase(TBrindle& f) {
    for (db::TKADaoTable* table : {f.KADTable.get(), f.KADTable2.get()})
        if (table->Active())
            table->Close();
    f.KADDatabase->SetConnected(false);
    f.KADDatabase->SetDatabase(QString());
    f.TableList->clear();
    f.DetailList->clear();
    // The record's linked database and the stored default go too: a reload notification or
    // the next start-up must not link the database again.
    f.DBList->Clear();
    f.DefaultDB.clear();
    f.CurrentDB.clear();
    f.DefaultTable.clear();
}

// Reads the database's definitions and the table's rows again. A table linked to a server is
// linked again first, so that a changed server table shows its columns; nothing is written.
void TBrindle::RefreshDatabase1Click() {
    KADDatabase->RefreshDefinitions();
    try {
        const dao::TableDefPtr definition = linkedTableDef(*this);
        if (definition && (definition->Attributes() & dao::dbAttachedODBC)) {
            if (KADTable->State() != db::dsEdit && KADTable->State() != db::dsInsert) {
                KADDatabase->Idle();
                KADDatabase->RefreshLink(KADDatabase->Database(), KADTable->TableName(), definition->Connect());
                KADTable->Refresh();
                KADDatabase->RefreshDatasets();
            }
        } else if (KADTable->Active()) {
            KADTable->Refresh();
            KADDatabase->RefreshDatasets();
        }
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT RefreshDatabase1Click: ") + ExceptionMessage());
    }
    try {
        KADTableAfterPost(*KADTable);
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT RefreshDatabase1Click AfterPost: ") + ExceptionMessage());
    }
}

void TBrindle::NavigatorRefreshClick() { KADDatabase->RefreshDefinitions(); }

void TBrindle::LinkExternalTable1Click() {
    try {
        if (!KADDatabase->Connected())
            return;
        // The source: an ODBC data source the user picks, connected with its saved login or, when
        // the driver wants one, the login the user gives.
        TKADaoDatabase source;
        source.SetDatabaseType(QStringLiteral("ODBC"));
        source.SetUseODBCDialog(true);
        if (!source.ChooseDatabase() || source.Database().isEmpty())
            return;
        const bool cancelledBefore = LoginCancelled;
        const auto restore = qScopeGuard([&] { LoginCancelled = cancelledBefore; });
        LoginCancelled = false;
        for (int attempt = 0; !source.Connected(); ++attempt) {
            try {
                source.SetConnected(true);
            } catch (...) {
                const QString message = ExceptionMessage();
                DebugTrace(QStringLiteral("LinkExternalTable1Click: ") + MaskPasswords(message));
                if (LoginCancelled || attempt >= 3 || !message.contains(QLatin1String("password"), Qt::CaseInsensitive))
                    return;
                source.OnLogin = [this](TKADaoDatabase& sender, TStringList& params) { KADDatabaseLogin(sender, params); };
            }
        }
        // The linker lists the source's tables with their schemas and links the chosen ones.
        db::TKADaoLinker linker(KADDatabase.get());
        linker.FileName = source.ConnectString();
        source.SetConnected(false);
        QStringList available;
        for (const QString& name : linker.SourceTables())
            if (!name.startsWith('~') && !name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
                available << name;
        if (available.isEmpty())
            return;

        TLinkTableDlg dialog(this);
        dialog.ListBox1->addItems(available);
        if (Ui().ShowModal(dialog) != mrOk)
            return;
        const QStringList chosen = dialog.SelectedTables();
        if (chosen.isEmpty())
            return;
        QString newName, failure;
        for (const QString& table : chosen) {
            const QString wanted = dialog.Edit1->text().trimmed();
            if (!wanted.isEmpty() && !KADDatabase->TableNames().contains(wanted, Qt::CaseInsensitive))
                newName = wanted;
            linker.TableName = table;
            linker.NewTableName = newName;
            try {
                // The engine keeps the link's password in the saved-login store, not in the link.
                linker.LinkTable();
            } catch (...) {
                failure = QStringLiteral("Could not link \"%1\": %2").arg(table, MaskPasswords(ExceptionMessage()));
                break;
            }
        }

        panCounter->SetCaption(QStringLiteral("0/0"));
        TableList->clear();
        ApplyUserPermissions();
        ContactChange(CurrentRecordID, true);
        ApplyUserPermissions();
        if (!failure.isEmpty())
            WarnBox(failure);
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT LinkExternalTable1Click: ") + MaskPasswords(ExceptionMessage()));
    }
}
