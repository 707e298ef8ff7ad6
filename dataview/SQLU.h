#pragma once
// The "SQL Commands" dialog: the SQL of the master table's view as the user writes it, and
// the name of the saved query that a table's SQL becomes.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TSQLDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSQLDlg(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;
    QLabel* QueryNameLbl;  // hidden until a table's SQL asks for a query name
    QLineEdit* QueryName;  // hidden with its label
    QPushButton* BitBtn1;  // OK
    QPushButton* BitBtn2;  // Cancel
    QPushButton* ClearBtn;

    void ClearBtnClick();
};
