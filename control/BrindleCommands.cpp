// The host command channel: the texts the hosts write into Caption, and the control's
// message table.
#include "control/BrindleImpl1.h"
#include "control/BrindleLinks.h"
#include "control/HelperU.h"

#include "platform/files/Files.h"
#include "platform/files/Folders.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/widgets/ListBox.h"

#include <QAction>
#include <QScopeGuard>
#include <QSignalBlocker>

using namespace plat;

namespace {

// Dispatch ids of the plug-in object.
constexpr DISPID kGetDatabaseFile = 9, kGetDataFolder = 10, kGetUserRole = 28, kGetViewType = 42;

const QString kDollars = QStringLiteral("$$");

// A text that becomes part of a file name: separators and control characters would lead the
// name out of its folder, so they become "_".
QString FileNamePart(QString text) {
    for (QChar& c : text)
        if (c == '/' || c == '\\' || c.unicode() < 0x20)
            c = '_';
    return text;
}

}  // namespace

QString TBrindle::ExceptionMessage() {
    try {
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

TBrindle::THostCommand TBrindle::ParseHostCommand(const QString& text) {
    THostCommand command{text, text, {}};
    if (text.startsWith(QLatin1String("ACTDBFN:"))) {
        command.Keywords = QStringLiteral("ACTDBFN:");
        return command;
    }
    const int open = text.indexOf(kDollars);
    if (open < 0)
        return command;
    const int close = text.indexOf(kDollars, open + 2);
    if (close < 0) {
        command.Keywords = text.left(open);  // an unclosed tab name runs to the end
        return command;
    }
    command.TabName = text.mid(open + 2, close - open - 2);
    // A line break joins the two parts so that no keyword forms across the cut.
    command.Keywords = text.left(open) + '\n' + text.mid(close + 2);
    return command;
}

HRESULT TBrindle::Set_Caption(const QString& text) {
    try {
        DebugTrace(text);
        const THostCommand command = ParseHostCommand(text);
        // ACT! 6 start-up: once in the life of the control, however often the page writes it.
        if (text == QLatin1String("Create") && !Act6StartRequested) {
            Act6StartRequested = true;
            bACT2005 = false;
            SetCaption(text);
            PostMessage(Handle(), UM_STARTUP, 0, 0);
            return S_OK;
        }
        SetCaption(text);
        if (command.Has(":TRIGGER")) {
            PostMessage(Handle(), UM_DATAEXCHANGE, 1, 0);
            return S_OK;
        }
        if (command.Has("Updated:") && bInfiltermode)
            return S_OK;
        // A plug-in start-up; after a tear-down it starts the control again.
        const bool start = text.startsWith(QLatin1String("ACTDBFN:")) ||
                           (text == QLatin1String("SHOW") && (!bACT2005 || TornDown));
        if (StartupPending || (TornDown && !start)) {
            if (!StartupPending && bACT2005)
                WriteINI();
            return S_OK;
        }
        if (start) {
            if (text.startsWith(QLatin1String("ACTDBFN:")))
                ACTDbFile = text.mid(text.indexOf(':') + 1);
            bACT2005 = true;
            ACT2005Mode = true;
            PostMessage(Handle(), UM_STARTUP, 0, 0);
            TornDown = false;
            StartupPending = true;
            return S_OK;
        }
        if (text == QLatin1String("Create"))
            return S_OK;
        try {
            if (command.Has("finis")) {
                DestroyAXForm();
                return S_OK;
            }
            if (SkipNextCaption) {
                SkipNextCaption = false;
                return S_OK;
            }
            if (command.Has("VantorTools")) {
                if (ACTNetExists())
                    PostMessage(Handle(), UM_TOOLSDIALOG, 0, 0);
                return S_OK;
            }
            if (command.Has("PostTransaction:")) {
                if (ACTNetExists())
                    PostMessage(Handle(), UM_TRANSACTION, 0, 0);
                return S_OK;
            }
            if (command.Has("NewHistory:")) {
                NewHistory(text);
                return S_OK;
            }
            RecordNotification(command);
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT Set_Caption: ") + ExceptionMessage());
        }
        return S_OK;
    } catch (...) {
        return HResultFromCurrentException();
    }
}

void TBrindle::RecordNotification(const THostCommand& command) {
    bTabActive = true;
    // Notifications are the plug-in's. Under ACT! 6 (whose start-up sends the first one too)
    // the ACT! 6 connection follows the record, even where the plug-in is installed as well.
    if (!bACT2005)
        return;
    if (!ACTNetExists() && (!HookBrowser() || !ACTNetExists()))
        return;

    LastCaption = command.Text;
    const int roleBefore = UserRole;
    QString roleText;
    try {
        roleText = VarToStr(ACTNet.Invoke(kGetUserRole, DISPATCH_METHOD));
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT RecordNotification role: ") + ExceptionMessage());
    }
    SetRoleFromName(roleText);
    Options1->setEnabled(UserRole == 2);
    if (UserRole != roleBefore)
        ApplyUserPermissions();
    const bool reload = command.Has("$$RELOAD$$");

    if (command.Has("Updated:")) {
        if (!bInTransaction) {
            // The transfer writes the row; its own save must not write back into ACT!.
            auto afterPost = std::exchange(KADTable->AfterPost, nullptr);
            try {
                ACTUpdateEvent(QString(), false, false);
            } catch (...) {
                KADTable->AfterPost = afterPost;
                throw;
            }
            KADTable->AfterPost = afterPost;
            bInTransaction = false;
        }
        return;
    }

    const QString viewType = VarToStr(ACTNet.Invoke(kGetViewType, DISPATCH_METHOD));
    if (command.Has("ContactChanged:") || viewType == QLatin1String("Act.UI.IContactDetailView")) {
        dbIndex = 0;
        RecordType = 1;
    }
    if (command.Has("GroupChanged:") || viewType == QLatin1String("Act.UI.IGroupDetailView")) {
        dbIndex = 3;
        RecordType = 3;
    }
    if (command.Has("CompanyChanged:") || viewType == QLatin1String("Act.UI.ICompanyDetailView")) {
        dbIndex = 5;
        RecordType = 8;
    }
    if (RecordType != 1 && RecordType != 3 && RecordType != 8)
        RecordType = 1;

    ActiveTableName = TableList->currentText();
    CurrentDB = KADDatabase->Connected() ? KADDatabase->Database() : QString();

    if (command.Has("ACT2005:") && (ACTDbFile.isEmpty() || !FileExists(ACTDbFile))) {
        try {
            ACTDbFile = VarToStr(ACTNet.Invoke(kGetDatabaseFile, DISPATCH_METHOD));
        } catch (...) {
        }
    }
    if (ACTDataPath.isEmpty()) {
        EnsureTrailingBackslash(VarToStr(ACTNet.Invoke(kGetDataFolder, DISPATCH_METHOD)), ACTDataPath);
        if (ACTDataPath.isEmpty())
            ACTDataPath = GetTempPath();
    }

    const QString table = RecordType == 3   ? QStringLiteral("TBL_GROUP")
                          : RecordType == 8 ? QStringLiteral("TBL_COMPANY")
                                            : QStringLiteral("TBL_CONTACT");
    const QString nameField = RecordType == 3 || RecordType == 8 ? QStringLiteral("NAME") : QStringLiteral("FULLNAME");
    QString folder;
    EnsureTrailingBackslash(SettingsPath, folder);
    const QString database = ExtractFileName(ACTDbFile);
    const QString settingsINI =
        folder + FileNamePart(database.left(database.indexOf('.')) + table + "_" + command.TabName + ".INI");

    // Each record type and each tab has its own settings: leaving one file saves it (still
    // under the old record type's names) before the other is read.
    const bool switching =
        RecordType != PrevRecordType || settingsINI.compare(SettingsINI, Qt::CaseInsensitive) != 0;
    const bool closing = switching && !SettingsINI.isEmpty() && KADTable->Active();
    // The controls that need an open master were set while it was closed for the switch: they
    // follow it again once this notification has opened it anew (or left it closed).
    const auto followMaster = qScopeGuard([this, closing] {
        try {
            if (closing)
                ApplyUserPermissions();
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT RecordNotification permissions: ") + ExceptionMessage());
        }
    });
    if (switching && !SettingsINI.isEmpty()) {
        // The master closes while the old file is the settings file, so that its layout and its
        // detail choice go there; the choice is then let go, so that no later save writes it
        // into the new file, whose own choice the next selection takes.
        try {
            KADTable->Close();
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT RecordNotification close: ") + ExceptionMessage());
        }
        WriteINI();
        const QSignalBlocker quiet(DetailList);
        DetailList->setCurrentIndex(-1);
    }
    ACTTableName = table;
    ACTNameField = nameField;
    SettingsINI = settingsINI;

    if (switching) {
        // A file that names no database (one unlinked under this tab) lets the connection go:
        // a database linked under another file must not come back through this one. A file
        // that does not name the key yet (a view seen for the first time) keeps it.
        const TIniFile settings(SettingsINI);
        const QString setup = QStringLiteral("Setup"), named = QStringLiteral("DefaultDB");
        if (KADDatabase->Connected() && settings.ValueExists(setup, named) && settings.ReadString(setup, named, QString()).isEmpty()) {
            ForgetLinkedDatabase(*this);
            CurrentDB.clear();
            ActiveTableName.clear();
        }
        ReadINI(true);
        if (!DefaultTable.isEmpty()) {
            const QSignalBlocker quiet(TableList);
            TableList->setCurrentText(DefaultTable);
            ActiveTableName = DefaultTable;
        }
        ReadACT2005Fields();
    } else if (reload) {
        ReadACT2005Fields();
    }
    if (reload)
        ShowAfterReload();
    PrevRecordType = RecordType;

    if (command.Text.startsWith(QLatin1String("ACT2005:"))) {
        const QString rest = command.Text.mid(8).trimmed();
        LastCaption = rest.left(rest.indexOf(','));
    }

    if (!CurrentDB.isEmpty() && CurrentDB != DefaultDB && !DefaultDB.isEmpty()) {
        DBList->Clear();
        OpenNewDB(DefaultDB);
        return;
    }
    const QString defaultTable = DefaultTable;
    if (!LastCaption.isEmpty() && bTabActive) {
        try {
            ContactChange(QString(), reload);
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT ContactChange: ") + ExceptionMessage());
        }
    }
    DefaultTable = defaultTable;
    // Settings read anew name their own link pairs: the table is set up again.
    if (ActiveTableName.isEmpty() || (!reload && !switching && ActiveTableName == DefaultTable))
        return;
    const int index = TableList->findText(DefaultTable);
    if (index >= 0) {
        const QSignalBlocker quiet(TableList);
        TableList->setCurrentIndex(index);
    }
    TableListChange();
}

void TBrindle::NewHistory(const QString&) {}

void TBrindle::UMReapplyCaption() { OleCheck(Set_Caption(Caption())); }

void TBrindle::BindMessages() {
    // The control's private messages and their handlers.
    using Run = void (*)(TBrindle& form, WPARAM wParam, LPARAM lParam);
    static const std::pair<UINT, Run> table[] = {
        {UM_REAPPLYCAPTION, [](TBrindle& f, WPARAM, LPARAM) { f.UMReapplyCaption(); }},
        {UM_CONTACTCHANGED, [](TBrindle& f, WPARAM, LPARAM) { f.UMContactChanged(); }},
        {UM_TRANSACTION, [](TBrindle& f, WPARAM, LPARAM) { f.UMTransaction(); }},
        {UM_DETAILCHOICE, [](TBrindle& f, WPARAM, LPARAM) { f.UMDetailChoice(); }},
        {UM_REINDEXSALES, [](TBrindle& f, WPARAM, LPARAM) { f.UMReindexSales(); }},
        {UM_NAVIGATEHOME, [](TBrindle& f, WPARAM, LPARAM) { f.UMNavigateHome(); }},
        {UM_DELETESELECTED, [](TBrindle& f, WPARAM, LPARAM grid) { f.UMDeleteSelected(grid); }},
        {UM_ADDACTFIELDS, [](TBrindle& f, WPARAM, LPARAM) { f.UMAddACTFields(); }},
        {UM_NEWTABLE, [](TBrindle& f, WPARAM, LPARAM) { f.UMNewTable(); }},
        {UM_STARTUP, [](TBrindle& f, WPARAM, LPARAM) { f.UMStartup(); }},
        {UM_DATAEXCHANGE, [](TBrindle& f, WPARAM unattended, LPARAM) { f.UMdataexchange(unattended); }},
        {UM_TOGGLEMODE, [](TBrindle& f, WPARAM, LPARAM) { f.UMToggleMode(); }},
        {UM_DELETEFIELDS, [](TBrindle& f, WPARAM, LPARAM) { f.UMDeleteFields(); }},
        {UM_TOOLSDIALOG, [](TBrindle& f, WPARAM, LPARAM) { f.UMToolsDialog(); }},
        {UM_CREATETABLESJOB, [](TBrindle& f, WPARAM, LPARAM) { f.UMCreateTablesJob(); }},
        {UM_HOSTRECORDCHANGED, [](TBrindle& f, WPARAM, LPARAM) { f.UMHostRecordChanged(); }},
        {UM_ACTECHODONE, [](TBrindle& f, WPARAM, LPARAM) { f.UMACTEchoDone(); }},
    };
    for (const auto& [msg, run] : table)
        MessageWindow().On(msg, [this, run](WPARAM wParam, LPARAM lParam) -> LRESULT {
            run(*this, wParam, lParam);
            return 0;
        });
}
