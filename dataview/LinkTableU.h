#pragma once
// The "Link External Table(s)" dialog: the user picks one or more tables of an outside source
// to link into the open linked database, and may give the link a name of its own. The caller
// fills ListBox1 with the source's tables and, after OK, links each selected one.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TLinkTableDlg : public QDialog {
    Q_OBJECT
public:
    explicit TLinkTableDlg(QWidget* parent = nullptr);

    QLabel* Label1;
    QListWidget* ListBox1;  // several items may be selected
    QLabel* Label2;
    QLineEdit* Edit1;       // the new name: one for the whole selection
    QCheckBox* SelectAllChk;
    QPushButton* BitBtn1;   // OK
    QPushButton* BitBtn2;   // Cancel

    // The selected items, in list order.
    QStringList SelectedTables() const;

    // The clicked item's text becomes the new name.
    void ListBox1Click();
    // Checked selects every item; unchecked clears the selection.
    void SelectAllChkClick();
};
