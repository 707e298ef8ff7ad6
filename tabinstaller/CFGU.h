#pragma once
// The tab installer's dialog "Configuration": the caption of the control's tab, whether ACT!
// 6 gets the tab too, and the way to remove the tab again (modal result Ignore).
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brcfg {

// Why a caption cannot name the tab (empty when it can): the control names files after it and
// the tab file quotes it, so it is not empty and holds no '"', '\', '/' or control character.
QString CaptionProblem(const QString& caption);

class TCFGDlg : public QDialog {
public:
    explicit TCFGDlg(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QCheckBox* ACT6Chk = nullptr;
    QPushButton* BitBtn1 = nullptr;    // OK: "Configure Vantor"
    QPushButton* RemoveBtn = nullptr;  // "Remove Tab from ACT!"
    QPushButton* BitBtn2 = nullptr;    // Cancel

private:
    // OK only with a caption that can name the tab; otherwise says why and stays open.
    void confirm();
};

}  // namespace brcfg
