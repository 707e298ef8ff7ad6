#include "platform/widgets/LocateDialog.h"

#include "platform/db/DataSet.h"
#include "platform/db/KADaoTable.h"
#include "platform/ui/UiServices.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace plat {

TLocateDialog::TLocateDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("wwLocateDialog1"));
    setWindowTitle(QStringLiteral("Vantor Locate Field Value"));
    SearchField = new QComboBox(this);
    SearchField->setObjectName(QStringLiteral("SearchField"));
    SearchValue = new QLineEdit(this);
    SearchValue->setObjectName(QStringLiteral("SearchValue"));
    FirstBtn = new QPushButton(QStringLiteral("Find &First"), this);
    NextBtn = new QPushButton(QStringLiteral("Find &Next"), this);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    NextBtn->setDefault(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Field:"), SearchField);
    form->addRow(QStringLiteral("Value:"), SearchValue);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FirstBtn);
    buttons->addWidget(NextBtn);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(FirstBtn, &QPushButton::clicked, this, [this] { FindFirst(); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrCancel); });
}

void TLocateDialog::Execute() {
    SearchField->clear();
    if (db::TDataSet* data = DataSource ? DataSource->DataSet() : nullptr; data && data->Active()) {
        QStringList names;
        for (int i = 0; i < data->FieldCount(); ++i)
            if (data->Fields(i).Visible())
                names << data->Fields(i).FieldName();
        names.sort(Qt::CaseInsensitive);
        SearchField->addItems(names);
        SearchField->setCurrentIndex(std::max(0, SearchField->findText(DefaultField, Qt::MatchFixedString)));
    }
    Ui().ShowModal(*this);
}

bool TLocateDialog::FindFirst() { return find(true); }
bool TLocateDialog::FindNext() { return find(false); }

bool TLocateDialog::find(bool fromStart) {
    db::TDataSet* data = DataSource ? DataSource->DataSet() : nullptr;
    const QString field = SearchField->currentText();
    if (!data || !data->Active() || field.isEmpty())
        return false;
    const Variant value(SearchValue->text());
    const db::TLocateOptions options = db::loCaseInsensitive | db::loPartialKey;
    bool found = false;
    try {
        auto* table = dynamic_cast<db::TKADaoTable*>(data);
        if (fromStart || !table)
            found = data->Locate(field, value, options);
        else
            found = table->Find_Next(field, value, options);
    } catch (const std::exception& e) {
        Ui().MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        return false;
    }
    if (!found)
        Ui().MessageDlg(QStringLiteral("No match for \"%1\" in %2.").arg(SearchValue->text(), field), mtInformation, mbOK);
    return found;
}

}  // namespace plat
