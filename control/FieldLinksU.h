#pragma once
// "Field Lookup Link": where a grid column's drop-down values come from. Table mode offers
// the tables and saved queries of the linked database (queries named "~..." hidden) and the
// fields of the one chosen; ACT! mode (ACT! 6 only) the contact fields that have a drop-down
// list, showing the chosen one's values. "Clear Lookup Link" closes with OK and no source
// (DataSourceIndex() -1), which the caller reads as removing the column's lookup.
#include "platform/com/OleVariant.h"

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class TKADaoDatabase;

class TFieldLinksDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFieldLinksDlg(QWidget* parent = nullptr);

    QGroupBox* DataSourceRad;
    QRadioButton* AccessTablesRad;  // item 0 "Access Tables"
    QRadioButton* ACTDropDownsRad;  // item 1 "ACT Drop-downs"
    QLabel* Label1;
    QLabel* Label2;
    QListWidget* AccessTables;
    QListWidget* ACTPopups;
    QPushButton* OKBtn;
    QPushButton* BitBtn2;
    QPushButton* ClearLinkBtn;

    TKADaoDatabase* LookupDatabase = nullptr;
    plat::OleVariant ACT6Database;
    QString CurrentACTField;
    int ACTListIndex = 0;
    int TableListIndex = 0;

    // The radio group's item index: 0 tables, 1 ACT! drop-downs, -1 none.
    int DataSourceIndex() const;
    void SetDataSourceIndex(int index);
    // Offers the table mode alone (ACT! 2005+ has no drop-down lists to read).
    void RemoveACTDropDowns();
    // The selected entries; empty when none.
    QString SelectedSource() const;
    QString SelectedField() const;

    void DataSourceRadClick();
    void AccessTablesClick();
    void OKBtnClick();
    void ClearLinkBtnClick();

private:
    bool filling_ = false;
};
