#pragma once
// The record-view dialog: the fields of the dataset's current record one under another, each
// with its label and an editor (a date field's is the date editor with its calendar), and a
// navigator that moves through the records. A move, the navigator's post and OK write the
// changed values into the record and post it; Cancel changes nothing more. The editors follow
// the current record. A field given as read-only shows its value without an editor that takes
// input. Amounts show as money ("$1,680.00"), as the grid shows them; an edited amount may keep
// that form.
#include <QDialog>
#include <QList>
#include <memory>

class QFormLayout;
class QLineEdit;

namespace db {
class TDataSource;
class TField;
}

namespace plat {

class TDBNavigator;

class TRecordViewDialog : public QDialog {
public:
    explicit TRecordViewDialog(QWidget* parent = nullptr);
    ~TRecordViewDialog() override;

    db::TDataSource* DataSource = nullptr;

    // The fields shown, in order, and whether each is read-only here.
    void AddField(db::TField* field, bool readOnly);
    // Shows the dialog modally through the UI service; true when the record was posted.
    bool Execute();

    // The editor of a field shown (null for one not shown).
    QLineEdit* Editor(const QString& fieldName) const;
    TDBNavigator* Navigator() const { return navigator_; }

private:
    class Link;
    struct Entry {
        QString Name;  // the field's; the field itself is made anew when the dataset reopens
        QLineEdit* Edit;
        QString Shown;  // the value as the editor shows the current record
    };
    db::TField* fieldOf(const Entry& e) const;
    // The editors show the current record.
    void showRecord();
    // Writes the changed editors into the record and posts it; false (the failure shown) when
    // that fails. True, changing nothing, when no editor changed.
    bool apply(bool& posted);
    // The navigator's moves and post write the editors first.
    void navigate(int button);

    QFormLayout* form_;
    TDBNavigator* navigator_;
    QList<Entry> entries_;
    std::unique_ptr<Link> link_;
    bool posted_ = false;
};

}  // namespace plat
