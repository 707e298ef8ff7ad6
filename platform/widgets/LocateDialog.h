#pragma once
// The locate dialog of the data grids: the user picks a field of the dataset, types a value and
// finds the first or the next record whose value starts with it (letter case ignored). A
// search that matches nothing says so and leaves the record where it was.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace db {
class TDataSource;
}

namespace plat {

class TLocateDialog : public QDialog {
public:
    explicit TLocateDialog(QWidget* parent = nullptr);

    // The dataset searched; its visible fields are offered, sorted by name.
    db::TDataSource* DataSource = nullptr;
    // The field offered first when the dataset has it.
    QString DefaultField;

    // Shows the dialog modally through the UI service.
    void Execute();

    QComboBox* SearchField;
    QLineEdit* SearchValue;
    QPushButton* FirstBtn;
    QPushButton* NextBtn;  // the default button
    QPushButton* CloseBtn;

    // True when a record matched and became the current one.
    bool FindFirst();
    bool FindNext();

private:
    bool find(bool fromStart);
};

}  // namespace plat
