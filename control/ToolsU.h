#pragma once
// "Vantor Tools": the ACT! 2005+ tables the user wants emptied. OK asks once more; only Yes
// closes the dialog with OK, No leaves it open with the choices as they were.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TToolsFrm : public QDialog {
    Q_OBJECT
public:
    explicit TToolsFrm(QWidget* parent = nullptr);

    QLabel* Label1;
    // In tab order.
    QCheckBox* ContactsChk;
    QCheckBox* GroupsChk;
    QCheckBox* CompaniesChk;
    QCheckBox* ActivitiesChk;
    QCheckBox* OpportunitiesChk;
    QPushButton* BitBtn1;  // OK
    QPushButton* BitBtn2;  // Cancel

    void BitBtn1Click();
};
