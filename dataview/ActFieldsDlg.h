#pragma once
// The ACT! field chooser of the parameter dialog: a sorted list of ACT! field names.
#include <QDialog>

class QLabel;
class QPushButton;
namespace plat {
class TListBox;
}

class TACTFieldsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TACTFieldsDlg(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;  // "Link:"
    plat::TListBox* ListBox1;  // sorted
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};
