#pragma once
// The dialogs of the new-table job: the progress window the job runs under, the first dialog
// (database, tables, scope, translation) and the question when chosen tables exist.
#include "platform/messages/Messages.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;

// The modal progress window of the create-and-copy job. Showing it posts UM_CREATETABLESJOB
// to NotifyWindow; the job runs inside the dialog's modal loop, reports through StepProgress
// and closes the dialog with OK when it ends.
class TProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit TProgressDlg(QWidget* parent = nullptr);
    ~TProgressDlg() override;

    QLabel* ProgressLbl;
    QProgressBar* ProgressBar1;
    QPushButton* AbortBtn;

    bool Aborted = false;
    plat::HWND NotifyWindow = 0;
    // The dialog's own message window: UM_PROGRESS (lParam the bar's maximum, wParam its
    // position) answers -1 once Aborted is set.
    plat::HWND Handle() const;

    void AbortBtnClick();
    // Positions that are not a multiple of 8 and carry no text return at once; otherwise the
    // waiting messages are handled, the text (when given) shown and the bar moved. False once
    // Aborted is set.
    bool StepProgress(const QString& text, int position);

    static constexpr plat::UINT UM_PROGRESS = 0x83E5;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    std::unique_ptr<plat::TMessageWindow> messages_;
};

// "Create New Table(s) from the ACT! database".
class TNewTableDlg : public QDialog {
    Q_OBJECT
public:
    explicit TNewTableDlg(QWidget* parent = nullptr);

    QLineEdit* DatabaseName;
    QToolButton* OpenDBBtn;
    QCheckBox* IncContactsChk;
    QCheckBox* IncNotesChk;
    QCheckBox* IncHistoryChk;
    QCheckBox* IncActivityChk;
    QCheckBox* IncSalesChk;
    QLineEdit* NewTableName;
    QLineEdit* NewNotesTablename;
    QLineEdit* NewActivityTablename;
    QLineEdit* NewSalesTablename;
    QGroupBox* ContactGrp;
    QButtonGroup* ContactGrpButtons;  // 0 All, 1 Current Lookup, 2 Current
    QCheckBox* TranslateIDChk;
    QGroupBox* TranslateModeGrp;
    QButtonGroup* TranslateModeButtons;  // 0 Contact's name, 1 Numerical Code
    QLabel* WarnLbl;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

    // The tables of the database named by DatabaseName; the caller presets those of the
    // database connected (ExistingDatabase), and others are read when the name changes.
    QStringList ExistingTables;
    QString ExistingDatabase;
    QStringList ChosenNames;
    bool ReplaceExisting = false;
    QString ProblemText;
    QWidget* ProblemControl = nullptr;
    // Reads the table names of another database (set by the control; none: no names).
    std::function<QStringList(const QString& database)> TablesOf;

    int ContactGrpIndex() const;
    void SetContactGrpIndex(int index);
    int TranslateModeIndex() const;
    void SetTranslateModeIndex(int index);

    void OpenDBBtnClick();
    void OKBtnClick();
    void IncNotesChkClick();
    void DatabaseNameChange();
    void TranslateIDChkClick();
    // True when a name is missing, repeated or not one the engine takes, or names a table of
    // the database named; ProblemText and ProblemControl then tell which.
    bool TablesInvalid();
    // A problem that is not about existing tables: the text shown in WarnLbl, focus on the control.
    void ShowProblem();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Names whose problem is that a table of that name exists.
    bool existingOnly_ = false;
};

// "Selected Table(s) already exist": append to them or replace them.
class TNewTableExistsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TNewTableExistsDlg(QWidget* parent = nullptr);
    QRadioButton* AppendRad;
    QRadioButton* ReplaceRad;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

// A table name the engine takes: not empty, at most 64 characters, no leading blank, none of
// ".", "!", "`", "[", "]" or control characters.
bool ValidTableName(const QString& name);
