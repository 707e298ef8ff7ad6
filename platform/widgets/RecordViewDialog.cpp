#include "platform/widgets/RecordViewDialog.h"

#include "platform/db/DataSet.h"
#include "platform/ui/UiServices.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace plat {

TRecordViewDialog::TRecordViewDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("wwRecordViewDialog1"));
    auto* layout = new QVBoxLayout(this);
    form_ = new QFormLayout;
    layout->addLayout(form_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { SetModalResult(*this, mrOk); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { SetModalResult(*this, mrCancel); });
}

void TRecordViewDialog::AddField(db::TField* field, bool readOnly) {
    auto* edit = new QLineEdit(field->AsString(), this);
    edit->setObjectName(field->FieldName());
    edit->setReadOnly(readOnly);
    form_->addRow(field->DisplayLabel(), edit);
    entries_.append({field, edit});
}

QLineEdit* TRecordViewDialog::Editor(const QString& fieldName) const {
    for (const Entry& e : entries_)
        if (e.Field->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return e.Edit;
    return nullptr;
}

bool TRecordViewDialog::Execute() {
    db::TDataSet* data = DataSource ? DataSource->DataSet() : nullptr;
    if (Ui().ShowModal(*this) != mrOk || !data || !data->Active())
        return false;
    QList<const Entry*> changed;
    for (const Entry& e : entries_)
        if (!e.Edit->isReadOnly() && e.Edit->text() != e.Field->AsString())
            changed << &e;
    if (changed.isEmpty())
        return false;
    try {
        if (data->State() == db::dsBrowse)
            data->Edit();
        for (const Entry* e : changed)
            e->Field->SetAsString(e->Edit->text());
        data->Post();
        return true;
    } catch (const std::exception& e) {
        data->Cancel();
        Ui().MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        return false;
    }
}

}  // namespace plat
