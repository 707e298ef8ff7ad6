#pragma once
// The "Field Link Designer": edits a list of field pairs, each joining a name of the left list
// to a name of the right list as "left -> right". The ACT! link and lookup designers and the
// master-detail designer share it: the caller sets labels, caption and options, calls
// EditLinks and saves the lines it gets back.
//
// A pair line after the first may carry its join: "[AND]:" or "[OR]:" before the left name.
// A check in the pair list marks an OR join.
#include "platform/classes/Classes.h"

#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;

namespace plat {
class TListBox;
}

class TMasterDetailDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMasterDetailDlg(QWidget* parent = nullptr);
    ~TMasterDetailDlg() override;

    // Shows the dialog modally with the left names (an entry with a TActField is offered only
    // when its entity is that of ViewRecordType; one without an object always), the right
    // names and the pair lines. True when the user pressed OK: `lines` then holds the pair
    // list as edited, join prefixes included. On Cancel `lines` stays as it was.
    bool EditLinks(const plat::TStringList& left, const plat::TStringList& right, plat::TStringList& lines);

    // Checks in the pair list set the AND/OR join; when false a click only greys the box.
    bool AllowOr = true;
    // The ACT! record type in view (1 contact, 3 group, 8 company): which catalogue entries
    // the left list offers.
    int ViewRecordType = 1;
    // Selected in both lists when the dialog opens (where they hold it).
    QString PreselectBoth;
    // Selected in the right list when the dialog is shown; cleared when it closes.
    QString PreselectRight;

    QLabel* Label1;     // caption of the left list
    QLabel* Label2;     // caption of the right list
    QLabel* Label3;     // caption of the pair list
    QLabel* Label4;     // headline
    QLabel* ActLbl;     // hidden at first
    QLabel* Accesslbl;  // hidden at first
    plat::TListBox* ListBox1;  // left names, sorted
    plat::TListBox* ListBox2;  // right names, sorted
    QListWidget* Listbox3;     // pair lines with their join checks
    QPushButton* AddBtn;
    QPushButton* DeleteBtn;
    QPushButton* ClearBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The form's handlers, also run by the lists' and buttons' own signals.
    void ListBox1Click();
    void ListBox2Click();
    void Listbox3Click();
    void Listbox3ClickCheck(int index);
    void AddBtnClick();
    void DeleteBtnClick();
    void ClearBtnClick();
    void OKBtnClick();
    void CancelBtnClick();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A pair line added to the pair list, checked when it joins by OR.
    void addPairLine(const QString& line);
    // Selects the same name in the other list when that list has no selection yet.
    void followSelection(plat::TListBox* clicked, plat::TListBox* other);
    void enableAdd();

    bool updating_ = false;  // the handlers themselves change the pair list
};
