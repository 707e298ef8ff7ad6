#include "exchange/UpdateWizU.h"

#include "exchange/MapLines.h"
#include "platform/inifiles/IniFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/UiServices.h"

using namespace plat;

namespace {

template <class W>
W* Named(QWidget* owner, const char* name, const QString& caption = {}) {
    auto* w = new W(owner);
    w->setObjectName(QLatin1String(name));
    if constexpr (std::is_base_of_v<QAbstractButton, W>)
        w->setText(caption);
    w->hide();
    return w;
}

}  // namespace

TUpdateWizDlg::TUpdateWizDlg(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("UpdateWizDlg"));
    setWindowTitle(QStringLiteral("Data Exchange Wizard"));
    ProfileList = Named<QComboBox>(this, "ProfileList");
    ProfileList->setEditable(true);
    ACTTables = Named<QComboBox>(this, "ACTTables");
    ACTTables->addItems({QStringLiteral("Contacts"), QStringLiteral("Activities"), QStringLiteral("Sales"),
                         QStringLiteral("Notes/History")});
    AccessTables = Named<QComboBox>(this, "AccessTables");
    AccessTables->setEditable(true);
    RightBtn = Named<QToolButton>(this, "RightBtn");
    LeftBtn = Named<QToolButton>(this, "LeftBtn");
    ImportSupChk = Named<QCheckBox>(this, "ImportSupChk", QStringLiteral("Import into supplemental Table"));
    NotesRad = Named<QRadioButton>(this, "NotesRad", QStringLiteral("Notes"));
    ActivitiesRad = Named<QRadioButton>(this, "ActivitiesRad", QStringLiteral("Activities"));
    OpportunitiesRad = Named<QRadioButton>(this, "OpportunitiesRad", QStringLiteral("Opportunities"));
    HistoryRad = Named<QRadioButton>(this, "HistoryRad", QStringLiteral("History"));
    for (QRadioButton* r : {NotesRad, ActivitiesRad, OpportunitiesRad, HistoryRad})
        r->setAutoExclusive(false);
    UpdateLinkRad = Named<QRadioButton>(this, "UpdateLinkRad", QStringLiteral("Update linked records"));
    ImportNewRad = Named<QRadioButton>(this, "ImportNewRad", QStringLiteral("Import records as \"new\""));
    CreateNewChk = Named<QCheckBox>(this, "CreateNewChk", QStringLiteral("Create new record if no match found"));
    SumNumChk = Named<QCheckBox>(this, "SumNumChk", QStringLiteral("Sum numeric fields"));
    CountryCodes = Named<QComboBox>(this, "CountryCodes");
    CountryCodes->setEditable(true);
    PhoneFormatList = Named<QComboBox>(this, "PhoneFormatList");
    PhoneFormatList->addItems({QStringLiteral("TAPI Canonical"), QStringLiteral("ACT! Format 1"),
                               QStringLiteral("ACT! Format 2")});
    AutoUpdateChk = Named<QCheckBox>(this, "AutoUpdateChk");
    DataExchangeChk = Named<QCheckBox>(this, "DataExchangeChk");
    TranslateIDChk = Named<QCheckBox>(this, "TranslateIDChk");
    UpdateNotesChk = Named<QCheckBox>(this, "UpdateNotesChk");
    UpdateFirstOnlyChk = Named<QCheckBox>(this, "UpdateFirstOnlyChk");
    AddCompanyChk = Named<QCheckBox>(this, "AddCompanyChk");
    MapGroupChk = Named<QCheckBox>(this, "MapGroupChk");
    CreateNewGroupChk = Named<QCheckBox>(this, "CreateNewGroupChk");
}

int TUpdateWizDlg::Execute(bool unattended, const TStringList& actFields, TStringList&, const TStringList& tableFields) {
    Unattended = unattended;
    ACTFieldList = actFields.toQStringList();
    TableFieldList = tableFields.toQStringList();
    ProfileName = ProfileList->currentText();
    if (!unattended)
        return QDialog::Rejected;
    // The profile in use goes first in the settings' list of profiles used last.
    if (!SettingsINI.isEmpty()) {
        QStringList items;
        for (int i = 0; i < ProfileList->count(); ++i)
            items << ProfileList->itemText(i);
        UseProfile(items, IsValidProfileName(ProfileName) ? ProfileName : QString());
        TIniFile ini(SettingsINI);
        WriteMRUProfiles(ini, items);
        ini.WriteString(QStringLiteral("Setup"), QStringLiteral("DefaultProfile"), ProfileName);
    }
    return QDialog::Accepted;
}
