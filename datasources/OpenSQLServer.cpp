/*
 * Builds an OLE DB connection text for SQL Server from the dialog's server and database combo
 * boxes and its login choice. The constructor creates and wires the widgets, then FormCreate fills
 * the server list. Focusing the database box with a server named opens a connection and lists that
 * server's catalogues. BuildConnectionString copies the widget texts into Server, Database,
 * UserName and Password, and the test and OK handlers check those fields, so they always hold the
 * texts from the last build. OK runs the test first and then closes whenever both names are
 * non-empty, whether or not the test succeeded.
 */
#include "datasources/OpenSQLServer.h"

#include "platform/ado/AdoConnection.h"
#include "platform/ui/UiServices.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace plat;

namespace {

// Caption of the warning boxes shown when listing databases fails or when the test lacks a server
// or database.
const QString kCaption = QStringLiteral("SQL Connection");

// Sets the object name and returns the same pointer, so each widget can be created and named
// inside the constructor's initializer list.
template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

}  // namespace

TOpenSQLServerForm::TOpenSQLServerForm(QWidget* parent)
    : QDialog(parent),
      cboServers(named(new QComboBox(this), "cboServers")),
      cboDatabases(named(new QComboBox(this), "cboDatabases")),
      rbIntegratedSecurity(named(new QRadioButton(QStringLiteral("Use Windows integrated security"), this),
                                 "rbIntegratedSecurity")),
      rbLoginInfo(named(new QRadioButton(QStringLiteral("Use a specific user name and password"), this), "rbLoginInfo")),
      ledUserName(named(new QLineEdit(this), "ledUserName")),
      ledPassword(named(new QLineEdit(this), "ledPassword")),
      TestConButton(named(new QPushButton(QStringLiteral("Test connection"), this), "TestConButton")),
      btnOk(named(new QPushButton(QStringLiteral("OK"), this), "btnOk")),
      btnCancel(named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel")) {
    setObjectName(QStringLiteral("OpenSQLServerForm"));
    setWindowTitle(QStringLiteral("SQL Server connection..."));
    cboServers->setEditable(true);
    cboServers->setMinimumWidth(280);
    // The database list takes its text from the caller; the user picks from what the server lists.
    cboDatabases->setEditable(true);
    // Routes the database box's events through eventFilter, where a focus-in starts the database
    // listing.
    cboDatabases->installEventFilter(this);
    // Integrated security is the default, so the login edits start disabled; the test stays off
    // until cboServersChange sees both names.
    rbIntegratedSecurity->setChecked(true);
    ledUserName->setEnabled(false);
    ledPassword->setEnabled(false);
    ledPassword->setEchoMode(QLineEdit::Password);
    TestConButton->setEnabled(false);
    btnOk->setDefault(true);

    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(new QLabel(QStringLiteral("Server name (pick from the list or enter manually)")));
    pageLayout->addWidget(cboServers);
    pageLayout->addWidget(new QLabel(QStringLiteral("Database name")));
    pageLayout->addWidget(cboDatabases);
    auto* login = new QGroupBox(QStringLiteral("Login info"));
    auto* loginLayout = new QGridLayout(login);
    loginLayout->addWidget(rbIntegratedSecurity, 0, 0, 1, 2);
    loginLayout->addWidget(rbLoginInfo, 1, 0, 1, 2);
    loginLayout->addWidget(new QLabel(QStringLiteral("User name")), 2, 0);
    loginLayout->addWidget(ledUserName, 2, 1);
    loginLayout->addWidget(new QLabel(QStringLiteral("Password")), 3, 0);
    loginLayout->addWidget(ledPassword, 3, 1);
    pageLayout->addWidget(login);
    pageLayout->addWidget(TestConButton, 0, Qt::AlignLeft);
    auto* pages = new QTabWidget(this);
    pages->addTab(page, QStringLiteral("Connection properties"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(buttons);

    // Both edit texts feed the same check, so the test button follows whichever box changes.
    connect(cboServers, &QComboBox::editTextChanged, this, [this] { cboServersChange(); });
    connect(cboDatabases, &QComboBox::editTextChanged, this, [this] { cboServersChange(); });
    connect(rbIntegratedSecurity, &QRadioButton::clicked, this, [this] { rbIntegratedSecurityClick(); });
    connect(rbLoginInfo, &QRadioButton::clicked, this, [this] { rbLoginInfoClick(); });
    connect(TestConButton, &QPushButton::clicked, this, [this] { TestConButtonClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // Cancel closes without calling BuildConnectionString, so the public fields keep whatever they
    // held before.
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrCancel); });
    // Runs last, once every widget exists, because listing the servers fills cboServers.
    FormCreate();
}

bool TOpenSQLServerForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cboDatabases && event->type() == QEvent::FocusIn)
        cboDatabasesEnter();
    // The event is never consumed; the focus-in still reaches the combo box.
    return QDialog::eventFilter(watched, event);
}

void TOpenSQLServerForm::FormCreate() { ListSqlServers(); }

void TOpenSQLServerForm::ListSqlServers() {
    TBusyCursor hourglass;
    cboServers->addItems(ado::SqlServerSources());
    // Leaves no server selected after the list is filled.
    cboServers->setCurrentIndex(-1);
}

void TOpenSQLServerForm::cboDatabasesEnter() {
    if (!cboServers->currentText().isEmpty())
        ListDatabases();
}

void TOpenSQLServerForm::ListDatabases() {
    TBusyCursor hourglass;
    // The text is read before the list is cleared so that it can be restored below.
    const QString text = cboDatabases->currentText();
    cboDatabases->clear();
    try {
        ado::TAdoConnection connection;
        // Also refreshes the public fields. With an empty database text, no Initial Catalog is
        // added, and the connection opens on the server alone.
        connection.Open(BuildConnectionString());
        cboDatabases->addItems(connection.Catalogs());
    } catch (const Exception& e) {
        // After a failure the list stays empty, so the saved text comes back through the count
        // check below.
        Ui().MessageBox(e.Message(), kCaption, MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
    }
    // The name the caller gave stays when the server lists it (or lists nothing).
    const int listed = cboDatabases->findText(text, Qt::MatchExactly);
    // With "Sales" saved: a server listing "Sales" selects it; one listing only other names clears
    // the choice; one listing nothing restores "Sales".
    if (listed >= 0)
        cboDatabases->setCurrentIndex(listed);
    else if (cboDatabases->count() == 0)
        cboDatabases->setEditText(text);
    else
        cboDatabases->setCurrentIndex(-1);
}

void TOpenSQLServerForm::cboServersChange() {
    TestConButton->setEnabled(!cboServers->currentText().isEmpty() && !cboDatabases->currentText().isEmpty());
}

void TOpenSQLServerForm::rbIntegratedSecurityClick() {
    ledUserName->setEnabled(false);
    ledPassword->setEnabled(false);
}

void TOpenSQLServerForm::rbLoginInfoClick() {
    ledUserName->setEnabled(true);
    ledPassword->setEnabled(true);
}

QString TOpenSQLServerForm::BuildConnectionString() {
    Server = cboServers->currentText();
    Database = cboDatabases->currentText();
    UserName = ledUserName->text();
    Password = ledPassword->text();
    // With a login, the result reads "Provider=SQLOLEDB.1;Persist Security Info=False;User
    // ID=u;Password=p;Data Source=s;Initial Catalog=d;", each value passed through OleDbValue.
    QString text = rbLoginInfo->isChecked()
                       ? QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=") +
                             ado::OleDbValue(UserName) + QStringLiteral(";Password=") + ado::OleDbValue(Password) + ';'
                       : QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;");
    text += QStringLiteral("Data Source=") + ado::OleDbValue(Server) + ';';
    if (!Database.isEmpty())
        text += QStringLiteral("Initial Catalog=") + ado::OleDbValue(Database) + ';';
    return text;
}

void TOpenSQLServerForm::TestConButtonClick() {
    const QString text = BuildConnectionString();
    // Checks the fields that the build just refreshed, so the widgets' current texts decide.
    if (Server.isEmpty() || Database.isEmpty()) {
        Ui().MessageBox(QStringLiteral("Select at least a Server and a Database!"), kCaption,
                        MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
        return;
    }
    TBusyCursor hourglass;
    try {
        ado::TAdoConnection connection;
        connection.Open(text);
    } catch (const Exception& e) {
        // The failure is only shown; nothing is returned, so a caller cannot tell a failed test
        // from a good one.
        Ui().MessageDlg(e.Message(), mtError, mbOK);
    }
}

void TOpenSQLServerForm::btnOKClick() {
    // Relies on the test's build to set Server and Database before they are checked.
    TestConButtonClick();
    if (!Server.isEmpty() && !Database.isEmpty())
        SetModalResult(*this, mrOk);
}
