// Deleting a linked table (or saved query) with everything the control keeps for it.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"
#include "control/Permissions.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/registry/Registry.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/Panel.h"

#include <QDir>
#include <QScopeGuard>
#include <QToolButton>

using namespace plat;

namespace {

// The per-table files: maps and history maps, query parameters, the link and lookup files of
// the three views, the blank list and the field selection of the contact view.
const char* const kTableFileExtensions[] = {".aag", ".agh", ".aah", ".aap", ".aal", ".aaf", ".aam", ".aaa",
                                            ".aas", ".anh", ".anc", ".agl", ".acl", ".lgl", ".lcl", ".lal", ".aab"};

QString FilteredName(const QString& name) {
    QString filtered;
    FilterNameChars(name, filtered);
    return filtered;
}

}  // namespace

void TBrindle::DeleteTableFiles(const QString& tableName, const QStringList& otherNames) {
    const QString base = FilteredName(tableName);
    if (base.isEmpty())
        return;
    // Names that filter to the same text share the files ("Order's" and "Orders"): they stay
    // while another table or query of that name is there.
    for (const QString& other : otherNames)
        if (other.compare(tableName, Qt::CaseInsensitive) != 0 &&
            FilteredName(other).compare(base, Qt::CaseInsensitive) == 0)
            return;
    QString folder;
    EnsureTrailingBackslash(SettingsPath, folder);
    QStringList keys{base + ACTTableName};
    for (const char* table : {"TBL_CONTACT", "TBL_GROUP", "TBL_COMPANY"})
        if (!keys.contains(base + QLatin1String(table), Qt::CaseInsensitive))
            keys.append(base + QLatin1String(table));
    const QDir settings(folder);
    for (const QString& key : std::as_const(keys)) {
        for (const char* extension : kTableFileExtensions) {
            const QString file = folder + key + QLatin1String(extension);
            if (FileExists(file))
                DeleteFile(file);
        }
        // Detail-link files: the key, the detail's name and "dal", filtered together.
        for (const QString& file : settings.entryList({key + QStringLiteral("*dal")}, QDir::Files))
            DeleteFile(folder + file);
        if (!SettingsINI.isEmpty() && FileExists(SettingsINI))
            TIniFile(SettingsINI).EraseSection(key);
        DeleteRegistryTree(HKEY_CURRENT_USER, QStringLiteral("\\Software\\") + key + QStringLiteral("1"));
    }
    if (!LayoutINIFN.isEmpty() && FileExists(LayoutINIFN))
        TIniFile(LayoutINIFN).EraseSection(tableName);
}

void TBrindle::DeleteClick() {
    if (!RoleAllows(opt::capDeleteTables))
        return;
    if (Ui().MessageDlg(QStringLiteral("Permanently delete this table from the database?\r\nAre you sure?"),
                        mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    const auto permissions = qScopeGuard([this] { ApplyUserPermissions(); });
    const QString name = TableList->currentText();
    if (name.isEmpty())
        return;
    try {
        LinkACTFields.Clear();
        KADTable->SetMasterFields({});
        KADTable->Close();
        KADTable->SetTableName(QString());
        KADTable2->Close();
        KADTable2->SetTableName(QString());
        if (KADDatabase->QueryDefNames().contains(name, Qt::CaseInsensitive))
            KADDatabase->DeleteQueryDef(name);
        else
            KADDatabase->DeleteTable(name);
    } catch (...) {
        WarnBox(QStringLiteral("The table \"") + name + QStringLiteral("\" could not be deleted:\r\n") + ExceptionMessage());
        // The table stays: show it again as it was.
        try {
            TableListChange();
        } catch (...) {
        }
        return;
    }
    TableList->clear();
    FillTableList();
    panCounter->SetCaption(QStringLiteral("0/0"));
    SyncDBBtn->setEnabled(false);
    TransActionBtn->setEnabled(false);
    UpdateBtn->setEnabled(false);
    Grid2->hide();
    if (TableList->count() > 0) {
        TableList->setCurrentIndex(0);
        TableListChange();
    }
    DeleteTableFiles(name, KADDatabase->TableNames() + KADDatabase->QueryDefNames());
}
