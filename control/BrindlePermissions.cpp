// The user's role and what it allows; the System Options command.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"
#include "control/Permissions.h"
#include "dataview/OptionsDlg.h"
#include "platform/com/OleVariant.h"
#include "platform/files/Files.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DBNavigator.h"
#include "platform/widgets/Panel.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

using namespace plat;

namespace {

constexpr DISPID kTabPosition = 25;

// A button of the toolbar shows through the toolbar's action that holds it.
void showTool(QToolBar* bar, QWidget* tool, bool visible) {
    for (QAction* action : bar->actions())
        if (bar->widgetForAction(action) == tool) {
            action->setVisible(visible);
            return;
        }
    tool->setVisible(visible);
}

}  // namespace

bool TBrindle::RoleAllows(int capability) const {
    if (capability < 1 || capability > opt::kCapabilityCount)
        return false;
    const bool allowed = opt::ReadCapabilities(SettingsPath, UserRole)[capability - 1];
    if (!allowed)
        DebugTrace(QStringLiteral("RoleAllows: capability %1 is off for %2").arg(capability).arg(UserRoleName));
    return allowed;
}

void TBrindle::SetRoleFromName(const QString& roleText) {
    UserRole = opt::RoleOfName(roleText);
    UserRoleName = opt::RoleName(UserRole);
}

void TBrindle::SetRoleFromPrivilege(int privilege) {
    UserRole = opt::RoleOfPrivilege(privilege);
    UserRoleName = opt::RoleName(UserRole);
}

QString TBrindle::ShownDatabasePath() const { return WithoutPasswords(KADDatabase->Database()); }

void TBrindle::HideTablesOfRole() {
    const QString section = opt::TablesSection(KADDatabase->Database(), UserRoleName);
    for (int i = TableList->count() - 1; i >= 0; --i)
        if (!opt::TableVisible(SettingsPath, section, TableList->itemText(i)))
            TableList->removeItem(i);
}

// The role's capabilities show or hide the commands; the commands that work on the linked
// table are usable exactly while it is open. Each command asks RoleAllows itself as well.
void TBrindle::ApplyUserPermissions() {
    const opt::TCapabilities caps = opt::ReadCapabilities(SettingsPath, UserRole);
    const auto allows = [&caps](int capability) { return caps[capability - 1]; };

    showTool(ToolBar, OpenDBBtn, allows(opt::capChangeDatabase));
    UnlinkthisDatabase1->setEnabled(allows(opt::capChangeDatabase));
    showTool(ToolBar, NewDBBtn, allows(opt::capCreateTables));
    Delete->setVisible(allows(opt::capDeleteTables));
    showTool(ToolBar, SQLBtn, allows(opt::capDefineQueries));
    showTool(ToolBar, LinkDBBtn, allows(opt::capMasterDetail));
    const bool edit = allows(opt::capEditData);
    for (QToolButton* button : {UpdateBtn, TransActionBtn, SyncDBBtn})
        showTool(ToolBar, button, edit);
    // Without the right to edit, neither grid nor the form view changes a row, and the
    // navigators' Insert and Delete do nothing (the master's Insert appends through the
    // transfer, which asks the role itself).
    for (TDBNavigator* navigator : {Navigator, Navigator2}) {
        navigator->Button(nbInsert)->setVisible(edit);
        navigator->Button(nbDelete)->setVisible(edit);
        const auto refuse = [] { DebugTrace(QStringLiteral("Navigator: editing is off for this role")); };
        navigator->SetButtonHandler(nbDelete, edit ? std::function<void()>() : refuse);
    }
    Navigator2->SetButtonHandler(nbInsert, edit ? std::function<void()>() : [] {
        DebugTrace(QStringLiteral("Navigator2: editing is off for this role"));
    });
    Grid1->SetReadOnly(!edit);
    Grid2->SetReadOnly(!edit || bReadOnlyTable);
    showTool(ToolBar, FormsBtn, allows(opt::capForms));
    showTool(ToolBar, ReportsBtn, allows(opt::capReports));

    const bool open = KADTable->Active();
    for (QWidget* control : std::initializer_list<QWidget*>{FormViewBtn, SQLBtn, LinkDBBtn, SyncDBBtn, TransActionBtn,
                                                             UpdateBtn, FormsBtn, ReportsBtn, Grid1, panCounter, Navigator,
                                                             edSearch, TableList, ModeBtn})
        control->setEnabled(open);
    TransActionBtn->setEnabled(open && edit);
    Delete->setEnabled(open);
    if (!open)
        panCounter->SetCaption(QStringLiteral("0/0"));
    chkIncremental->setEnabled(open);
    chkIncremental->setChecked(open);
}

void TBrindle::Options1Click() {
    if (UserRole != opt::roleAdministrator) {
        DebugTrace(QStringLiteral("Options1Click: for administrators only"));
        return;
    }
    // What the control holds now is stored first, so that reading the settings back after
    // the dialog loses none of it.
    WriteINI();
    TOptionsDlg dialog(this);
    dialog.bACT2005 = bACT2005;
    dialog.KADDatabase = KADDatabase.get();
    dialog.DatabasePath = ShownDatabasePath();
    dialog.dbLbl->setText(WatchedSourceFile.isEmpty() ? dialog.DatabasePath : WithoutPasswords(WatchedSourceFile));
    dialog.SettingsFolder = SettingsPath;
    dialog.DefFolder->setText(SettingsPath);
    dialog.TabPosSpin->setValue(iTabPos);
    if (bACT2005) {
        try {
            iTabPos = ACTNet.Invoke(kTabPosition, DISPATCH_METHOD, {Variant(-1)}).ToInt();
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT Options1Click TabPosition: ") + ExceptionMessage());
            iTabPos = 0;
        }
        if (iTabPos <= 0)
            iTabPos = 10;
        dialog.TabPosSpin->setValue(iTabPos);
    } else {
        dialog.TabPosSpin->hide();
        dialog.TabPosLbl->hide();
    }

    if (Ui().ShowModal(dialog) == mrOk) {
        const int mode = iMode;
        const bool modePending = ModeChangePending;
        ReadINI(false);
        iMode = mode;
        ModeChangePending = modePending;
        const QString layout = KADTable->TableOrQueryName();
        if (!layout.isEmpty())
            MyLoadLayout(Grid1, layout);
        if (bACT2005 && dialog.TabPosSpin->value() != iTabPos) {
            iTabPos = dialog.TabPosSpin->value();
            try {
                ACTNet.Invoke(kTabPosition, DISPATCH_METHOD, {Variant(iTabPos)});
            } catch (...) {
                DebugTrace(QStringLiteral("EXCEPT Options1Click TabPosition: ") + ExceptionMessage());
            }
        }
        // The folder moves before the settings are written, so that they name the new one.
        SettingsPath = dialog.SettingsFolder;
        WriteINI();
        HideTablesOfRole();
        if (dialog.AddFields)
            PostMessage(Handle(), UM_ADDACTFIELDS, 0, 0);
        if (dialog.DeleteFields)
            PostMessage(Handle(), UM_DELETEFIELDS, 0, 0);
    }
    ApplyUserPermissions();
}
