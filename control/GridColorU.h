#pragma once
// The "Grid Colors" dialog: eight colour combo boxes over a preview grid on the master's data.
// Every change shows in the preview at once; the caller copies the preview's colours on OK.
#include <QDialog>

class QPushButton;

namespace plat {
class TColorComboBox;
class TDBGrid;
}  // namespace plat

class TGridColorDlg : public QDialog {
public:
    explicit TGridColorDlg(QWidget* parent = nullptr);

    plat::TColorComboBox* FixedColor;     // "Border"
    plat::TColorComboBox* ActiveCell;     // "Active Cell Edit"
    plat::TColorComboBox* HighLight;      // "HighLight"
    plat::TColorComboBox* HighLightFont;  // "Highlight Font"
    plat::TColorComboBox* RowColor1;      // "Row Color 1"
    plat::TColorComboBox* RowColor2;      // "Row Color 2"
    plat::TColorComboBox* EditColor;      // "Edit Color"
    plat::TColorComboBox* Background;     // "Background"
    plat::TDBGrid* ColorGrid;             // the preview
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Sets the combo boxes from the preview grid; only then do their changes reach it.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool filled_ = false;
};
