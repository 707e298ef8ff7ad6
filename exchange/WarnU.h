#pragma once
// The backup warning ("Confirmation") the exchange run shows before it changes either database:
// a read-only message, a check box that turns the warning off for the future, and Yes/No. The
// caller fills Memo1, shows the dialog through the UI service, goes on only on Yes and reads
// ShowWarnChk only then. Closing the window with its close box ends it with Cancel, which the
// run treats as No.
#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TWarnDlg : public QDialog {
    Q_OBJECT
public:
    explicit TWarnDlg(QWidget* owner);

    QPlainTextEdit* Memo1;
    QCheckBox* ShowWarnChk;
    QPushButton* YesBtn;
    QPushButton* CancelBtn;

    // The system's default message beep as the dialog shows.
    void FormShow();
    // A line telling the user the run is stopping, then No.
    void CancelBtnClick();

    // The close box and Escape end the dialog with Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
};
