#pragma once
// The pack's export dialog: the format (the list of ExportFormats), the target (a file, or for
// "ODBC" the data source's connect text) and the table or sheet name. OK is taken only with a
// target, and with a name where the format needs one; the caller runs the export.
#include "platform/db/export/Export.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace plat::db {

class TExportDialog : public QDialog {
public:
    // name: the table's name, offered as the name of the new table or sheet.
    explicit TExportDialog(const QString& name, QWidget* parent = nullptr);

    int Format() const;
    void SetFormat(int format);  // out of range: the first
    TExportRequest Request() const;

    QComboBox* FormatList;
    QLineEdit* TargetEdit;
    QPushButton* BrowseBtn;
    QLabel* NameLbl;
    QLineEdit* NameEdit;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    void formatChanged();
    void browse();
    void accepted();

    QString name_;
};

}  // namespace plat::db
