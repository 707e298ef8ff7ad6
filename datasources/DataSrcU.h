#pragma once
// The "Data Source Selection" dialog: the user picks the outside data source to link to the
// ACT! record (a database file, a SQL Server database, another ODBC data source, the mail
// folders of an Outlook/Exchange profile, a SharePoint site). The caller fills the pick lists
// with its recently used entries and the public fields with its last choices, shows the dialog
// through the UI service and reads the result back after OK. The dialog writes no settings.
//
// OK with a choice that cannot be linked (a file that is not there, a file that is no
// database of this engine, a data source that does not connect, a kind not available yet)
// says why and leaves the dialog open, so that the current link is never replaced by it.
#include "datasources/KDaoDataBase.h"
#include "platform/db/KADaoLinker.h"
#include "platform/ui/UiServices.h"

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QToolButton;

// The database type a file is opened with, by its extension (letter case ignored): "Access",
// an ISAM format ("Excel 8.0", "dBase 5.0", "Text", ...), or empty for an extension that names
// no database format.
QString DatabaseTypeOfFile(const QString& fileName);

class TDataSrcDlg : public QDialog {
    Q_OBJECT
public:
    // Raises when the data-access engine cannot be found (MasterDB cannot be made).
    explicit TDataSrcDlg(QWidget* parent = nullptr);
    ~TDataSrcDlg() override;

    // ---- handlers ----
    // Checks the radio of SourceIndex, selects the remembered profile and site.
    void FormShow();
    // Every pick list and its "..." button are enabled exactly when their radio is checked.
    void FileRadClick();
    // Lets the user choose a file with OpenDialog1; an existing one goes to the top of DatabaseFN.
    void OpenDBBtnClick();
    // Lets the user choose an ODBC data source and opens it in MasterDB.
    void OtherDatasourcesBtnClick();
    void SQLServerBtnClick();
    void OutlookBtnClick();
    // Prepares the result for the checked kind; false when the choice cannot be linked (the
    // reason has been shown). A failure of the source is raised. Either way the OK button
    // leaves the dialog open and shows what was raised.
    bool OKBtnClick();

    // MasterDB opens the data source named by OtherDatasources (the chooser first when forced
    // or when none is named) and the source goes to the top of the list. False when none was
    // chosen; the engine's error when it does not connect.
    bool SelectOdbcSource(bool force);

    // ---- the SQL Server kind ----
    // SqlUser and SqlPassword from the saved-login store ([LO] "UN", default "sa"; "UC").
    void LoadSqlLogin();
    void SaveSqlLogin();
    // SqlServer and SqlDatabase from the text of SQLDatabases ("\\server|database"); a text
    // without "|" empties SqlServer and leaves SqlDatabase.
    void SplitServerDatabase();
    // Writes the data source for the server's database, makes (or reuses) the local database
    // in DbPath's folder, connects MasterDB to it and links every user table of the server. An
    // existing link stays (its connect text renewed when it changed); a table the engine
    // refuses is passed over with a trace. Raises with the reason (no password) when the data
    // source, the local database or the server's table list cannot be had.
    void LinkServerTables(const QString& driver, const QString& name, const QString& server, const QString& database,
                          const QString& user, const QString& password);

    // Puts the entry first in the list: nothing when it is first, moved when listed further
    // down, inserted when not listed. The first item is then selected.
    static void MoveToTop(QComboBox* list, const QString& entry);

    // ---- mail profiles and sites ----
    // True on the NT platform family, whose registry layout this platform keeps.
    static bool IsWindowsNT();
    // Adds the mail profiles of the user's registry to `profiles` and returns the default one.
    static QString GetMailProfiles(QStringList& profiles);
    // The site's local database (DbPath + the address's letters and digits + ".mdb") made when
    // missing and connected in MasterDB, then the site's lists and the views of each read.
    // False, with the reason shown and nothing written, for an address that is no http(s)
    // address or holds a login. A local database that cannot be made or connected raises; the
    // site's own failures are traced and leave the local database connected and empty.
    bool ReadSharePointLists(bool force);
    static QString SiteDatabaseName(const QString& site);
    int SiteTimeoutMs = 15000;  // per request to the site

    // ---- fields: set by the caller before showing, read back after OK ----
    int SourceIndex = 0;  // 0 file, 1 SQL Server, 2 other ODBC source, 3 Outlook profile, 4 SharePoint site
    QString DbPath;       // in: folder of the last file database; out: the chosen file
    QString TempPath;
    QString DbType;       // out: the database type of the chosen file
    QString SqlUser, SqlPassword, SqlServer, SqlDatabase;
    QString SqlCon;          // out: text of SQLDatabases
    QString DsnName;         // in: the last data source; out: text of OtherDatasources
    QString OutlookProfile;  // in: the last profile; out: text of OutlookProfiles
    QString SPSite;          // in: the last site; out: text of SharePointSites, empty for other kinds
    QString HelpFolder;      // in: the install folder, whose help page Help opens at this dialog's section

    // ---- components ----
    QLabel* Label1;
    QRadioButton* FileRad;
    QComboBox* DatabaseFN;
    QToolButton* OpenDBBtn;
    QRadioButton* SQLServerRad;
    QComboBox* SQLDatabases;
    QToolButton* ConnectBtn;
    QRadioButton* OtherDatasourcesRad;
    QComboBox* OtherDatasources;
    QToolButton* OtherDatasourcesBtn;
    QRadioButton* OutlookRad;
    QComboBox* OutlookProfiles;
    QToolButton* OutlookBtn;
    QRadioButton* SharePointRad;
    QComboBox* SharePointSites;  // editable
    QToolButton* SharePointBtn;
    QCheckBox* ReadOnlyChk;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;
    // The file chooser's settings; the caller replaces filter, filter index, folder and name.
    plat::TFileDialogOptions OpenDialog1;
    std::unique_ptr<TKADaoDatabase> MasterDB;
    db::TKADaoLinker KADaoLinker1;  // on MasterDB

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A source kind's radio, pick list and "..." button.
    struct TKind {
        QRadioButton* Radio;
        QComboBox* List;
        QToolButton* Button;
    };
    std::array<TKind, 5> kinds() const;  // in SourceIndex order
    bool acceptFile();
    // The SQL Server kind at OK: the pick list's server and database (the connection dialog
    // first when either is missing) linked into their local database.
    bool acceptSqlServer();
    // Tells the user why the choice cannot be taken.
    void refuse(const QString& text);
    // Runs a handler of a button; a failure is shown, the dialog stays open.
    void guarded(const std::function<void()>& handler);
};
