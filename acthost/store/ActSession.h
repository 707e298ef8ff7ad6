#pragma once
// The live state of one running ACT!: the open database, the user, the folders, the view in
// front with its record and lookup, the tabs, the toolbar commands, the event sinks of the
// ACT! 6 event control and the hooks of the host program. The automation objects answer from
// a session.
//
// The host program owns one live session and registers the stand-in's classes in its own
// process (RegisterClassesInProcess), so the control, created in the host, talks to the live
// session. A live session publishes its state to BRINDLE_HOME/act/session.json (written
// atomically, with the host's process id) whenever it changes; other processes (the tab
// installer, tests) load the stand-in library through the registry store, and its objects
// answer from a mirror session that re-reads that file (IsHostActive is true only while the
// publishing process lives and has not closed). Writes of another process go to the
// database file; a mirror's own view changes are not kept (it follows the host).
//
// Events: changes made through the automation objects, and the host's moves through this
// class, fire the ACT! 6 events to every sink registered in this process, queued on the
// message loop (never inside the call that caused them):
//   ContactPosChange(id)  the record in view of the front contact or group view moved
//   ContactLookupChange   the lookup of the front view changed
//   ContactChange         the record in view was written
//   ContactAdd(id)        a contact was added
//   DatabaseClose         the database was closed
//   ActUserWantsToClose   the user closes ACT!
// The host calls the Fire* functions for what its user does.
//
// Behaviour chosen where ACT! leaves it open is written down at the members below and in
// ActObjects.h.
#include "acthost/store/ActStore.h"
#include "platform/com/Guid.h"
#include "platform/com/Interfaces.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace act {

// Class ids and program ids of the stand-in's classes (fixed, ours where ACT! names none).
//   ACTOLE.APPOBJECT  {B1A7E6C0-3F21-4C5A-9A11-6D0C2E7F0A01}
//   ACTOLE.DATABASE   {B1A7E6C0-3F21-4C5A-9A11-6D0C2E7F0A02}
//   ACTOLE.AUXCMDS    {B1A7E6C0-3F21-4C5A-9A11-6D0C2E7F0A03}
//   event control     {7A769383-0D93-11D1-B268-444553540000} (ProgID ACTOLE.ACTEVENT)
//   CoACTNetObj       {6C37EF41-4ACC-4F96-9003-0C58D27701B2} (ProgID ACTNet.ACTNetObj),
//                     interface _ACTNetObj {C600A9B3-FA29-41A2-B6A7-7A7FA63CBE9A}
extern const plat::CLSID CLSID_ActApp;
extern const plat::CLSID CLSID_ActDatabase;
extern const plat::CLSID CLSID_ActAuxCmds;
extern const plat::CLSID CLSID_ActEvent;
extern const plat::CLSID CLSID_ACTNetObj;
extern const plat::IID IID__ACTNetObj;
extern const char* const kProgIdApp;       // "ACTOLE.APPOBJECT"
extern const char* const kProgIdDatabase;  // "ACTOLE.DATABASE"
extern const char* const kProgIdAuxCmds;   // "ACTOLE.AUXCMDS"
extern const char* const kProgIdEvent;     // "ACTOLE.ACTEVENT"
extern const char* const kProgIdACTNet;    // "ACTNet.ACTNetObj"

// Dispatch ids of the event interface: a sink is an IDispatch that the session invokes with
// DISPATCH_METHOD and these ids (ContactPosChange and ContactAdd with the id as text).
namespace EventId {
constexpr plat::DISPID ContactChange = 1, ContactPosChange = 2, ContactLookupChange = 3, ContactAdd = 4,
                       DatabaseClose = 5, ActUserWantsToClose = 6;
}

// The kinds of record view, numbered as ACT! 6 numbers them.
enum class ViewType { Contact = 1, Group = 3, Company = 8 };
Entity EntityOfView(ViewType view);
// "Act.UI.IContactDetailView", "Act.UI.IGroupDetailView", "Act.UI.ICompanyDetailView".
QString ViewTypeText(ViewType view);

// The tab names whose rows can be selected.
extern const char* const kActivitiesTab;  // "Activities"
extern const char* const kSalesTab;       // "Sales/Opportunities"

// A toolbar command registered through "ACTOLE.AUXCMDS".
struct TAuxCommand {
    QString Id;
    QString Program;
    QString Folder;
    QString Name;
    QString Description;
    QString SmallIcon;
    QString LargeIcon;
    int Flags = 1;
    QList<int> Toolbars;  // record types whose toolbar shows it
};

// One call made to an automation object: "Object.Member" and the arguments as text.
struct TCall {
    QString Member;
    QStringList Args;
};

class TActSession : public QObject {
    Q_OBJECT
public:
    // A live session of the host program for the generation.
    explicit TActSession(Generation generation, QObject* parent = nullptr);
    // A mirror of the session that a running host published (see above); without one, a
    // session with no database, not alive.
    static std::unique_ptr<TActSession> FromPublished();
    ~TActSession() override;

    Generation Gen() const { return generation_; }

    // Opens the database (its generation must be the session's) as the user (empty: the
    // first administrator). Also writes ACT2005TableData.ini into the data folder. Raises
    // EActError for a missing file, another generation or an unknown user.
    void OpenDatabase(const QString& fileName, const QString& userName = {});
    // Closes it and fires DatabaseClose.
    void CloseDatabase();
    bool IsDatabaseOpen() const;
    TActStore* Store() const;  // null without a database
    // The store as the session holds it now, without reading a mirror's state again.
    TActStore* HeldStore() const;
    // Raises EActError when no database is open.
    TActStore& Db() const;

    QString UserName() const;
    // The id of the user's own contact record (empty when the user has none). Raises
    // EActError when no database is open.
    QString MyRecordId() const;
    // "Administrator", "Manager", "Standard", "Restricted"; empty without a database.
    QString UserRole() const;
    // ACT! 6 privilege: 2 Administrator, 1 Standard and Manager, 0 Restricted.
    int UserPrivilege() const;

    // The folder that holds ACT2005TableData.ini (default BRINDLE_HOME/act/data/), the
    // tab-file folder of ACT! 6 (default BRINDLE_HOME/act/tabs/), ACT!'s own folder
    // (BRINDLE_HOME/program files/ACT/). All end with a separator and are created on use.
    QString DataFolder() const;
    void SetDataFolder(const QString& folder);
    QString TabFileFolder() const;
    void SetTabFileFolder(const QString& folder);
    QString AppPath() const;
    // The main window title: "ACT! - [<database file name>]", or "ACT!" without one.
    QString Caption() const;
    // "6.0" under ACT! 6, "7.0" under ACT! 2005+.
    QString Version() const;

    // Whether ACT! runs: set by the host at start and cleared when it closes (published).
    bool Alive() const;
    void SetAlive(bool alive);

    // The view in front and the record in view of each view type. Without a database the
    // current id is empty. Moving the front contact or group view fires ContactPosChange.
    ViewType View() const;
    void SetView(ViewType view);
    QString CurrentId(ViewType view) const;
    QString CurrentId() const { return CurrentId(View()); }
    void SetCurrentId(ViewType view, const QString& id);
    // The lookup of a view type: the records it walks, all records until one is made.
    // Setting it moves the record in view to its first record unless that is in it, and
    // fires ContactLookupChange for the front view.
    QStringList LookupIds(ViewType view) const;
    // The number of its records, without ordering them.
    int LookupCount(ViewType view) const;
    void SetLookup(ViewType view, const QStringList& ids);
    void LookupAll(ViewType view);

    // The tab in front (the record's tabs and the control's own) and the selected rows of
    // the Activities and Sales/Opportunities tabs.
    QString ActiveTab() const;
    void SetActiveTab(const QString& tab);
    QStringList SelectedRows(const QString& tab) const;
    void SetSelectedRows(const QString& tab, const QStringList& ids);

    // The record in view has unsaved edits in the host (the host sets it; HasRecordChanged).
    bool RecordChanged() const;
    void SetRecordChanged(bool changed);

    // Toolbar commands and the control's tab position, kept in BRINDLE_HOME/act/ActHost.ini.
    QList<TAuxCommand> AuxCommands() const;
    void AddAuxCommand(const TAuxCommand& command);  // replaces one with the same id
    bool DeleteAuxCommand(const QString& id);
    bool AddAuxCommandToToolbar(int recordType, const QString& id);
    int TabPosition() const;
    void SetTabPosition(int position);

    // Host hooks.
    // The plug-in writes a command into the control's Caption: UpdateRecord and CommitRecord
    // call it synchronously with "ACT2005:Updated:, $$<control tab>$$".
    void SetCaptionWriter(std::function<void(const QString& command)> writer);
    void SetControlTab(const QString& tabName);
    QString ControlTab() const;
    // ACT! 6 Command(104) and view Update ask the host to save the record being edited.
    void SetSaveHook(std::function<void()> save);

    // ACT! 6 events, queued to the registered sinks.
    void FireContactChange();
    void FireContactPosChange(const QString& id);
    void FireContactLookupChange();
    void FireContactAdd(const QString& id);
    void FireDatabaseClose();
    void FireUserWantsToClose();
    // Registers a sink (an IDispatch, referenced until unadvised); returns its cookie (>= 1).
    int AdviseSink(plat::IDispatch* sink);
    void UnadviseSink(int cookie);

    // Test hooks. A failing member raises "<Member> failed" (DISP_E_EXCEPTION); on the ACT! 6
    // objects it also sets the application's error register. Names as called, without the object, ignoring case ("GetCurrentID",
    // "GetContactData"); dispatch ids of the plug-in object also as "#<id>".
    void FailMember(const QString& member, bool fail = true);
    void ClearFailures();
    bool ShouldFail(const QString& member, int dispid = 0) const;
    // The calls made since ClearCalls, oldest first; only the latest few thousand are kept.
    // A session keeps no log until ClearCalls starts one: a run of many thousand calls pays
    // for the log only while something watches it. A call is kept as its arguments were
    // given and made text only when the log is read.
    QList<TCall> Calls() const;
    // Empties the log and keeps it from now on.
    void ClearCalls();
    void RecordCall(const QString& member, const plat::DispArgs& args);

    // The ACT! 6 application error register (GetLastError / ClearError).
    int LastError() const;
    void SetLastError(int code);

    // The file a live session publishes to.
    static QString PublishedStatePath();
    // The mirror re-reads the published state when it changed.
    void Refresh() const;

signals:
    // A write made through automation: the host refreshes its views.
    void RecordWritten(act::Entity entity, const QString& id);
    void RecordAdded(act::Entity entity, const QString& id);
    void RecordDeleted(act::Entity entity, const QString& id);
    // The view, record in view, lookup, tab, selected rows or another published value
    // changed (by the host or through automation).
    void ViewStateChanged();
    void AuxCommandsChanged();

public:
    // For the automation objects: report writes (emit the signal, fire the ACT! 6 event,
    // keep the view valid). fireChange false: an edit of the record in view that is not
    // saved yet (the view's SetField), which fires ContactChange only when it is saved.
    void NotifyWritten(Entity entity, const QString& id, bool fireChange = true);
    void NotifyAdded(Entity entity, const QString& id);
    void NotifyDeleted(Entity entity, const QString& id);
    // UpdateRecord / CommitRecord: ask the host to save, then write the Updated command.
    void PluginSaved();
    // Command(104) / view Update.
    void SaveRecord();

private:
    struct State;
    void publish() const;
    void changed();
    void fire(plat::DISPID event, const QString& id = {});
    void deliverEvents();

    mutable Generation generation_;  // a mirror follows the publishing host
    bool mirror_ = false;
    std::unique_ptr<State> state_;
};

// Registers every class of the stand-in in this process, answering from the session, until
// RevokeClassesInProcess. Returns the cookies.
std::vector<uint32_t> RegisterClassesInProcess(TActSession& session);
void RevokeClassesInProcess(const std::vector<uint32_t>& cookies);

// Registers the stand-in library for every class in the registry store (default path: the
// running program's folder + "/../lib/libActStandIn.so", as the build lays programs out).
void RegisterStandIn(const QString& libraryPath = {});
void UnregisterStandIn();

}  // namespace act
