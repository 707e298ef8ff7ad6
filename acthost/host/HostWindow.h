#pragma once
// The host program's main window: ACT! as its user sees it. A record list and a detail view
// for contacts, groups and companies, record editing and saving, lookups, the record's tabs
// (Notes/History, Activities, Sales/Opportunities) and the control's own tab, which the
// window creates and drives the way the session's ACT! generation does:
//
//   ACT! 2005+  the tab of [Brindle] in HwAct2005.ini; the plug-in's command texts are written
//               into the control's Caption (see HostedControl.h)
//   ACT! 6      the tab file Brindle.ctl in the session's tab-file folder; "Create" is written
//               once, and the user's moves, saves, additions and the close fire ACT! 6's
//               events through the session; the toolbar shows the commands registered
//               through "ACTOLE.AUXCMDS" and runs their programs
//
// Leaving an edited record saves it first, as ACT! does. The user's actions are public so that
// scripts and tests drive the window as its user does; an action that cannot be done raises
// plat::Exception with a clear text (from a menu or button, the text goes to the status bar).
#include "acthost/host/HostedControl.h"
#include "acthost/host/RecordListModel.h"
#include "acthost/store/ActSession.h"

#include <QHash>
#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLineEdit;
class QStackedWidget;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTimer;
class QToolBar;

namespace acthost {

class THostWindow : public QMainWindow {
    Q_OBJECT
public:
    // Plays ACT! over the session, whose database is open: serves the stand-in's classes in
    // this process from the session, marks the session alive, shows the contact view and
    // creates the control, writing its start command.
    explicit THostWindow(act::TActSession& session, QWidget* parent = nullptr);
    ~THostWindow() override;

    act::TActSession& Session() const { return session_; }
    // Creates the control's tab that was declared after the window was made (as the tab
    // installer does while ACT! runs) and writes its start command; nothing when the window
    // has a tab already or none is declared.
    void AddDeclaredTab();
    // The control's tab page; null when no tab is declared.
    THostedControl* Control() const { return control_.get(); }
    QString ControlTabCaption() const { return controlTab_; }
    act::ViewType View() const { return model_->View(); }
    QString CurrentId() const { return currentId_; }

    void ShowView(act::ViewType view);
    // The first record of the view's lookup whose name starts with the text (ignoring case).
    void GotoName(const QString& prefix);
    void Goto(const QString& id);
    void Next();
    void Prev();
    // A field of the record in view, by label or column name (ignoring case); saved by Save.
    void SetField(const QString& field, const QString& value);
    void Save();
    void NewRecord();
    // Adds a history entry (a call with the text as its regarding) to the record in view.
    void AddHistory(const QString& text);
    void ShowTab(const QString& name);
    void LookupAll();
    // Looks up the view's records whose field compares with the value (operators as the store
    // takes them); a lookup that finds nothing keeps the lookup shown and raises.
    void LookupByField(const QString& field, const QString& op, const QString& value);
    // Runs a command of the menus or the toolbar by its text (ignoring case, "&" and "...").
    void RunCommand(const QString& name);
    QStringList Commands() const;
    // Writes a raw command into the control's Caption.
    void WriteCaption(const QString& text);
    // Opens the ACT! database again as another of its users (by name), as logging on as that
    // user does; the record in view is told to the control again, so it reads the user's role.
    void LogOn(const QString& userName);

    // Ends the session as ACT! does when it closes: saves, writes "finis" (ACT! 2005+) or fires
    // ActUserWantsToClose and DatabaseClose (ACT! 6), releases the control and closes the
    // database. Runs once; closing the window runs it.
    void Shutdown();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct TDetailPage;
    struct TCommand {
        QString Name;
        QAction* Action;
        std::function<void()> Run;
    };

    bool act6() const { return session_.Gen() == act::Generation::Act6; }
    void buildUi();
    void buildCommands();
    QAction* addCommand(const QString& text, std::function<void()> run, const QKeySequence& key = {});
    void createControlTab();
    void guarded(const std::function<void()>& action);

    TDetailPage& detailPage(act::Entity entity);
    // Shows the view with its lookup and its record in view (the lookup's first when it has
    // none), telling the control nothing.
    void enterView(act::ViewType view);
    // The view's field of that label or column name; raises for none.
    act::TFieldDef fieldOf(const QString& name) const;
    void markEdited(const QString& column, const QString& text);
    void showRecord(const QString& id);
    void selectCurrentRow();
    void fillDetail();
    void fillSubTabs();
    void moveTo(const QString& id);
    void notifyMove(bool reload);
    bool saveEdits();
    void writeCommand(const QString& text);
    void syncFromSession();
    void recordWritten(act::Entity entity, const QString& id);
    void recordsChanged(act::Entity entity);
    void reloadList();
    void selectedRowsChanged(const QString& tab, QTableView* table);
    void tabChanged(int index);
    void updateViewActions();
    QString groupViewNote() const;
    void rebuildAuxCommands();
    void runAuxCommand(const act::TAuxCommand& command);
    void runLookupBar();
    void updateStatus();

    act::TActSession& session_;
    std::vector<uint32_t> classCookies_;
    std::unique_ptr<THostedControl> control_;
    QString controlTab_;
    int controlTabIndex_ = -1;

    TRecordListModel* model_ = nullptr;
    // Records added or deleted by a run come in thousands: the list is read again once the
    // run lets the loop turn, and while reading it is slow, at most every tenth of that time.
    QTimer* listReload_ = nullptr;
    qint64 listReadMs_ = 0;
    QTableView* list_ = nullptr;
    QWidget* lookupBar_ = nullptr;
    QComboBox* lookupField_ = nullptr;
    QComboBox* lookupOp_ = nullptr;
    QLineEdit* lookupValue_ = nullptr;
    QStackedWidget* details_ = nullptr;
    std::map<act::Entity, std::unique_ptr<TDetailPage>> pages_;
    QTabWidget* tabs_ = nullptr;
    QTableView* notes_ = nullptr;
    QTableView* activities_ = nullptr;
    QTableView* sales_ = nullptr;
    QLineEdit* historyText_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QList<QAction*> auxActions_;
    std::vector<TCommand> commands_;

    QString currentId_;
    QHash<QString, QString> edits_;  // column -> value typed since the last save
    bool syncing_ = false;
    bool shutDown_ = false;
};

}  // namespace acthost
