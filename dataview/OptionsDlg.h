#pragma once
// The "System Options" dialog: per ACT! role, the commands the control offers and the tables
// and saved queries it lists (the options file of the settings folder); the settings folder;
// export and import of every settings file; the position of the control's tab in ACT! 2005+;
// and the start of adding or deleting fields of the current table.
//
// And the "File Copy" question that the settings copies ask for each file that exists already.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;
class TKADaoDatabase;

class TCopyFileDlg : public QDialog {
    Q_OBJECT
public:
    explicit TCopyFileDlg(QWidget* parent = nullptr);
    QLabel* FileLbl;      // the target path
    QLabel* QuestionLbl;  // "Already Exists! Do you want to replace it?"
    QPushButton *YesBtn, *YesToAllBtn, *NoBtn, *NoToAllBtn;  // mrYes, mrYesToAll, mrNo, mrNoToAll
};

class TOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsDlg(QWidget* parent = nullptr);

    // Given by the caller before the dialog shows.
    bool bACT2005 = false;
    TKADaoDatabase* KADDatabase = nullptr;  // whose tables and saved queries are listed
    // The connected database's path, without its password items: the name of its sections.
    QString DatabasePath;
    // The settings folder (with its separator) whose options file the dialog edits; the text
    // of DefFolder after OK.
    QString SettingsFolder;

    // Read back after the dialog closed with OK.
    bool AddFields = false;
    bool DeleteFields = false;

    QLabel* dbLbl;
    QListWidget* UserCapsList;   // the eight capabilities, checkable
    QListWidget* TablesListBox;  // tables and saved queries, checkable
    QGroupBox* UserGrp;          // "ACT! User Access": one radio button per role
    QButtonGroup* UserButtons;
    QLineEdit* DefFolder;
    QToolButton* BrowseBtn;
    QLabel* TabPosLbl;
    QSpinBox* TabPosSpin;
    QPushButton *ExportSettingsBtn, *ImportSettingsBtn, *AddACTField, *DeleteFieldBtn, *OKBtn, *CancelBtn;

    // The role numbers (0 Restricted .. 3 Manager) of UserGrp's buttons, in order, and the
    // index of the role shown.
    QList<int> Roles() const;
    int UserGrpIndex() const;
    void SetUserGrpIndex(int index);  // as a click on that role does

    void FormShow();
    void LoadOptions();
    // Stores the edits of the role at that index of UserGrp; false when the options file could
    // not take them (a message said why). A name that would break the file is never written.
    bool SaveOptions(int roleIndex);
    void UserGrpClick(int index);
    void OKBtnClick();
    void BrowseBtnClick();
    void ExportSettingsBtnClick();
    void ImportSettingsBtnClick();
    void AddACTFieldClick();
    void DeleteFieldBtnClick();

    // Copies the settings files of the source folder into the target folder (both ending in a
    // separator): regular files only, each by a temporary file and a rename; database files
    // (".mdb", ".ldb") and ".reg" files never. An existing target is replaced only when the File
    // Copy question allows it; closing the question ends the copy. Returns the files that could
    // not be copied, each with its reason.
    static QStringList CopySettingsFiles(const QString& source, const QString& target);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString optionsFile() const;
    // Names the failed copies in one message.
    void reportCopies(const QStringList& failures);

    QString lastPath_ = QStringLiteral("c:\\");
    std::array<QString, 4> capabilities_;  // by role number
    int shownIndex_ = 0;
    bool filling_ = false;
    bool shown_ = false;
};
