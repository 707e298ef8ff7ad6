#pragma once
// The Data Exchange Wizard (caption "Data Exchange Wizard"). The wizard carries the exchange's
// choices in its controls, which the run loads from the settings before Execute and stores back
// after it; Execute ends an unattended run with OK (its countdown runs out) and an interactive
// one with Cancel until its pages are there.
#include "platform/classes/Classes.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;

// A radio group: the item chosen, -1 none.
struct TRadioGroup {
    int ItemIndex = 0;
};

class TUpdateWizDlg : public QDialog {
    Q_OBJECT
public:
    explicit TUpdateWizDlg(QWidget* owner);

    // Set by the caller before Execute.
    int RecordType = 1;
    QString SettingsPath, InstallFolder, ACTAppPath, SettingsINI;
    QString ACTDbFile, DatabasePath, TableName;
    QString MapFilePath, NoteFieldsFilePath;
    QString GroupField, LastCountryCode;
    bool SalesAvailable = true;
    bool IsACT2005 = false;
    bool MatchByLink = false;
    const plat::TStringList* ActivityFields = nullptr;
    const plat::TStringList* OpportunityFields = nullptr;
    const plat::TStringList* NoteFields = nullptr;
    plat::TStringList* NoteEntryFields = nullptr;

    // Kept by the wizard, read back by the caller.
    bool Unattended = false;
    QStringList ACTFieldList, TableFieldList;
    QString ProfileName, LoadedProfile;
    bool NoRunNow = false;
    bool LoadRequested = false;

    // Controls whose states the run loads and stores.
    QComboBox* ProfileList;
    QComboBox* ACTTables;
    QComboBox* AccessTables;
    QToolButton* RightBtn;
    QToolButton* LeftBtn;
    QCheckBox* ImportSupChk;
    QRadioButton *NotesRad, *ActivitiesRad, *OpportunitiesRad, *HistoryRad;
    QRadioButton *UpdateLinkRad, *ImportNewRad;
    QCheckBox* CreateNewChk;
    TRadioGroup ACTGrp, AccessGrp;
    QCheckBox* SumNumChk;
    QComboBox* CountryCodes;
    QComboBox* PhoneFormatList;
    QCheckBox* AutoUpdateChk;
    QCheckBox* DataExchangeChk;
    QCheckBox* TranslateIDChk;
    TRadioGroup TranslateModeGrp;
    QCheckBox* UpdateNotesChk;
    QCheckBox* UpdateFirstOnlyChk;
    QCheckBox* AddCompanyChk;
    QCheckBox* MapGroupChk;
    QCheckBox* CreateNewGroupChk;

    // The map lines are edited in place; QDialog::Accepted on OK.
    int Execute(bool unattended, const plat::TStringList& actFields, plat::TStringList& mapLines,
                const plat::TStringList& tableFields);
};
