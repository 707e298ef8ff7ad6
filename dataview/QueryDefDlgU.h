#pragma once
// The "Enter Query Definition Parameters" dialog: one grid row per parameter of a saved query
// (number, name, type, value). A value is a fixed text, "NULL", or a placeholder "<<field>>"
// that the record in view fills before the query runs.
#include <QDialog>
#include <QStringList>

class QAction;
class QMenu;
class QPushButton;
class QTableWidget;
namespace plat {
class TStringList;
}

class TQueryDefDlg : public QDialog {
    Q_OBJECT
public:
    explicit TQueryDefDlg(QWidget* parent = nullptr);

    // Grid columns.
    enum { ColNumber, ColName, ColType, ColValue };

    QTableWidget* StringGrid1;
    QPushButton* BitBtn1;  // OK
    QPushButton* BitBtn2;  // Cancel
    QMenu* PopupMenu1;
    QAction* SelectaFieldfromACT1;
    QAction* LaunchAccessForm1;

    QString DatabasePath;       // set by the caller
    QStringList ACTFieldNames;  // set by the caller

    // Fills the grid and shows the dialog. On OK the list holds one value per parameter, an
    // emptied cell becoming "NULL", and the result is true; on Cancel the list is unchanged.
    bool EditParameters(const QStringList& names, const QStringList& types, plat::TStringList& values);

    void FormShow();
    void BitBtn1Click();
    void PopupMenu1Popup();
    void SelectaFieldfromACT1Click();
    void LaunchAccessForm1Click();

    // The Access form a parameter names ("[Forms]![Order Form]![Customer]" names "Order Form");
    // empty when it names none.
    static QString AccessFormName(const QString& parameterName);

private:
    QStringList collected_;  // the values taken at OK
};
