#include "control/ToolsU.h"

#include "platform/ui/UiServices.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace plat;

TToolsFrm::TToolsFrm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ToolsFrm"));
    setWindowTitle(QStringLiteral("Vantor Tools"));
    resize(381, 273);
    Label1 = new QLabel(QStringLiteral("Select the Table use wish to Empty"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    const auto box = [this](const char* name, const QString& text) {
        auto* check = new QCheckBox(text, this);
        check->setObjectName(QLatin1String(name));
        return check;
    };
    ContactsChk = box("ContactsChk", QStringLiteral("Contacts"));
    GroupsChk = box("GroupsChk", QStringLiteral("Groups"));
    CompaniesChk = box("CompaniesChk", QStringLiteral("Companies"));
    ActivitiesChk = box("ActivitiesChk", QStringLiteral("Activities"));
    OpportunitiesChk = box("OpportunitiesChk", QStringLiteral("Opportunities"));
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    for (QCheckBox* check : {ContactsChk, GroupsChk, CompaniesChk, ActivitiesChk, OpportunitiesChk})
        layout->addWidget(check);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    setTabOrder(ContactsChk, GroupsChk);
    setTabOrder(GroupsChk, CompaniesChk);
    setTabOrder(CompaniesChk, ActivitiesChk);
    setTabOrder(ActivitiesChk, OpportunitiesChk);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrCancel); });
}

void TToolsFrm::BitBtn1Click() {
    const int answer = Ui().MessageBox(QStringLiteral("PERMANENTLY Delete ALL records in selected table(s)?\r\n Are you sure?"),
                                       QStringLiteral("Vantor Tools"),
                                       MB_YESNO | MB_ICONQUESTION | MB_TOPMOST | MB_SETFOREGROUND);
    if (answer == IDYES)
        SetModalResult(*this, mrOk);
}
