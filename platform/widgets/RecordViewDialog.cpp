#include "platform/widgets/RecordViewDialog.h"

#include "platform/db/DataSet.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBNavigator.h"
#include "platform/widgets/DateEdit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace plat {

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
    edit->setText(field->AsString());
    edit->setObjectName(field->FieldName());
    edit->setReadOnly(readOnly);
    form_->addRow(field->DisplayLabel(), edit);
    entries_.append({field->FieldName(), edit});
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
    for (const Entry& e : entries_) {
        const db::TField* field = fieldOf(e);
        e.Edit->setText(field ? field->AsString() : QString());
    }
}

bool TRecordViewDialog::apply(bool& posted) {
    posted = false;
    db::TDataSet* data = link_->DataSet();
    if (!data || !data->Active())
        return true;
    QList<std::pair<db::TField*, QString>> changed;
    for (const Entry& e : entries_)
        if (db::TField* field = fieldOf(e); field && !e.Edit->isReadOnly() && e.Edit->text() != field->AsString())
            changed.append({field, e.Edit->text()});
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
