#pragma once
// The record-view dialog: the fields of the dataset's current record one under another, each
// with its label and an editor. OK writes the changed values into the record and posts it;
// Cancel changes nothing. A field given as read-only shows its value without an editor that
// takes input. Amounts show as money ("$1,680.00"), as the grid shows them; an edited amount
// may keep that form.
#include <QDialog>
#include <QList>

class QFormLayout;
class QLineEdit;

namespace db {
class TDataSource;
class TField;
}

namespace plat {

class TRecordViewDialog : public QDialog {
public:
    explicit TRecordViewDialog(QWidget* parent = nullptr);

    db::TDataSource* DataSource = nullptr;

    // The fields shown, in order, and whether each is read-only here.
    void AddField(db::TField* field, bool readOnly);
    // Shows the dialog modally through the UI service; true when the record was posted.
    bool Execute();

    // The editor of a field shown (null for one not shown).
    QLineEdit* Editor(const QString& fieldName) const;

private:
    struct Entry {
        db::TField* Field;
        QLineEdit* Edit;
        QString Shown;  // the value as the editor first showed it
    };
    QFormLayout* form_;
    QList<Entry> entries_;
};

}  // namespace plat
