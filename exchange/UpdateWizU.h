#pragma once
// The Data Exchange Wizard (caption "Data Exchange Wizard"). It only edits the exchange's
// choices: the run fills its fields and controls from the settings, calls Execute and reads the
// controls back. Its four pages are reached only with Next and Back: the direction, the mapped
// fields, the options and the summary with the pending scheduled exchanges. It also names, loads and deletes profiles and
// schedules them; an unattended run counts 30 seconds down on the summary page and finishes
// by itself.
#include "platform/classes/Classes.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QGroupBox;

namespace plat {
class TMessageWindow;
class TRadioGroup;
namespace sched {
class TScheduledEvents;
struct TScheduledEvent;
}  // namespace sched
}  // namespace plat

// Posted by the wizard to itself when an unattended run reaches the summary page.
constexpr unsigned UM_OK = 0x83E7;

class TUpdateWizDlg : public QDialog {
    Q_OBJECT
public:
    explicit TUpdateWizDlg(QWidget* owner);
    ~TUpdateWizDlg() override;

    // Set by the caller before Execute.
    int RecordType = 1;  // 1 contact, 3 group, 8 company
    QString SettingsPath, InstallFolder, ACTAppPath, SettingsINI;
    // The proposed profile name is the run's default name of these.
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
    // The control's scheduled events. The store is shared by every component, so without one
    // the wizard works on the store through a view of its own.
    plat::sched::TScheduledEvents* Scheduler = nullptr;

    // Kept by the wizard, read back by the caller.
    bool Unattended = false;
    plat::TStringList ACTFieldList;  // the catalogue, with its TActField objects (not owned)
    QStringList TableFieldList;
    QString ProfileName, LoadedProfile;
    bool NoRunNow = false;
    bool LoadRequested = false;
    // Countdown and schedule state.
    bool Closed = false, FinishRequested = false, CountdownActive = false;
    bool EventAdded = false;  // events this wizard created are still there
    uint32_t CountdownStart = 0;
    int ElapsedSecs = 0;

    QTabWidget* PageControl1;
    QWidget *Direction, *MappedFields, *Config, *Summary;
    // Direction
    QComboBox* ProfileList;
    QMenu* PopupMenu1;
    QPushButton* LoadBtn;
    QComboBox* ACTTables;
    QComboBox* AccessTables;
    QToolButton* RightBtn;
    QToolButton* LeftBtn;
    QCheckBox* ImportSupChk;
    QGroupBox* SupGrp;
    QRadioButton *NotesRad, *ActivitiesRad, *OpportunitiesRad, *HistoryRad;
    QRadioButton *UpdateLinkRad, *ImportNewRad;
    QCheckBox* CreateNewChk;
    plat::TRadioGroup *ACTGrp, *AccessGrp;
    QLabel* Image1;
    // MappedFields
    QListWidget *ListBox1, *ListBox2, *ListBox3;
    QPushButton *AddBtn, *CommonBtn, *CreateFieldBtn, *DeleteBtn, *ClearBtn;
    QCheckBox* SumNumChk;
    // Config
    QLabel* CountryCodesLbl;
    QComboBox* CountryCodes;
    QComboBox* PhoneFormatList;
    QCheckBox* AutoUpdateChk;
    QCheckBox* TranslateIDChk;
    plat::TRadioGroup* TranslateModeGrp;
    QCheckBox* UpdateNotesChk;
    QPushButton* SelectNoteFields;
    QCheckBox* MapGroupChk;
    QPushButton* MapGroupBtn;
    QCheckBox* CreateNewGroupChk;
    QCheckBox* UpdateFirstOnlyChk;
    QCheckBox* DataExchangeChk;
    QCheckBox* AddCompanyChk;
    // Summary
    QPlainTextEdit* Memo1;
    QListWidget* EventList;
    QPushButton *ScheduleBtn, *DeleteEventBtn;
    QLabel* CountDownLbl;
    QTimer* Timer1;
    // The button panel
    QPushButton *BackBtn, *OKBtn, *CancelBtn, *HelpBtn, *ApplyBtn;

    // Shows the wizard; the map lines are edited in place. The modal result: mrOk (Finish or
    // Apply), mrRetry (Load) or mrCancel.
    int Execute(bool unattended, const plat::TStringList& actFields, plat::TStringList& mapLines,
                const plat::TStringList& tableFields);

    // Refills the ACT! field list from a catalogue, for the entity chosen.
    void ProcessDetailFields(const plat::TStringList& catalogue);
    // Removes the mapped fields from both field lists.
    void ProcessJoinedFields();

    void FormShow();
    void PageControl1Change();
    void UpdateLinkRadClick();
    void ACTTablesChange();
    void ImportSupChkClick();
    void NotesRadClick();
    void ListBox1Click();
    void ListBox2Click();
    void ListBox3Click();
    void AddBtnClick();
    void CommonBtnClick();
    void CreateFieldBtnClick();
    void DeleteBtnClick();
    void ClearBtnClick();
    void LeftBtnClick();
    void RightBtnClick();
    void UpdateFirstOnlyChkClick();
    void TranslateIDChkClick();
    void UpdateNotesChkClick();
    void SelectNoteFieldsClick();
    void MapGroupChkClick();
    void MapGroupBtnClick();
    void BackBtnClick();
    // Next, or Finish on the last page; `apply` finishes from any page.
    void OKBtnClick(bool apply = false);
    void CancelBtnClick();
    void ApplyBtnClick();

    // Profiles and the schedule.
    void ProfileListChange();
    void LoadBtnClick();
    void Delete1Click();
    void EventListClick();
    void EventListDrawItem(QPainter& canvas, int index, const QRect& rect, bool selected);
    // The start text drawn after the item's name: its next start, or NOW when it has none.
    QString EventStartText(int index) const;
    void ScheduleBtnClick();
    void DeleteEventBtnClick();
    // Creates or edits the event of a profile in the schedule editor.
    void SetEvent(const QString& name);
    void UMOK();
    void Timer1Timer();

    // The store keys of the events this wizard created and that are still there.
    const QStringList& CreatedEvents() const { return createdEvents_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // A handler for the event loop: its failure is traced as "EXCEPT <name>: ...", never passed on.
    static std::function<void()> Guarded(const char* name, std::function<void()> handler);
    plat::sched::TScheduledEvents& events();
    void ConnectSchedule();
    void fillEventList();
    // Finish: a started event of the profile leaves the exchange to the schedule; one never
    // started goes.
    void FinishEvents();
    void DeleteCreatedEvents();
    void finish();
    void addMapLine(const QString& actField, const QString& tableField);
    bool refuseProfileName(const QString& name);
    void loadPicture();
    void setDirection(bool toTable);

    plat::TStringList mapLines_;  // the map lines while the wizard is shown
    std::unique_ptr<plat::sched::TScheduledEvents> ownEvents_;
    std::unique_ptr<plat::TMessageWindow> messages_;
    QStringList createdEvents_;
    bool formShown_ = false;
};
