#pragma once
// The dialogs of adding and deleting table fields: "Source field selection" with the ACT!
// fields to add and a page to define one new field freely, and the check list of the fields
// to delete.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;

// Items of a check list: checkable, unchecked.
void AddCheckItem(QListWidget* list, const QString& text);
QStringList CheckedItems(const QListWidget* list);

class TAccessDefineFieldDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAccessDefineFieldDlg(QWidget* parent = nullptr);
    QTabWidget* Pages;
    QLabel* Label1;
    QListWidget* CheckListBox1;  // sorted
    QLineEdit* FieldName;
    QComboBox* FieldTypes;  // the field component's types, in its order
    QSpinBox* FieldSize;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

class TAccessFieldSelDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAccessFieldSelDlg(QWidget* parent = nullptr);
    QLabel* Label1;
    QListWidget* CheckListBox1;
    QListWidget* ListBox1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};
