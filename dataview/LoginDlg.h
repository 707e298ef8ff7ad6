#pragma once
// The "Database Login" dialog: the user name, password and database password with which the
// linked database is connected again after it refused a login.
#include <QDialog>

class QLabel;
class QLineEdit;

class TLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit TLoginDlg(QWidget* parent = nullptr);

    QLabel* dbLbl;          // bold: the database or workbook asked for
    QLineEdit* Username;    // "Admin" at first
    QLineEdit* Password;    // masked
    QLineEdit* dbPassword;  // masked
};
