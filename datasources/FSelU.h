#pragma once
// The two-list chooser of ACT! fields: the fields on offer on the left (kept sorted), the
// chosen ones on the right (in the user's order), buttons that move the selected or all
// items across. Items carry an object (the field's TActField, or none) that moves with them;
// the lists do not own it. The caller presets both lists, the captions and what is shown,
// shows the dialog modally and reads back the right list, the phone format and the "Always
// use these settings" box.
#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace plat {
class TObject;
}

class TFieldSelDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFieldSelDlg(QWidget* parent = nullptr);

    QLabel* SrcLabel;
    QListWidget* SrcList;
    QLabel* DstLabel;
    QListWidget* DstList;
    QPushButton* IncludeBtn;
    QPushButton* IncAllBtn;
    QPushButton* ExcludeBtn;
    QPushButton* ExAllBtn;
    QLabel* Label1;
    QComboBox* PhoneFormatList;
    // Hidden unless the caller shows it.
    QCheckBox* AlwaysUseChk;
    QPushButton* OKBtn;    // modal result OK
    QPushButton* BackBtn;  // modal result Retry
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

    // The install folder, for the help page.
    QString HelpFolder;
    bool Cancelled = false;

    // Adds an item: to SrcList in its sorted place (letter case ignored), to DstList at the end.
    static void AddItem(QListWidget* list, const QString& name, plat::TObject* object = nullptr);
    static plat::TObject* ItemObject(const QListWidget* list, int index);
    static QStringList Names(const QListWidget* list);

    // The form's handlers, also run by the buttons' and lists' own signals.
    void IncludeBtnClick();
    void IncAllBtnClick();
    void ExcludeBtnClick();
    void ExcAllBtnClick();
    void SrcListClick();
    void DstListClick();
    void CancelBtnClick();
    void HelpBtnClick();
    // Enables ">" and ">>" when SrcList has items, "<" and "<<" when DstList has.
    void UpdateButtons();

private:
    void moveSelected(QListWidget* from, QListWidget* to);
    void moveAll(QListWidget* from, QListWidget* to);
    void selectAfterMove(QListWidget* list, int index);
};
