#pragma once
// The control: the form TBrindle that the host shows on its tab, with the whole state of one
// running control (host session, linked data, folders, exchange options), its components
// under the names the rest of the system uses, and the declarations of its routines.
//
// The COM object that the host creates (control/BrindleControl.h) owns one TBrindle and
// serves IBrindle; the form raises the eight events that the COM object forwards to the
// host's event sink. The form's window handle is the handle of its message window, published
// for other processes (the trigger programs send to it).
//
// Where the routines live:
//   BrindleImpl1.cpp        creation (FormCreate and its helpers), event forwarders, about box
//   BrindleForm.cpp         the form's components and the binding table
//   BrindleCommands.cpp     the command channel (Set_Caption) and the message table
//   BrindleStartup.cpp      deferred start-up and tear-down
//   BrindleAct6.cpp         ACT! 6 connection, polling and events
//   BrindleCatalogues.cpp   host field catalogues
//   BrindleSettings.cpp     settings INI
//   BrindleScratch.cpp      scratch master table
//   BrindleLinks.cpp        linked databases (DBList), link pairs and the commands of the link designer
//   BrindleFollow.cpp       record following, the row filter, the scratch master fields, the mode
//   BrindleQuery.cpp        query placeholders
//   BrindleSQL.cpp          the SQL command and the make-table run (dataview/SQLU.h: its dialog)
//   BrindleQueryParams.cpp  query parameter values (dataview/QueryDefDlgU.h: their dialog)
//   BrindleTransfer.cpp     field transfer into the linked row (TransferU.h: its rules)
//   BrindleWriteBack.cpp    write-back of a saved row into ACT!
//   BrindleBlank.cpp        fields blanked after a transaction
//   BrindleTools.cpp        the tools dialog (emptying ACT! tables)
//   FieldLinksU.cpp         the Field Lookup Link dialog and Field Properties
//   datasources/BrindleChangeDB.cpp   connecting the record's database
//   datasources/BrindleOpenDB.cpp     choosing the linked database (Open DB, Launch Host Application)
//   dataview/BrindleTables.cpp        table list and the active table
//   dataview/BrindleLayouts.cpp       grid layouts
//   BrindlePending.cpp      commands and handlers whose work is not built yet (each traces its name)
#include "control/BrindleLinks.h"
#include "control/MYComboBox.h"
#include "datasources/KDaoDataBase.h"
#include "datasources/TKADaoField.h"
#include "exchange/ExchangeBusy.h"
#include "platform/classes/Classes.h"
#include "platform/com/Interfaces.h"
#include "platform/com/OleVariant.h"
#include "platform/core/Types.h"
#include "platform/db/DataSet.h"
#include "platform/db/KADaoTable.h"
#include "platform/messages/Messages.h"
#include "platform/scheduler/ScheduledEvents.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class QPainter;
class QColor;
class QRect;
class QKeyEvent;
class QMouseEvent;
class TProgressDlg;
class QPaintEvent;

namespace plat {
class TDBGrid;
class TDBNavigator;
class TListBox;
class TPanel;
}  // namespace plat

// ---- unit globals (shared by every control of the library) ---------------------------------

// Caption of the control's message boxes and base name of the ACT! 6 settings INI; "Vantor"
// until an ACT! 6 start-up finds the tab's title.
extern QString gProductTitle;
// The user's application-data folder followed by "Vantor" and a separator; set by FormCreate.
extern QString gDataFolder;

// Private messages of the control's own window.
constexpr plat::UINT UM_REAPPLYCAPTION = 0x8309;
constexpr plat::UINT UM_CONTACTCHANGED = 0x837A;
constexpr plat::UINT UM_TRANSACTION = 0x837B;
constexpr plat::UINT UM_DETAILCHOICE = 0x837C;
constexpr plat::UINT UM_REINDEXSALES = 0x837D;
constexpr plat::UINT UM_NAVIGATEHOME = 0x837E;
constexpr plat::UINT UM_DELETESELECTED = 0x837F;
constexpr plat::UINT UM_ADDACTFIELDS = 0x8380;
constexpr plat::UINT UM_NEWTABLE = 0x8381;
constexpr plat::UINT UM_STARTUP = 0x8382;
constexpr plat::UINT UM_DATAEXCHANGE = 0x8383;
constexpr plat::UINT UM_TOGGLEMODE = 0x8384;
constexpr plat::UINT UM_DELETEFIELDS = 0x8385;
constexpr plat::UINT UM_TOOLSDIALOG = 0x8387;
constexpr plat::UINT UM_CREATETABLESJOB = 0x83E6;
constexpr plat::UINT UM_HOSTRECORDCHANGED = 0x83E7;
constexpr plat::UINT UM_ACTECHODONE = 0x83E8;

// The ActiveX form's border style, print scale and bidirectional mode, as IBrindle carries them.
enum TxActiveFormBorderStyle : int32_t { afbNone = 0, afbSingle = 1, afbSunken = 2, afbRaised = 3 };
enum TxPrintScale : int32_t { poNone = 0, poProportional = 1, poPrintToFit = 2 };
enum TxBiDiMode : int32_t { bdLeftToRight = 0, bdRightToLeft = 1, bdRightToLeftNoAlign = 2, bdRightToLeftReadingOnly = 3 };

class TBrindle : public QWidget {
    Q_OBJECT
public:
    // Builds the form and its components, then runs FormCreate. Raises when a component
    // cannot be made (no data-access engine installed).
    explicit TBrindle(QWidget* parent = nullptr);
    // Runs DestroyEvent when it has not run yet, then frees the components.
    ~TBrindle() override;

    // ---- the form as the ActiveX framework sees it -----------------------------------------

    // The control's window handle (its message window), reachable from other processes.
    plat::HWND Handle() const;
    plat::TMessageWindow& MessageWindow() { return *messages_; }

    // The form caption; the command channel keeps every text it processes here.
    QString Caption() const;
    void SetCaption(const QString& text);

    // The form's events; Initialize binds them to the forwarders below. They fire from the
    // form's own Qt events (activation, click, double click, paint, a character key of the
    // form or one of its controls) and from the destructor (OnDestroy).
    std::function<void()> OnActivate, OnClick, OnCreate, OnDblClick, OnDeactivate, OnDestroy, OnPaint;
    std::function<void(char& key)> OnKeyPress;
    // Key-down of the form, which sees the keys of its controls first while KeyPreview is set;
    // a key set to 0 is dropped.
    std::function<void(int& key, Qt::KeyboardModifiers shift)> OnKeyDown;

    // Binds the eight form events to the forwarders (run once, after FormCreate).
    void Initialize();
    // Keeps the host's event sink (null when the host disconnects).
    void EventSinkChanged(plat::IDispatch* sink);
    plat::IDispatch* EventSink() const { return FEvents.get(); }

    // Event forwarders: each calls the sink's method by its dispatch id when a sink is held.
    void ActivateEvent();
    void ClickEvent();
    void CreateEvent();
    void DblClickEvent();
    void DeactivateEvent();
    // Runs the tear-down, then fires OnDestroy.
    void DestroyEvent();
    // Passes the key by reference to OnKeyPress and takes back the low byte of the answer.
    void KeyPressEvent(char& key);
    void PaintEvent();

    // The about box, shown modally.
    void ShowAbout();

    // Properties of the ActiveX form that IBrindle reads and writes.
    bool AutoScroll = false;
    bool AutoSize = false;
    TxActiveFormBorderStyle AxBorderStyle = afbNone;
    bool KeyPreview = true;
    int32_t PixelsPerInch = 96;
    TxPrintScale PrintScale = poProportional;
    bool Scaled = true;
    bool DropTarget = false;
    QString HelpFile;
    bool DoubleBuffered = false;
    TxBiDiMode BiDiMode() const;
    void SetBiDiMode(TxBiDiMode mode);
    // The class library's cursor number (0 default, -2 arrow, -11 hourglass, ...).
    int16_t Cursor() const { return cursor_; }
    void SetCursor(int16_t cursor);
    // The form colour as an OLE colour (0x00BBGGRR, or 0x80000000 plus a system colour index).
    uint32_t Color() const;
    void SetColor(uint32_t oleColor);

    // ---- creation -----------------------------------------------------------------------------

    // Folders, install folder, defaults, Jet options, disabled commands, lists. Never throws.
    void FormCreate();
    // The install folder that the tab installer registered (App Paths of BrindleCfg.exe).
    QString GetConfigInstallPath();
    // Sets the Jet engine's Excel import options for the machine; always true.
    bool SetJetExcelOptions();

    // ---- one binding of the form: component, event, routine -------------------------------
    struct TBinding {
        const char* Component;
        const char* Event;
        const char* Routine;
        void (*Bind)(TBrindle& form);  // connects the component's event to the routine
    };
    // The form's bindings, in the order they are made when the form is built.
    static const std::vector<TBinding>& Bindings();
    // Told the name of every routine that an event of a form runs, before it runs (tests watch
    // the bindings through it); empty otherwise.
    static inline std::function<void(const char* routine)> RoutineObserver;

    // ==== HostSession =========================================================================
    // Guards of this control: the deferred start-up is pending or running (commands are
    // dropped meanwhile); the tear-down has run (later commands only save the settings).
    bool StartupPending = false;
    bool TornDown = false;

    bool bACT2005 = false;
    plat::OleVariant ACTApp;
    plat::OleVariant ContactViewObj;
    plat::OleVariant ACTDatabase, ACTNoteHistory, ACTEmail;
    plat::ComPtr<plat::IDispatch> ActEvent1;  // the ACT! 6 event control
    plat::OleVariant ACTNet;                  // the plug-in's object; Empty while there is none
    plat::HWND ACTMainWnd = 0, ACTViewWnd = 0;
    QString ACTDbFile;
    QString ACTAppPath;
    QString ACTDataPath;
    QString ACTUserName, ACTVersionText;
    int UserRole = 0;  // 0 Restricted, 1 Standard, 2 Administrator, 3 Manager; Restricted until read
    QString UserRoleName = QStringLiteral("Restricted");
    int RecordType = 0;  // 1 contact, 3 group, 8 company
    int PrevRecordType = -1;
    int dbIndex = 0;  // 0 contact, 1 activity, 2 opportunity, 3 group, 4 notes/history, 5 company
    QString ACTTableName, ACTNameField;
    QString CurrentRecordID;
    QString LastCaption;
    bool bTabActive = false;
    bool SkipNextCaption = false;
    bool ACTSessionOpen = false, ACTDbOpen = false;
    bool BatchBusy = false;
    bool FollowPending = false;
    bool ModeChangePending = false;
    bool bInTransaction = false;
    bool InUpdateEvent = false;  // the field transfer is running
    // ACT! 6 tells of a save, and of a contact added, after the call that caused it has
    // returned. Each write of the control's own posts a marker behind its events; until the
    // marker comes back (ACTEchoes > 0), record-changed and contact-added events are that
    // write's echo and change nothing. A write that fired no event leaves no marker behind.
    int ACTEchoes = 0;
    // Table fields the transfer could not write into the row it posts: the write-back of that
    // post leaves their ACT! fields alone, since the row still holds the value ACT! replaced.
    plat::TStringList WriteBackSkip;
    void ExpectACTEcho();
    bool IsACTEcho() const { return ACTEchoes > 0 || BatchBusy; }
    int ACTIdleLimit = 3000;     // ms
    uint32_t LastACTUseTick = 0;
    // Host field catalogues; the six per-entity lists own their TActField objects.
    plat::TStringList ContactFields, GroupFields, CompanyFields, ActivityFields, OpportunityFields, NoteFields;
    plat::TStringList AllACTFieldNames, PictureFields;
    plat::TStringList NoteTypes;  // name=value lines of [NOTETYPE] of ZED.ini
    bool SalesAvailable = true;
    bool FollowSuspended = false;
    bool AbortRequested = false;

    // ==== LinkedData ==========================================================================
    // DBList, KADDatabase, KADTable and KADTable2 are components (below).
    std::unique_ptr<TKADaoDatabase> ScratchDatabase;
    QString CurrentDB;
    QString DefaultDB, DefaultTable, DefaultTableType, DefaultDatabaseType = QStringLiteral("Access"), DefaultDAOVersion;
    QString ActiveTableName;
    plat::TStringList LinkACTFields, LinkTableFields, LookupACTFields, LookupTableFields;
    plat::TStringList QueryParams;
    plat::TStringList DetailQueryParams;  // values of the detail query's parameters
    QString QueryTemplate;
    QString sFormFilter;
    int iMode = 0;  // 0 the ACT! record filters the table, 1 table rows drive ACT! lookups
    bool bInfiltermode = false;
    plat::TStringList ColumnControls;
    plat::TStringList NoteEntryFields;
    QString WatchedSourceFile;
    QString SourceSite;
    bool LoginCancelled = false;
    plat::OleVariant ExcelApp;
    bool ExcelAttached = false;
    bool ForceDetailReload = false;
    bool SortDescendingNext = false;  // the next master sort is descending
    bool DetailGridActive = false;    // Grid2 was the last grid clicked or entered
    // The rows the deletion question counted, deleted by UM_DELETESELECTED.
    QList<QByteArray> RowsToDelete;
    bool PickListReady = false;
    bool ReplaceExisting = false;
    QString NewMainTableName, NewNotesTableName, NewActivityTableName, NewSalesTableName;
    plat::TStringList SelectedFields;

    // ==== ControlFolders ======================================================================
    QString InstallFolder;
    QString WorkFolder;
    QString SettingsPath;
    QString SettingsINI;
    QString LayoutINIFN;
    QString ScratchDbName;
    QString LinkExt, LookupExt;

    // ==== ExchangeOptions: one field per [Setup] key of the settings INI ========================
    // (SettingsPath, iMode, DefaultDB, DefaultTable, DefaultDatabaseType, DefaultTableType and
    // DefaultDAOVersion are the fields above; the grid keys are properties of Grid1 and Grid2.)
    QString LastDBPath, LastSQLCon, LastDSN, LastOUT, LastSP;
    int iLastFilterIndex = 0;
    int iBatchType = 0;
    bool bOpenReadOnly = false;
    bool bUpdateFirstOnly = true;
    bool bSumNum = false;
    bool bUpdateNotes = false;
    bool bImportNotes = false, bImportHistory = false, bImportSup = false, bImportActivities = false,
         bImportOpportunities = false;
    bool bMapGroup = false, bNewGroup = false;
    bool bAutoUpdate = false;
    bool bAutoAppend = true;
    bool bAlwaysBlank = false;
    bool bImportOnly = false;
    bool CurrentView = false;
    bool bAddCompanyRec = false;
    bool bSelectedUpdate = false;
    bool bAllAccess = true;
    bool bSingleUpdate = true, bSingleAccessUpdate = true;
    bool bReadOnlyTable = false;
    bool bWarnBackup = true;
    bool bDataExchangeChk = true;
    bool ACTMaster = true;
    bool bUpdateACTMaster = true;
    bool bIncContacts = true;
    bool bIncNotes = false, bIncHistory = false, bIncActivity = false, bIncSales = false, bIncCompany = false;
    bool bTranslateID = false;
    int nPhoneFormat = 0;
    bool bLockDB = true;
    int iTabPos = 10;
    bool bExclusiveChk = false;
    QString sProfileTableName;
    int iTranslateMode = 0;
    int iLastFormat = 0;
    QString sGroupField;
    QString sLastCountryCode = QStringLiteral("1");
    int DataSrcIndex = 0;
    // Not [Setup] keys: the state of exchange runs.
    bool ExchangeBusy = false;
    bool ExchangePending = false;
    QString ScheduledProfile;
    plat::TStringList SalesForecastIDs;

    // ==== components (object names as the members) ==============================================
    // Toolbar, left to right.
    QToolBar* ToolBar = nullptr;
    QToolButton* OpenDBBtn = nullptr;
    TMYComboBox* TableList = nullptr;
    QToolButton* NewDBBtn = nullptr;
    QToolButton* FormViewBtn = nullptr;
    QToolButton* SQLBtn = nullptr;
    QToolButton* LinkDBBtn = nullptr;
    QToolButton* UpdateBtn = nullptr;
    QToolButton* SyncDBBtn = nullptr;
    QToolButton* FormsBtn = nullptr;
    QToolButton* ReportsBtn = nullptr;
    plat::TPanel* panCounter = nullptr;
    QToolButton* TransActionBtn = nullptr;
    plat::TDBNavigator* Navigator = nullptr;
    QToolButton* HelpBtn = nullptr;
    QToolButton* ModeBtn = nullptr;
    plat::TPanel* DBPanel = nullptr;  // the panel at the right end of the toolbar
    plat::TListBox* DBList = nullptr;  // hidden; linked databases of the current record
    QToolButton* ACTMasterBtn = nullptr;     // hidden picture holders whose pictures ModeBtn takes
    QToolButton* MasterFilterBtn = nullptr;
    // Status area, shown during long operations.
    plat::TPanel* StatusToolbar = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QToolButton* AbortBtn = nullptr;
    QLabel* ProgressLbl = nullptr;
    QLabel* StatusLbl = nullptr;
    // The splitter between the detail grid (top) and the master grid.
    QSplitter* GridSplitter = nullptr;
    plat::TDBGrid* Grid2 = nullptr;  // detail grid
    plat::TDBGrid* Grid1 = nullptr;  // master grid
    // Status panel, left to right.
    plat::TPanel* StatusPanel = nullptr;
    QToolButton* SearchBtn = nullptr;
    QLabel* SearchLbl = nullptr;
    QLineEdit* edSearch = nullptr;
    QCheckBox* chkIncremental = nullptr;
    QLabel* DetailListLbl = nullptr;
    QComboBox* DetailList = nullptr;
    QToolButton* MasterDetailBtn = nullptr;
    plat::TDBNavigator* Navigator2 = nullptr;
    // Context menus and their items.
    QMenu* Grid1Menu = nullptr;
    QAction* FormView1 = nullptr;
    QAction* Lookupselectedrecords1 = nullptr;
    QAction* LookupALLRecords1 = nullptr;
    QAction* LinkACTFieldsItem = nullptr;  // object name "LinkACTFields"
    QAction* ClearLinksShowAllrecords1 = nullptr;
    QAction* HideMenuItem = nullptr;
    QAction* ProtectselectedColumn1 = nullptr;
    QAction* RefreshDatabase1 = nullptr;
    QAction* RestoreDefaults1 = nullptr;
    QAction* Export1 = nullptr;
    QAction* CopytoClipboard1 = nullptr;
    QAction* BlankFields1 = nullptr;
    QMenu* Options2 = nullptr;
    QAction* FieldProperties1 = nullptr;
    QAction* Options = nullptr;
    QAction* GridColors1 = nullptr;
    QAction* Options1 = nullptr;
    QAction* DefineQueryParams2 = nullptr;
    QAction* UnlinkthisDatabase1 = nullptr;
    QAction* LockDB1 = nullptr;
    QMenu* Tablemenu = nullptr;
    QAction* OpenDB1 = nullptr;
    QAction* Launch1 = nullptr;
    QAction* Delete = nullptr;
    QAction* LinkExternalTable1 = nullptr;
    QAction* DefineQueryParams1 = nullptr;
    QMenu* Grid2Menu = nullptr;
    QAction* DefineLink1 = nullptr;
    QAction* HideGrid2Column = nullptr;
    QAction* RestoreGrid2Defaults = nullptr;
    QAction* GridOptions1 = nullptr;
    // Data components: the linked database (type "Access"), its master and detail tables and
    // their data sources, the scratch master table and the lookup table.
    std::unique_ptr<TKADaoDatabase> KADDatabase;
    std::unique_ptr<db::TKADaoTable> KADTable, KADTable2, KADMasterTable, KADLookupTable;
    std::unique_ptr<db::TDataSource> DataSource, DataSource2, MasterDataSource;
    // The field component bound to KADDatabase: adds or deletes one field of a table.
    std::unique_ptr<TKADaoField> KAField;
    // Timers: record polling (250 ms, off), deferred start-up (2000 ms, off), schedule (2000 ms, on).
    QTimer* Timer1 = nullptr;
    QTimer* ShowTimer = nullptr;
    QTimer* EventTimer = nullptr;

    // ==== routines of the host link that other parts of the control call =====================
    // (defined in the host link's files, as are the message handlers at the end)
    plat::HRESULT Set_Caption(const QString& text);
    // Binds every message of the control's message table on its message window.
    void BindMessages();
    void DestroyAXForm();
    bool HookBrowser();
    void ReadINI(bool reset);
    void WriteINI();
    void ReadACT2005Fields();
    bool OLEConnect();
    bool OpenACTDatabase(bool open);
    void Timer1Timer();
    void ShowTimerTimer();

    // ---- host link: commands, start-up, connections, catalogues, settings ----
    // A command text as the command channel reads it. Keywords are looked for only outside
    // the free texts a command carries (the tab name between the first pair of "$$" marks, and
    // the file name of "ACTDBFN:"), so that a tab called "Unfinished" is no "finis".
    struct THostCommand {
        QString Text;
        QString Keywords;  // the text without its free texts
        QString TabName;   // empty when the text has no second "$$"
        bool Has(const char* keyword) const { return Keywords.contains(QLatin1String(keyword)); }
    };
    static THostCommand ParseHostCommand(const QString& text);
    // A record notification (the last part of Set_Caption).
    void RecordNotification(const THostCommand& command);
    // The message of the exception being handled, for the trace.
    static QString ExceptionMessage();

    void NewHistory(const QString& text);
    // The plug-in's object exists.
    bool ACTNetExists() const { return ACTNet.Type() == plat::VT_DISPATCH; }
    // A warning box of the control: product title, topmost, in front.
    static void WarnBox(const QString& text);

    // Start-up and tear-down.
    void DeferredStartup();
    void CreateAXForm(bool allowTimer);
    void RegisterTriggerCommand();
    // The window handle for the trigger programs: [Setup] "Handle" of "Brindle.INI" (and of
    // "BrindleG.INI" in the ACT! 6 group view) in the Windows folder.
    void WriteHandleHandOver();
    void RemoveHandleHandOver();
    bool SavedDropShadow = false;      // drop shadows were on at start-up and were switched off
    bool Act6StartRequested = false;   // "Create" has started the ACT! 6 start-up

    // ACT! 6 connection, polling and events.
    void FollowViewContact(const QString& recordId);
    // Runs the follow pipeline for the record with BatchBusy set, clearing it however it ends.
    void FollowRecord(const QString& recordId, bool reload);
    // Creates ActEvent1 and registers the control's handlers with it; false when ACT! refuses.
    bool ConnectActEvent1();
    void ActEvent1ContactChange();
    void ActEvent1ContactPosChange(const QString& recordId);
    void ActEvent1ContactLookupChange();
    void ActEvent1ContactAdd(const QString& recordId);
    void ActEvent1DatabaseClose();
    void ActEvent1ActUserWantsToClose();

    // Host field catalogues.
    void BuildACT6Catalogues();
    QString ACTFieldToColumn(int entity, const QString& displayName);
    void GetACTFieldInfo(const QString& displayName, int fieldId, int& size, int& fieldType, int entity);
    QString GetACTRecordName(const QString& recordId, bool isGroup);


    // Settings: the key of a table component that names its per-table files and sections.
    QString GetSettingsKey(const db::TKADaoTable& table) const;

    // The scratch master database: (re)created by the start-up, dropped (file and all) by the
    // tear-down and before a new one replaces it.
    void CreateMasterScratchTable();
    void DropScratchDatabase();
    // ---- end of host link ----

    // ==== linked databases and link pairs (BrindleLinks.cpp) ====================================
    // Adds the record's database to DBList unless an entry of its file name is there.
    void AddLinkedDatabase(const QString& path, const QString& linkSpec, const QString& tableType);
    // Rebuilds the link pairs from the lines of a link file and resets the linked table
    // (closed, no filter, no master fields).
    void RebuildLink(const plat::TStringList& lines);
    // Rebuilds the lookup pairs from the lines of a lookup file.
    void RebuildLookupLink(const plat::TStringList& lines);
    // Points the pairs at the entries of catalogues read anew (null for a name they lack).
    void RebindLinkEntries();
    // The join of each link pair, at the index of the pair: true joins by OR.
    std::vector<bool> LinkJoinOr;
    // The link and lookup files of the active table; empty while its settings key is empty.
    QString LinkFile() const;
    QString LookupFile() const;
    // Appends the field name of every column of the grid (hidden ones included), in column order.
    static void GridColumnNames(plat::TDBGrid* grid, plat::TStringList& list);
    void ShowLookupDesigner();

    // ==== record following (BrindleFollow.cpp) ===================================================
    void ContactChange(const QString& recordId, bool reload);
    // Builds sFormFilter from the link pairs and the record's values and applies it to KADTable.
    void ApplyCurrentContactData(const QString& recordId);
    // "recno/count" of a dataset, each shown as 0 when negative.
    static QString RecordPositionText(db::TDataSet& dataSet);
    void SetupMasterFields();

    // ==== query placeholders (BrindleQuery.cpp) ==================================================
    bool ResolveQueryParam(QString& value);
    bool TranslateQuerySQL(QString& sql);
    bool TranslateQueryParams();
    // The values with their placeholders filled, in order; `resolved` tells whether any was.
    // `asText` receives per value whether it is a field's value (text as it stands, even "NULL").
    QStringList ResolvedQueryParams(const plat::TStringList& values, bool& resolved, QList<bool>* asText = nullptr);

    // ==== connecting the record's database (datasources/BrindleChangeDB.cpp) ====================
    void ChangeDB(TTableObj& entry, bool keepConnection);
    // Login event of KADDatabase while ChangeDB connects: the "Database Login" dialog.
    void KADDatabaseLogin(TKADaoDatabase& sender, plat::TStringList& loginParams);
    // Closes the workbooks of the Excel this control started and quits it (failures ignored);
    // an Excel the control attached to stays open.
    void ReleaseExcel();

    // ==== table list, active table and grid layouts (dataview/) ==================================
    int PrevTableIndex = -1;
    plat::TDateTime TableOpenedAt;
    void SetupGrid();
    // Saves or applies a grid's column layout under a table or query name.
    void MySaveLayout(plat::TDBGrid* grid, const QString& section);
    void MyLoadLayout(plat::TDBGrid* grid, const QString& section);

    // ==== field transfer, write-back and blanked fields (BrindleTransfer.cpp, BrindleWriteBack.cpp,
    // BrindleBlank.cpp)
    // Copies the ACT! record into the linked table: appends a new row, or (with bAutoUpdate on)
    // writes into the row shown. Nothing half-written stays: the row is posted once, after every
    // line; when it cannot be stored the insert or edit is cancelled, ACT! is neither blanked nor
    // saved, and a message names the table and the reason. Values a line could not write are
    // reported once, after the transfer.
    void ACTUpdateEvent(const QString& recordId, bool append, bool expand);
    // Makes ACT! save the record being edited before it is read.
    void SaveCurrentRecord();
    // The map file of the active table for the ACT! entity: the settings key's, else the name
    // of ACT!'s database, the linked database and the table; empty without a settings key.
    QString TransferMapFile(int entity) const;
    // The blank list file of the active table; empty without a settings key.
    QString BlankListFile() const;
    // The field chooser for the blank list of the active table; saves the list on OK.
    void ChooseBlankFields();
    // Clears the fields of the blank list in the ACT! record shown; ACT! saves it when the list
    // has names.
    void BlankACTFields();

    // ==== lookups from table rows into ACT! (BrindleLookups.cpp) ================================
    // The rows selected in Grid1 (ExecQuery) or every row of KADTable (ExecQueryAll) make ACT!
    // show the records their lookup pairs match. `dataSet` gives only the record counter;
    // `fromMenu` shows the lookup designer first (else the link pairs serve as lookup pairs).
    void ExecQuery(db::TDataSet& dataSet, bool fromMenu);
    void ExecQueryAll(db::TDataSet& dataSet, bool fromMenu);
    // The ACT! 6 record id of the one contact whose e-mail address is `address`; empty when
    // none or several have it.
    QString GetIDFromEmail(const QString& address);

    // ==== new databases and tables from ACT! data (datasources/BrindleNewTable.cpp), deleting a
    // table (datasources/BrindleDeleteTable.cpp), adding and deleting fields
    // (datasources/BrindleTableFields.cpp)
    // The base name of new tables: the ACT! database's name with "_1", "_2", ...
    QString MakeNewTableName();
    // The field selection steps for the entity codes; true when one kept a selection.
    bool SelectNewTableFields(const plat::TStringList& entities);
    // Enables or disables the commands that change the linked data while a job runs.
    void SetControlsEnabled(bool enabled);
    // Removes the per-table files, settings and layout of a table or query name, for the keys
    // of all three views; what one of the other names shares stays.
    void DeleteTableFiles(const QString& tableName, const QStringList& otherNames);
    // Adds the linked database's tables and saved queries that the user's role may see, as
    // connecting the database does ("~" names and names listed already left out).
    void FillTableList();
    // The database the next job writes into: the control switches to it only when the job
    // kept a table. NewTableReopen presets the first dialog from the last entries (Back).
    QString NewTablesDatabase;
    bool NewTableReopen = false;
    // The progress dialog while its job is pending; the job takes it, so that a stray
    // UM_CREATETABLESJOB finds none.
    TProgressDlg* CreateTablesDlg = nullptr;
    // The table the last job kept last (empty: none) and its message.
    QString NewTableKept, NewTablesMessage;

    // ==== routines of later work that the host link calls (BrindlePending.cpp: trace until filled)
    void OpenNewDB(const QString& path);

    // ==== Excel sources (BrindleExcelSource.cpp) ==================================================
    // Makes sure of an Excel (ExcelApp: a running one, attached, else a hidden one of its own),
    // opens the workbook in it read-only and writes the workbook's column-format INI. Never
    // raises and never reports: the engine reports a workbook it cannot read.
    void OpenExcelSource(const QString& path);
    // The column-format INI of a workbook: its file name with ".ini", in a folder of its own
    // under gDataFolder.
    static QString ColumnFormatINI(const QString& workbook);

    // ==== SQL commands and query parameters (BrindleSQL.cpp, BrindleQueryParams.cpp) =============
    // [Setup] sExclusiveKey: the field, or ";" list of fields, by which the make-table run leaves
    // out the rows that the saved query "TempQ" holds.
    QString sExclusiveKey;
    // "<table>_Q1", else "<table>_Q<n>" for the first n from 2 that names no table or query.
    QString FreeQueryName(const QString& table) const;
    // Turns the rows of the saved query that "TempQ" does not hold into a new table, shown
    // afterwards; one transaction, rolled back (and the new table dropped) on failure.
    void MakeTableRun(const QString& query, const QString& previousTable);
    // The whole edit of the active query's parameter values: OK keeps and applies them.
    void EditQueryParams();
    // Gives every parameter named like an ACT! contact field (or holding one in its last
    // brackets) the placeholder of that field.
    void PresetQueryParams(const QStringList& names, plat::TStringList& values);
    // Presets the values of the table's saved query and lets the user edit them in the
    // parameter dialog; true on OK.
    bool AskQueryParams(const db::TKADaoTable& table, plat::TStringList& values);

    // ==== the data exchange (exchange/) ==========================================================
    // The one run of every batch exchange (exchange/DataExchange.cpp): backup warning, the
    // wizard (unattended: its countdown), maps and profile saved, then the direction chosen.
    void doSync(bool unattended);
    // A request (UM_DATAEXCHANGE's wParam) that arrived while a run pumped messages; it runs
    // once after that run. -1: none.
    int ExchangeRequeued = -1;
    // The batch engines, each in its own frame (exchange/ExchangeRun.h) reporting its counts:
    // ACT! records into the linked table (exchange/UpdateAccess.cpp), the table's rows into
    // ACT! 6 (exchange/UpdateAct6.cpp) and into ACT! 2005+ (exchange/UpdateActNet.cpp; false
    // ends the exchange). The map lines are the caller's; the engines may add link lines.
    void UpdateAccessFromACT(plat::TStringList& mapLines, int entity);
    void UpdateACTFromAccess(plat::TStringList& mapLines, int entity);
    bool UpdateACTNetFromAccess(plat::TStringList& mapLines, int entity);
    // The mapped ACT! fields ACT! 2005+ lacks: listed in "Vantor_NF.ini" and, after the user's
    // Yes, created (exchange/MissingFields.cpp). True when some were missing and created.
    bool CheckMissingACTFields(const plat::TStringList& mapLines, int entity);
    // A run that created ACT! fields hides the control until ACT! reloads it ("$$RELOAD$$"),
    // whose catalogues then hold the new fields; the reload shows it again.
    bool HiddenForNewFields = false;
    void HideForNewFields();
    void ShowAfterReload();
    // ACT! 6: the notes of the current record and the rows of the detail table, in the run's
    // direction (exchange/NotesSync.cpp).
    void SyncCurrentNotes();

    // ==== options, permissions and the database commands (control/BrindlePermissions.cpp,
    // control/BrindleDatabaseCommands.cpp) ========================================================
    // Whether the user's role may use the capability (opt::TCapability: 1 change the database,
    // 2 create tables, 3 delete tables, 4 define queries, 5 master-detail links, 6 edit and
    // exchange data, 7 forms, 8 reports) by the options file of the settings folder. Every
    // command asks it where it runs, so a hidden button is never the only gate.
    bool RoleAllows(int capability) const;
    // Shows, hides, enables and makes read-only what the role's capabilities and the open
    // table allow.
    void ApplyUserPermissions();
    // The role from the host: the plug-in's role text or an ACT! 6 privilege; whatever the
    // host does not name is Restricted.
    void SetRoleFromName(const QString& roleText);
    void SetRoleFromPrivilege(int privilege);
    // Removes from TableList the items the options file hides from the role in this database.
    void HideTablesOfRole();
    // The linked database as it may be shown or name sections: without its password items.
    QString ShownDatabasePath() const;

    // ==== cell controls of Grid1 from the ColumnControlFile (dataview/BrindleCellControls.cpp) ===
    // Rebuilds the columns' cell controls and pick lists at each layout load of Grid1.
    void SetupGridControls();
    // The ColumnControlFile's section of field settings ("0;source__key field" or "1;field"),
    // which the Field Lookup Link dialog writes and the cell side reads, and the mark between a
    // lookup's source and its key field.
    static inline const QString ColumnControlSection = QStringLiteral("ControlSetup");
    static inline const QString LookupSourceSplit = QStringLiteral("__");
    // Splits a lookup setting's "source__key field": at the "__" whose left part names a table
    // or saved query of the linked database (names may hold "__" themselves), else at the first.
    // False without any "__".
    bool SplitLookupSource(const QString& setting, QString& source, QString& keyField) const;
    // The values of an ACT! 6 contact field's drop-down list, in order; raises when ACT! cannot
    // give them.
    static QStringList ACTDropDownValues(const plat::OleVariant& database, const QString& actField);
    // Adds to the column's pick list the values it does not hold yet; empty values never.
    void JoinPickList(int column, const QStringList& values);

    // ==== handlers the form binds (those of later work trace until filled) ======================
    void ActiveFormKeyDown(int& key, Qt::KeyboardModifiers shift);
    // toolbar
    void OpenDBBtnClick();
    void TableListChange();
    void TableListDrawItem(int index, QPainter* painter, const QRect& rect, int state);
    void TableListMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void NewDBBtnClick();
    void FormView1Click();
    void SQLBtnClick();
    void LinkDBBtnClick();
    void UpdateBtnClick();
    void SyncDBBtnClick();
    void FormsBtnClick();
    void ReportsBtnClick();
    void TransActionBtnClick();
    void NavigatorInsertClick();
    void NavigatorRefreshClick();
    void HelpBtnClick();
    void ModeBtnClick();
    // status area and status panel
    void AbortBtnClick();
    void SearchBtnClick();
    void edSearchChange();
    void DetailListChange();
    void DetailListClick();
    void MasterDetailBtnClick();
    // grids
    void Grid1CellClick(int column);
    void Grid1ColEnter();
    void Grid1DrawDataCell(QPainter* painter, const QRect& rect, db::TField* field, int state);
    void Grid1DrawColumnCell(QPainter* painter, const QRect& rect, int dataCol, db::TField* field, int state);
    void Grid1DblClick();
    void Grid1Enter();
    void Grid1KeyDown(int& key, Qt::KeyboardModifiers shift);
    void Grid1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Grid1TitleClick(int column);
    void Grid1ShowEditor(bool& allow);
    void Grid1TitleBtnClick(int column, db::TField* field);
    void Grid1ApplyCellAttribute(db::TField* field, QFont& font, QColor& background, QColor& foreground, int state);
    void Grid2CellClick(int column);
    void Grid2ColEnter();
    void Grid2DrawDataCell(QPainter* painter, const QRect& rect, db::TField* field, int state);
    void Grid2Enter();
    void Grid2MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Grid2TitleClick(int column);
    void Sortonthiscolumn1Click();
    // The titles: the selected column's in bold navy, a sorted column's marked "<" (ascending)
    // or ">" (descending).
    void Grid1CalcTitleAttributes(int column, db::TField* field, QString& caption, QFont& font, QColor& color);
    void Grid2CalcTitleAttributes(int column, db::TField* field, QString& caption, QFont& font, QColor& color);
    // data components
    void KADTableBeforeOpen(db::TDataSet& dataSet);
    void KADTableAfterOpen(db::TDataSet& dataSet);
    void KADTableBeforeClose(db::TDataSet& dataSet);
    void KADTableAfterClose(db::TDataSet& dataSet);
    void KADTableBeforeInsert(db::TDataSet& dataSet);
    void KADTableAfterInsert(db::TDataSet& dataSet);
    void KADTableNewRecord(db::TDataSet& dataSet);
    void KADTableAfterPost(db::TDataSet& dataSet);
    void KADTableAfterScroll(db::TDataSet& dataSet);
    void KADTable2AfterOpen(db::TDataSet& dataSet);
    void KADTable2BeforeClose(db::TDataSet& dataSet);
    void KADTable2AfterClose(db::TDataSet& dataSet);
    void KADDatabaseAfterConnect(TKADaoDatabase& sender);
    void DataSourceDataChange(db::TDataSource& sender, db::TField* field);
    // timers and the scheduled exchanges
    void EventTimerTimer();
    void JvScheduledXEventsEndEvent(const QString& name, bool recurs);
    // context menus
    void Grid1MenuPopup();
    void Lookupselectedrecords1Click();
    void LookupALLRecords1Click();
    void LinkACTFieldsClick();
    void ClearLinksShowAllrecords1Click();
    void HideMenuItemClick();
    void ProtectselectedColumn1Click();
    void RefreshDatabase1Click();
    void RestoreDefaults1Click();
    void Export1Click();
    void CopytoClipboard1Click();
    void BlankFields1Click();
    void FieldProperties1Click();
    void OptionsClick();
    void GridColors1Click();
    void Options1Click();
    void DefineQueryParams1Click();
    void UnlinkthisDatabase1Click();
    void LockDB1Click();
    void TablemenuPopup();
    void Launch1Click();
    void DeleteClick();
    void LinkExternalTable1Click();
    void Grid2MenuPopup();
    void DefineLink1Click();
    void HideGrid2ColumnClick();
    void RestoreGrid2DefaultsClick();
    void GridOptions1Click();

    // ==== batch runs from the linked table into ACT! (exchange/) ==================================
    // Stores the address (up to its first blank, and a "#" after the at sign) as the ACT! 6
    // contact's e-mail address; nothing without an at sign.
    void WriteACTEmailAddress(const QString& contactId, const QString& address);

    // ==== handlers of the message table ===========================================================
    void UMReapplyCaption();
    void UMContactChanged();
    void UMTransaction();
    void UMDetailChoice();
    void UMReindexSales();
    void UMNavigateHome();
    void UMDeleteSelected(plat::LPARAM grid);
    void UMAddACTFields();
    void UMNewTable();
    void UMStartup();
    void UMdataexchange(plat::WPARAM unattended);
    void UMToggleMode();
    void UMDeleteFields();
    void UMToolsDialog();
    void UMCreateTablesJob();
    void UMHostRecordChanged();
    void UMACTEchoDone();

    // ==== scheduled exchanges (exchange/ScheduledRuns.cpp) =========================================
    // Profile names of fired events that EventTimer runs, oldest first, each name at most once.
    plat::TStringList ScheduleQueue;
    // The user's scheduled events; they fire only while the control is loaded: made when a
    // start-up ends, freed at tear-down (its claimed starts are then left to the next control
    // that polls).
    std::unique_ptr<plat::sched::TScheduledEvents> JvScheduledXEvents;
    // The execute handler of every event: queues the event's name.
    void JvScheduledXEventsEventsExecute(const QString& name);
    void StartScheduledEvents();
    void StopScheduledEvents();
    // Runs the first queued name that no other program runs; false when none could start.
    bool RunScheduledProfile();
    // The control's busy flags count for every control's scheduled runs.
    TBusyWatch BusyWatch{*this};

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // Builds the components and binds them (BrindleForm.cpp).
    void buildForm();
    void buildToolBar();
    void buildStatusArea();
    void buildGrids();
    void buildStatusPanel();
    void buildMenus();
    void buildDataComponents();
    // Calls the event sink's method by dispatch id with the arguments; failures are traced.
    void fireEvent(plat::DISPID dispid, plat::DispArgs args = {});
    // Runs a key press of the form or one of its controls through the form's key events;
    // false when the key is to be dropped.
    bool previewKey(QObject* target, QKeyEvent* key);

    std::unique_ptr<plat::TMessageWindow> messages_;
    plat::ComPtr<plat::IDispatch> FEvents;
    int16_t cursor_ = 0;
    int32_t color_;  // TColor
    TxBiDiMode bidi_ = bdLeftToRight;
    bool destroyed_ = false;      // DestroyEvent has run
    QObject* replaying_ = nullptr;  // the control that gets a key changed by OnKeyPress
    // The key event seen last and its first receiver: a key that receiver leaves goes on to
    // its parents, and the form sees it only once.
    const QEvent* keyEvent_ = nullptr;
    QPointer<QWidget> keyTarget_;
};
