/*
 * Builds and runs the dialog for choosing a data source. It offers five kinds, each with a radio
 * button, a pick list and a "..." button, and checking a radio enables only that kind's row. On
 * OK, OKBtnClick checks the chosen kind: a file through acceptFile, an ODBC source through
 * SelectOdbcSource, a site through ReadSharePointLists. It then copies each list's current text
 * into SqlCon, DsnName, OutlookProfile and SPSite for the caller to save. Button handlers run
 * inside guarded, so a thrown error becomes a warning with any passwords masked. FormShow runs on
 * every show and restores the remembered kind, profile and site.
 */
#include "datasources/DataSrcU.h"

#include "control/HelpPage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"
#include "platform/files/Files.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace plat;

namespace {

// OutlookBtnClick and OKBtnClick both show this message, so the mail-profile kind can be picked
// but never accepted.
const QString kOutlookUnavailable = QStringLiteral("Outlook/Exchange folders are not available on this platform.");

// Whether the engine opens the file as a database of its own; else `reason` holds its answer.
// A database that asks for a password is one: its login is asked for when it is linked.
bool EngineOpens(const QString& file, QString& reason) {
    // A separate, read-only database object tries to open the file, so MasterDB is left as it was;
    // reaching the end of SetConnected is the whole test.
    try {
        TKADaoDatabase probe;
        probe.SetDatabase(file);
        probe.SetReadOnly(true);
        probe.SetConnected(true);
        return true;
    } catch (const Exception& e) {
        reason = e.Message();
        // Any error message containing "password" (matched with case) counts as opened, and reason
        // is still filled.
        return reason.contains(QLatin1String("password"));
    }
}

// Every list starts disabled until FileRadClick enables the checked row. Only the site list is
// created editable, so an address can be typed in.
QComboBox* pickList(QWidget* parent, const char* name, const QString& hint, bool editable) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setToolTip(hint);
    list->setEditable(editable);
    list->setEnabled(false);
    list->setMinimumWidth(320);
    return list;
}

QToolButton* dotsButton(QWidget* parent, const char* name, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setText(QStringLiteral("..."));
    return button;
}

QRadioButton* radio(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QPushButton* pushButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

}  // namespace

// Lower-cases the extension and looks it up; an unknown extension gives an empty string, which
// callers read as no known format. For example, "Book.XLSX" becomes ".xlsx", which maps to "Excel
// 12.0".
QString DatabaseTypeOfFile(const QString& fileName) {
    static const QHash<QString, QString> types{
        {QStringLiteral(".mdb"), QStringLiteral("Access")},       {QStringLiteral(".accdb"), QStringLiteral("Access")},
        {QStringLiteral(".xlsx"), QStringLiteral("Excel 12.0")},  {QStringLiteral(".xls"), QStringLiteral("Excel 8.0")},
        {QStringLiteral(".dbf"), QStringLiteral("dBase 5.0")},    {QStringLiteral(".htm"), QStringLiteral("HTML Import")},
        {QStringLiteral(".html"), QStringLiteral("HTML Import")}, {QStringLiteral(".db"), QStringLiteral("Paradox 5.X")},
        {QStringLiteral(".txt"), QStringLiteral("Text")},         {QStringLiteral(".csv"), QStringLiteral("Text")},
        {QStringLiteral(".tab"), QStringLiteral("Text")},         {QStringLiteral(".asc"), QStringLiteral("Text")},
    };
    const QString extension = ExtractFileExt(fileName).toLower();
    if (extension.startsWith(QLatin1String(".wk")))  // every Lotus worksheet generation
        return QStringLiteral("Lotus WK4");
    return types.value(extension);
}

// Members are initialised in declaration order, and KADaoLinker1 receives MasterDB's pointer, so
// it relies on MasterDB being built first.
TDataSrcDlg::TDataSrcDlg(QWidget* parent)
    : QDialog(parent),
      Label1(new QLabel(QStringLiteral("Select the Data Source to Link to ACT:"), this)),
      FileRad(radio(this, "FileRad", QStringLiteral("File Databases (MS Access, dBase, etc.) File or UDL:"))),
      DatabaseFN(pickList(this, "DatabaseFN", QStringLiteral("Selected a database file"), false)),
      OpenDBBtn(dotsButton(this, "OpenDBBtn", QStringLiteral("Select an database (i.e Access *.mdb)"))),
      SQLServerRad(radio(this, "SQLServerRad", QStringLiteral("SQL Server Databases:"))),
      SQLDatabases(pickList(this, "SQLDatabases", QStringLiteral("Selected a SQL database connection"), false)),
      ConnectBtn(dotsButton(this, "ConnectBtn", QStringLiteral("Selected a SQL database connection"))),
      OtherDatasourcesRad(radio(this, "OtherDatasourcesRad", QStringLiteral("Other Data Sources (MySQL, FileMakerPro, ODBC etc):"))),
      OtherDatasources(pickList(this, "OtherDatasources", QStringLiteral("Selected a Data Source connection"), false)),
      OtherDatasourcesBtn(dotsButton(this, "OtherDatasourcesBtn", QStringLiteral("Selected a Data Source connection"))),
      OutlookRad(radio(this, "OutlookRad", QStringLiteral("Outlook/Exchange Folders (by Profile):"))),
      OutlookProfiles(pickList(this, "OutlookProfiles", QStringLiteral("Selected an Outlook/Exchange Profile"), false)),
      OutlookBtn(dotsButton(this, "OutlookBtn", QStringLiteral("Selected an Outlook/Exchange Profile"))),
      SharePointRad(radio(this, "SharePointRad", QStringLiteral("SharePoint Services Site"))),
      SharePointSites(pickList(this, "SharePointSites", QStringLiteral("Selected a Sharepoint Services Site"), true)),
      SharePointBtn(dotsButton(this, "SharePointBtn", QStringLiteral("Selected a Sharepoint Services Site"))),
      ReadOnlyChk(new QCheckBox(QStringLiteral("Open for READ ONLY mode"), this)),
      OKBtn(pushButton(this, "OKBtn", QStringLiteral("OK"))),
      CancelBtn(pushButton(this, "CancelBtn", QStringLiteral("Cancel"))),
      HelpBtn(pushButton(this, "HelpBtn", QStringLiteral("Help"))),
      OpenDialog1{.Title = QStringLiteral("Select a database to associate with this contact"),
                  .Filter = QStringLiteral("MS Access (*.mdb)|*.mdb|dBase (*.dbf)|*.dbf"),
                  .DefaultExt = QStringLiteral("mdb")},
      MasterDB(std::make_unique<TKADaoDatabase>()),
      KADaoLinker1(MasterDB.get()) {
    setObjectName(QStringLiteral("DataSrcDlg"));
    setWindowTitle(QStringLiteral("Data Source Selection"));
    Label1->setObjectName(QStringLiteral("Label1"));
    ReadOnlyChk->setObjectName(QStringLiteral("ReadOnlyChk"));
    OpenDBBtn->setText(QString());
    OpenDBBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    // SelectOdbcSource switches the chooser on only when an ODBC source is being picked.
    MasterDB->SetUseODBCDialog(false);
    OKBtn->setDefault(true);
    // A failed login load is only traced, so the dialog still opens.
    try {
        LoadSqlLogin();
    } catch (const Exception& e) {
        Trace(QStringLiteral("LoadSqlLogin: ") + e.Message());
    }

    // Each kind takes two grid rows: the radio spans both columns, then the list and button sit
    // side by side. Every radio's toggled signal refreshes all rows, so the change settles with
    // only the checked row enabled.
    auto* layoutKinds = new QGridLayout;
    int row = 0;
    for (const TKind& kind : kinds()) {
        layoutKinds->addWidget(kind.Radio, row++, 0, 1, 2);
        layoutKinds->addWidget(kind.List, row, 0);
        layoutKinds->addWidget(kind.Button, row++, 1);
        connect(kind.Radio, &QRadioButton::toggled, this, [this] { FileRadClick(); });
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {OKBtn, CancelBtn, HelpBtn})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(layoutKinds);
    layout->addWidget(ReadOnlyChk);
    layout->addLayout(buttons);

    connect(OpenDBBtn, &QToolButton::clicked, this, [this] { guarded([this] { OpenDBBtnClick(); }); });
    connect(ConnectBtn, &QToolButton::clicked, this, [this] { guarded([this] { SQLServerBtnClick(); }); });
    connect(OtherDatasourcesBtn, &QToolButton::clicked, this, [this] { guarded([this] { OtherDatasourcesBtnClick(); }); });
    connect(OutlookBtn, &QToolButton::clicked, this, [this] { OutlookBtnClick(); });
    // The dialog closes with mrOk only when OKBtnClick returns true; a false result or an
    // exception keeps it open.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (OKBtnClick())
                SetModalResult(*this, mrOk);
        });
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrCancel); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { guarded([this] { OpenHelpPage(HelpFolder, QStringLiteral("datasource")); }); });
}

TDataSrcDlg::~TDataSrcDlg() = default;

void TDataSrcDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TDataSrcDlg::FormShow() {
    // A SourceIndex outside 1..4 falls back to the file row: 4 checks the site radio, while -1 or
    // 7 checks the file radio.
    kinds()[SourceIndex >= 1 && SourceIndex <= 4 ? SourceIndex : 0].Radio->setChecked(true);
    QStringList profiles;
    const QString defaultProfile = GetMailProfiles(profiles);
    // Names already listed are skipped, so showing the dialog again does not add duplicates.
    for (const QString& name : profiles)
        if (OutlookProfiles->findText(name, Qt::MatchExactly) < 0)
            OutlookProfiles->addItem(name);
    // The remembered profile wins, then the default profile. If neither is listed, index -1 clears
    // the selection and OutlookProfile keeps its old value.
    int profile = OutlookProfile.isEmpty() ? -1 : OutlookProfiles->findText(OutlookProfile, Qt::MatchExactly);
    if (profile < 0)
        profile = defaultProfile.isEmpty() ? -1 : OutlookProfiles->findText(defaultProfile, Qt::MatchExactly);
    OutlookProfiles->setCurrentIndex(profile);
    if (profile >= 0)
        OutlookProfile = OutlookProfiles->itemText(profile);
    // A site missing from the recent list is placed in the edit text, so a typed address still
    // shows.
    const int site = SPSite.isEmpty() ? -1 : SharePointSites->findText(SPSite, Qt::MatchExactly);
    if (site >= 0)
        SharePointSites->setCurrentIndex(site);
    else
        SharePointSites->setEditText(SPSite);
}

// Despite the name, this handles all five rows, and every radio's toggled signal calls it.
void TDataSrcDlg::FileRadClick() {
    for (const TKind& kind : kinds()) {
        kind.List->setEnabled(kind.Radio->isChecked());
        kind.Button->setEnabled(kind.Radio->isChecked());
    }
}

// The order matches SourceIndex and DataSrcIndex 0..4: file, SQL Server, other sources, mail
// profiles, site. The array is rebuilt from the member pointers on each call.
std::array<TDataSrcDlg::TKind, 5> TDataSrcDlg::kinds() const {
    return {{{FileRad, DatabaseFN, OpenDBBtn},
             {SQLServerRad, SQLDatabases, ConnectBtn},
             {OtherDatasourcesRad, OtherDatasources, OtherDatasourcesBtn},
             {OutlookRad, OutlookProfiles, OutlookBtn},
             {SharePointRad, SharePointSites, SharePointBtn}}};
}

// Only a file that was chosen and exists goes to the top of the list; cancelling the picker leaves
// the list unchanged.
void TDataSrcDlg::OpenDBBtnClick() {
    if (Ui().OpenFile(OpenDialog1) && FileExists(OpenDialog1.FileName))
        MoveToTop(DatabaseFN, OpenDialog1.FileName);
}

void TDataSrcDlg::OtherDatasourcesBtnClick() { SelectOdbcSource(true); }

// Mail profiles have no store here to link: Linux has no MAPI, the engine no Exchange format.
void TDataSrcDlg::OutlookBtnClick() { refuse(kOutlookUnavailable); }

// For example, with [a,b,c] and entry c, index 2 is removed and reinserted to give [c,a,b]. Entry
// a (index 0) moves nothing, and an absent entry (-1) is inserted in front. Index 0 always ends up
// selected.
void TDataSrcDlg::MoveToTop(QComboBox* list, const QString& entry) {
    const int index = list->findText(entry, Qt::MatchExactly);
    if (index != 0) {
        if (index > 0)
            list->removeItem(index);
        list->insertItem(0, entry);
    }
    list->setCurrentIndex(0);
}

// Points MasterDB at the list's ODBC source. With force, as from the button, the chooser always
// opens; from OK it opens only when no source is named. If nothing is chosen, it returns false and
// the dialog stays open.
bool TDataSrcDlg::SelectOdbcSource(bool force) {
    MasterDB->SetConnected(false);
    MasterDB->SetDatabaseType(QStringLiteral("ODBC"));
    MasterDB->SetUseODBCDialog(true);
    MasterDB->SetDatabase(OtherDatasources->currentText());
    if (force || MasterDB->Database().isEmpty())
        MasterDB->ChooseDatabase();
    if (MasterDB->Database().isEmpty())
        return false;
    MoveToTop(OtherDatasources, MasterDB->Database());
    // Opened once per dialog: the connection stores the login it was given.
    if (MasterDB->ConnectString().isEmpty())
        MasterDB->SetConnected(true);
    return true;
}

void TDataSrcDlg::refuse(const QString& text) { Ui().MessageBox(text, windowTitle(), MB_OK | MB_ICONWARNING); }

// Only the platform Exception and std::exception are caught; both messages pass through
// MaskPasswords before they are shown.
void TDataSrcDlg::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Exception& e) {
        refuse(MaskPasswords(e.Message()));
    } catch (const std::exception& e) {
        refuse(MaskPasswords(QString::fromUtf8(e.what())));
    }
}

// Checks run in order: empty, missing, data link file, then an engine probe. DbPath, DbType and
// the list order change only when every check passes.
bool TDataSrcDlg::acceptFile() {
    const QString file = DatabaseFN->currentText();
    if (file.isEmpty()) {
        refuse(QStringLiteral("Select a database file first."));
        return false;
    }
    if (!FileExists(file)) {
        refuse(QStringLiteral("The file does not exist:\r\n") + file);
        return false;
    }
    const QString extension = ExtractFileExt(file).toLower();
    if (extension == QLatin1String(".udl")) {
        refuse(QStringLiteral("A data link file (*.udl) names a connection, it holds no data: select the database "
                              "file itself, or its ODBC data source under Other Data Sources.\r\n") +
               file);
        return false;
    }
    // An Access 2007 file or a file of no known format is linked only when the engine opens it.
    QString type = DatabaseTypeOfFile(file);
    QString reason;
    // An .accdb file has a known type but is still probed. A probe that fails asking for a
    // password still passes.
    if ((type.isEmpty() || extension == QLatin1String(".accdb")) && !EngineOpens(file, reason)) {
        refuse((extension == QLatin1String(".accdb")
                    ? QStringLiteral("Access 2007 files (*.accdb) are not a format this database engine reads:\r\n")
                    : QStringLiteral("This file is not a database that can be linked:\r\n")) +
               reason);
        return false;
    }
    DbPath = file;
    // An unknown extension that the engine opened is linked as "Access"; for example, "data.bak"
    // gives DbType "Access".
    DbType = type.isEmpty() ? QStringLiteral("Access") : type;
    MoveToTop(DatabaseFN, file);
    return true;
}

// Radios with one parent exclude each other, so only the chosen kind's check runs. The
// mail-profile kind is always refused.
bool TDataSrcDlg::OKBtnClick() {
    if (OutlookRad->isChecked()) {
        refuse(kOutlookUnavailable);
        return false;
    }
    if (SharePointRad->isChecked() && !ReadSharePointLists(false))
        return false;
    if (FileRad->isChecked() && !acceptFile())
        return false;
    if (SQLServerRad->isChecked() && !acceptSqlServer())
        return false;
    if (OtherDatasourcesRad->isChecked() && !SelectOdbcSource(false))
        return false;
    // All four lists are copied whatever kind was chosen, so the caller can save each last choice.
    // Empty text leaves that list's order alone.
    const std::pair<QString*, QComboBox*> remembered[] = {
        {&SqlCon, SQLDatabases}, {&DsnName, OtherDatasources}, {&OutlookProfile, OutlookProfiles}, {&SPSite, SharePointSites}};
    for (const auto& [field, list] : remembered) {
        *field = list->currentText();
        if (!field->isEmpty())
            MoveToTop(list, *field);
    }
    // SPSite survives only when the site kind is chosen, so the caller's SourceSite is otherwise
    // empty.
    if (!SharePointRad->isChecked())
        SPSite.clear();
    return true;
}
