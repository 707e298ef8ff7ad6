#include "platform/widgets/RecordViewDialog.h"

#include "platform/datetime/DateText.h"
#include "platform/db/DataSet.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBNavigator.h"
#include "platform/widgets/DateEdit.h"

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

// Refills the editors when another record becomes the current one or the rows change.
class TRecordViewDialog::Link : public db::TDataLink {
public:
    explicit Link(TRecordViewDialog& dialog) : dialog_(dialog) {}

protected:
    void DataEvent(db::TDataEvent event, db::TField*) override {
        if (event == db::TDataEvent::RecordChange || event == db::TDataEvent::DataSetChange)
            dialog_.showRecord();
    }

private:
    TRecordViewDialog& dialog_;
};

TRecordViewDialog::TRecordViewDialog(QWidget* parent)
    : QDialog(parent), link_(std::make_unique<Link>(*this)) {
    setObjectName(QStringLiteral("wwRecordViewDialog1"));
    auto* layout = new QVBoxLayout(this);
    navigator_ = new TDBNavigator(this);
    navigator_->setObjectName(QStringLiteral("RecordNavigator"));
    for (const TNavigateBtn button : {nbFirst, nbPrior, nbNext, nbLast, nbPost})
        navigator_->SetButtonHandler(button, [this, button] { navigate(button); });
    navigator_->SetButtonHandler(nbCancel, [this] {
        if (db::TDataSet* data = link_->DataSet())
            data->Cancel();
        showRecord();
    });
    layout->addWidget(navigator_);
    form_ = new QFormLayout;
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addLayout(form_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { SetModalResult(*this, mrOk); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { SetModalResult(*this, mrCancel); });
}

TRecordViewDialog::~TRecordViewDialog() = default;

void TRecordViewDialog::AddField(db::TField* field, bool readOnly) {
    const bool date = field->DataType() == db::ftDate || field->DataType() == db::ftDateTime;
    QLineEdit* edit = date ? new TDateEdit(field->DataType() == db::ftDateTime, this) : new QLineEdit(this);
    const QString shown = shownText(*field);
    edit->setText(shown);
    edit->setObjectName(field->FieldName());
    edit->setReadOnly(readOnly);
    // Wide enough for the value shown (an e-mail address, a path), within reason.
    const QFontMetrics metrics = edit->fontMetrics();
    edit->setMinimumWidth(std::clamp(metrics.horizontalAdvance(shown) + 2 * metrics.averageCharWidth() + 12, 160, 520));
    form_->addRow(field->DisplayLabel(), edit);
    entries_.append({field->FieldName(), edit, shown});
}

QLineEdit* TRecordViewDialog::Editor(const QString& fieldName) const {
    for (const Entry& e : entries_)
        if (e.Name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return e.Edit;
    return nullptr;
}

db::TField* TRecordViewDialog::fieldOf(const Entry& e) const {
    db::TDataSet* data = link_->DataSet();
    return data && data->Active() ? data->FindField(e.Name) : nullptr;
}

void TRecordViewDialog::showRecord() {
    for (Entry& e : entries_) {
        const db::TField* field = fieldOf(e);
        e.Shown = field ? shownText(*field) : QString();
        e.Edit->setText(e.Shown);
    }
}

bool TRecordViewDialog::apply(bool& posted) {
    posted = false;
    db::TDataSet* data = link_->DataSet();
    if (!data || !data->Active())
        return true;
    QList<std::pair<db::TField*, QString>> changed;
    for (const Entry& e : entries_)
        if (db::TField* field = fieldOf(e); field && !e.Edit->isReadOnly() && e.Edit->text() != e.Shown)
            changed.append({field, isMoney(*field) ? plainAmount(e.Edit->text()) : e.Edit->text()});
    if (changed.isEmpty() && data->State() == db::dsBrowse)
        return true;
    try {
        if (data->State() == db::dsBrowse)
            data->Edit();
        for (const auto& [field, text] : changed)
            field->SetAsString(text);
        data->Post();
        posted = true;
        return true;
    } catch (const std::exception& e) {
        if (data->Active() && data->State() != db::dsBrowse)
            data->Cancel();
        showRecord();
        Ui().MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        return false;
    }
}

void TRecordViewDialog::navigate(int button) {
    bool posted = false;
    if (!apply(posted))
        return;
    posted_ = posted_ || posted;
    db::TDataSet* data = link_->DataSet();
    if (!data || !data->Active())
        return;
    switch (button) {
    case nbFirst: data->First(); break;
    case nbPrior: data->Prior(); break;
    case nbNext: data->Next(); break;
    case nbLast: data->Last(); break;
    default: break;
    }
    showRecord();
}

bool TRecordViewDialog::Execute() {
    link_->SetDataSource(DataSource);
    navigator_->SetDataSource(DataSource);
    posted_ = false;
    const bool ok = Ui().ShowModal(*this) == mrOk;
    db::TDataSet* data = link_->DataSet();
    bool posted = false;
    if (ok)
        apply(posted);
    else if (data && data->Active() && data->State() != db::dsBrowse)
        data->Cancel();  // a record the navigator began stays unwritten
    link_->SetDataSource(nullptr);
    navigator_->SetDataSource(nullptr);
    return posted_ || posted;
}

}  // namespace plat
