#include "platform/widgets/RecordViewDialog.h"

#include "platform/datetime/DateText.h"
#include "platform/db/DataSet.h"
#include "platform/ui/UiServices.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace plat {
namespace {

bool isMoney(const db::TField& field) { return field.DataType() == db::ftCurrency; }

QString shownText(const db::TField& field) {
    if (isMoney(field) && !field.IsNull())
        return FormatCurrency(field.Value().ToDouble());
    return field.AsString();
}

// An amount as typed, without the money form's sign, separators and brackets: "($1,200.50)"
// is "-1200.50". Text that is no amount in that form is handed on as typed, for the field to judge.
QString plainAmount(const QString& typed) {
    QString text = typed.trimmed();
    const bool negative = text.startsWith('(') && text.endsWith(')');
    if (negative)
        text = text.mid(1, text.size() - 2).trimmed();
    const QString symbol = SystemFormatSettings().CurrencyString;
    if (!symbol.isEmpty() && text.startsWith(symbol))
        text = text.mid(symbol.size()).trimmed();
    else if (!negative)
        return typed;
    text.remove(',');
    return negative ? '-' + text : text;
}

}  // namespace

TRecordViewDialog::TRecordViewDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("wwRecordViewDialog1"));
    auto* layout = new QVBoxLayout(this);
    form_ = new QFormLayout;
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addLayout(form_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { SetModalResult(*this, mrOk); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { SetModalResult(*this, mrCancel); });
}

void TRecordViewDialog::AddField(db::TField* field, bool readOnly) {
    const QString shown = shownText(*field);
    auto* edit = new QLineEdit(shown, this);
    edit->setObjectName(field->FieldName());
    edit->setReadOnly(readOnly);
    // Wide enough for the value shown (an e-mail address, a path), within reason.
    const QFontMetrics metrics = edit->fontMetrics();
    edit->setMinimumWidth(std::clamp(metrics.horizontalAdvance(shown) + 2 * metrics.averageCharWidth() + 12, 160, 520));
    form_->addRow(field->DisplayLabel(), edit);
    entries_.append({field, edit, shown});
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
        if (!e.Edit->isReadOnly() && e.Edit->text() != e.Shown)
            changed << &e;
    if (changed.isEmpty())
        return false;
    try {
        if (data->State() == db::dsBrowse)
            data->Edit();
        for (const Entry* e : changed)
            e->Field->SetAsString(isMoney(*e->Field) ? plainAmount(e->Edit->text()) : e->Edit->text());
        data->Post();
        return true;
    } catch (const std::exception& e) {
        data->Cancel();
        Ui().MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        return false;
    }
}

}  // namespace plat
