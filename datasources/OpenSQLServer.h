#pragma once
// The "SQL Server connection..." dialog: the user picks (or types) a server, picks one of its
// databases and the login, and may test the connection. The caller reads the texts of the
// server and database lists and of the two edits after OK.
#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TOpenSQLServerForm : public QDialog {
    Q_OBJECT
public:
    // Lists the servers (FormCreate).
    explicit TOpenSQLServerForm(QWidget* parent = nullptr);

    QComboBox* cboServers;    // editable
    QComboBox* cboDatabases;  // pick only
    QRadioButton* rbIntegratedSecurity;
    QRadioButton* rbLoginInfo;
    QLineEdit* ledUserName;
    QLineEdit* ledPassword;
    QPushButton* TestConButton;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // As last read by BuildConnectionString.
    QString Server, Database, UserName, Password;

    void FormCreate();
    // Lists the databases of the server named (when one is).
    void cboDatabasesEnter();
    void cboServersChange();
    void rbIntegratedSecurityClick();
    void rbLoginInfoClick();
    void TestConButtonClick();
    // Tests the connection; closes with OK when server and database are named (also after a
    // failed test).
    void btnOKClick();

    void ListSqlServers();
    void ListDatabases();
    // The OLE DB connection text of the form's server, database and login; every value quoted
    // by the text's rules.
    QString BuildConnectionString();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
