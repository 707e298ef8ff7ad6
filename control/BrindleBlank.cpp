// Fields blanked after a transaction: the blank list of the active table, its chooser, and
// the clearing of the listed fields in the ACT! record shown.
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "control/TransferU.h"

#include "datasources/FSelU.h"
#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/files/Files.h"
#include "platform/ui/UiServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>

using namespace plat;

namespace {

constexpr DISPID kSetContactData = 2, kUpdateRecord = 16;
constexpr int kTimeType = 9;
const char* const kAct6Entities[] = {"Contact", "Activity", "Sales", "Group", "NoteHistory"};

}  // namespace

QString TBrindle::BlankListFile() const {
    const QString key = GetSettingsKey(*KADTable);
    if (key.isEmpty())
        return QString();
    QString folder;
    EnsureTrailingBackslash(SettingsPath, folder);
    return folder + key + QStringLiteral(".aab");
}

void TBrindle::ChooseBlankFields() {
    const QString file = BlankListFile();
    if (file.isEmpty())
        return;
    TStringList chosen;
    if (FileExists(file))
        chosen.LoadFromFile(file);

    TFieldSelDlg dialog(this);
    dialog.HelpFolder = InstallFolder;
    QStringList offered = AllACTFieldNames.toQStringList();
    for (const QString& name : chosen.toQStringList())
        if (offered.contains(name, Qt::CaseInsensitive)) {
            TFieldSelDlg::AddItem(dialog.DstList, name);
            offered.removeIf([&](const QString& o) { return o.compare(name, Qt::CaseInsensitive) == 0; });
        }
    for (const QString& name : offered)
        TFieldSelDlg::AddItem(dialog.SrcList, name);
    dialog.UpdateButtons();
    dialog.BackBtn->hide();
    dialog.AlwaysUseChk->show();
    dialog.AlwaysUseChk->setChecked(bAlwaysBlank);
    dialog.Label1->hide();
    dialog.PhoneFormatList->hide();
    dialog.setWindowTitle(QStringLiteral("Select the ACT! fields you wish to clear after tranaction is posted"));
    dialog.DstLabel->setText(QStringLiteral("ACT! Fields to Blank"));
    if (Ui().ShowModal(dialog) != mrOk)
        return;
    bAlwaysBlank = dialog.AlwaysUseChk->isChecked();
    TStringList(TFieldSelDlg::Names(dialog.DstList)).SaveToFile(file);
}

void TBrindle::BlankFields1Click() {
    try {
        ChooseBlankFields();
    } catch (...) {
        WarnBox(ExceptionMessage());
    }
}

void TBrindle::BlankACTFields() {
    const QString file = BlankListFile();
    if (file.isEmpty() || !FileExists(file))
        return;
    TStringList names;
    names.LoadFromFile(file);
    if (names.Count() == 0)
        return;
    OleVariant fields;
    if (!bACT2005) {
        if (dbIndex < 0 || dbIndex > 4)
            return;
        fields = ACTDatabase.Get(QLatin1String(kAct6Entities[dbIndex])).Get(QStringLiteral("Fields"));
    }
    for (int i = 0; i < names.Count(); ++i) {
        try {
            if (bACT2005) {
                const QString column = ACTFieldToColumn(dbIndex, names[i]);
                if (column.isEmpty())
                    continue;
                const qsizetype dot = column.indexOf('.');
                ACTNet.Invoke(kSetContactData, DISPATCH_METHOD,
                              {Variant(QString()), Variant(dot < 0 ? column : column.left(dot)),
                               Variant(dot < 0 ? QString() : column.mid(dot + 1)), Variant(QString())});
                continue;
            }
            const int id = fields.Call(QStringLiteral("FieldID"), names[i]).ToInt();
            if (id < 0)
                continue;
            // A time field cannot be empty in ACT! 6: it gets the time of the blanking.
            const QString value = fields.Call(QStringLiteral("Type"), id).ToInt() == kTimeType
                                      ? ACT6TimeText(Now())
                                      : QString();
            ContactViewObj.Call(QStringLiteral("SetField"), id, value);
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT BlankACTFields: ") + ExceptionMessage());
        }
    }
    try {
        if (bACT2005) {
            SkipNextCaption = true;
            ACTNet.Invoke(kUpdateRecord, DISPATCH_METHOD);
        } else if (iMode == 1) {
            ContactViewObj.Call(QStringLiteral("Update"));
            ExpectACTEcho();
        }
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT BlankACTFields: ") + ExceptionMessage());
    }
}
