#include "control/FieldLinksU.h"

#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "datasources/KDaoDataBase.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/jet/Dao.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBGrid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace plat;

namespace {

void Select(QListWidget* list, int row) {
    const QSignalBlocker quiet(list);
    if (row >= 0 && row < list->count())
        list->setCurrentRow(row);
    else
        list->setCurrentRow(-1);
}

}  // namespace

TFieldLinksDlg::TFieldLinksDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FieldLinksDlg"));
    setWindowTitle(QStringLiteral("Field Lookup Link"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    DataSourceRad = new QGroupBox(QStringLiteral("Data Source"), this);
    DataSourceRad->setObjectName(QStringLiteral("DataSourceRad"));
    AccessTablesRad = new QRadioButton(QStringLiteral("Access Tables"), DataSourceRad);
    ACTDropDownsRad = new QRadioButton(QStringLiteral("ACT Drop-downs"), DataSourceRad);
    AccessTablesRad->setChecked(true);
    auto* radios = new QHBoxLayout(DataSourceRad);
    radios->addWidget(AccessTablesRad);
    radios->addWidget(ACTDropDownsRad);
    Label1 = new QLabel(QStringLiteral("Access Tables"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("ACT Popups"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    AccessTables = new QListWidget(this);
    AccessTables->setObjectName(QStringLiteral("AccessTables"));
    ACTPopups = new QListWidget(this);
    ACTPopups->setObjectName(QStringLiteral("ACTPopups"));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    ClearLinkBtn = new QPushButton(QStringLiteral("Clear Lookup Link"), this);
    ClearLinkBtn->setObjectName(QStringLiteral("ClearLinkBtn"));

    auto* left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(AccessTables);
    auto* right = new QVBoxLayout;
    right->addWidget(Label2);
    right->addWidget(ACTPopups);
    auto* lists = new QHBoxLayout;
    lists->addLayout(left);
    lists->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ClearLinkBtn);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DataSourceRad);
    layout->addLayout(lists);
    layout->addLayout(buttons);

    for (QRadioButton* radio : {AccessTablesRad, ACTDropDownsRad})
        connect(radio, &QRadioButton::clicked, this, [this] { DataSourceRadClick(); });
    connect(AccessTables, &QListWidget::currentRowChanged, this, [this] {
        if (!filling_)
            AccessTablesClick();
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrCancel); });
    connect(ClearLinkBtn, &QPushButton::clicked, this, [this] { ClearLinkBtnClick(); });
}

int TFieldLinksDlg::DataSourceIndex() const {
    if (AccessTablesRad->isChecked())
        return 0;
    if (ACTDropDownsRad->isChecked() && !ACTDropDownsRad->isHidden())
        return 1;
    return -1;
}

void TFieldLinksDlg::SetDataSourceIndex(int index) {
    if (index < 0) {
        // Radio buttons of a group cannot all be unchecked while they are exclusive.
        AccessTablesRad->setAutoExclusive(false);
        ACTDropDownsRad->setAutoExclusive(false);
        AccessTablesRad->setChecked(false);
        ACTDropDownsRad->setChecked(false);
        AccessTablesRad->setAutoExclusive(true);
        ACTDropDownsRad->setAutoExclusive(true);
        return;
    }
    (index == 1 ? ACTDropDownsRad : AccessTablesRad)->setChecked(true);
}

void TFieldLinksDlg::RemoveACTDropDowns() {
    ACTDropDownsRad->hide();
    if (DataSourceIndex() != 0)
        SetDataSourceIndex(0);
}

QString TFieldLinksDlg::SelectedSource() const {
    const QListWidgetItem* item = AccessTables->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

QString TFieldLinksDlg::SelectedField() const {
    const QListWidgetItem* item = ACTPopups->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}


void TFieldLinksDlg::DataSourceRadClick() {
    filling_ = true;
    const auto done = qScopeGuard([this] { filling_ = false; });
    AccessTables->clear();
    if (DataSourceIndex() == 1) {
        Label1->setText(QStringLiteral("ACT Dropdowns:"));
        Label2->setText(QStringLiteral("Current data:"));
        ACTPopups->setEnabled(false);
        int remembered = -1;
        try {
            const OleVariant contact = ACT6Database.Get(QStringLiteral("Contact"));
            const OleVariant fields = contact.Get(QStringLiteral("Fields"));
            const int count = contact.Get(QStringLiteral("Fieldcount")).ToInt();
            for (int i = 0; i < count; ++i) {
                const int id = fields.Call(QStringLiteral("FieldIDAt"), i).ToInt();
                if (!fields.Call(QStringLiteral("HasPopupList"), id).ToBool())
                    continue;
                const QString label = VarToStr(fields.Call(QStringLiteral("Label"), id));
                AccessTables->addItem(label);
                if (label.compare(CurrentACTField, Qt::CaseInsensitive) == 0)
                    remembered = AccessTables->count() - 1;
            }
        } catch (...) {
            Ui().MessageDlg(TBrindle::ExceptionMessage(), mtError, mbOK);
        }
        Select(AccessTables, remembered >= 0 ? remembered : ACTListIndex);
    } else {
        ACTPopups->setEnabled(true);
        if (LookupDatabase) {
            AccessTables->addItems(LookupDatabase->TableNames());
            for (const QString& name : LookupDatabase->QueryDefNames())
                if (!name.startsWith('~'))
                    AccessTables->addItem(name);
        }
        Select(AccessTables, TableListIndex);
        Label1->setText(QStringLiteral("Access Tables:"));
        Label2->setText(QStringLiteral("Field to use:"));
    }
    filling_ = false;
    AccessTablesClick();
}

void TFieldLinksDlg::AccessTablesClick() {
    ACTPopups->clear();
    if (AccessTables->count() == 0)
        return;
    if (AccessTables->currentRow() < 0)
        Select(AccessTables, 0);
    const QString name = AccessTables->currentItem()->text();
    try {
        if (DataSourceIndex() == 1) {
            ACTPopups->addItems(TBrindle::ACTDropDownValues(ACT6Database, name));
            ACTListIndex = AccessTables->currentRow();
            return;
        }
        if (!LookupDatabase)
            return;
        const dao::DatabasePtr database = LookupDatabase->CoreDatabase();
        const bool table = LookupDatabase->TableNames().contains(name, Qt::CaseInsensitive);
        const auto fields = table ? database->DbTableDefs()->Item(name)->TableFields()
                                  : database->DbQueryDefs()->Item(name)->QueryFields();
        for (int i = 0; i < fields->Count(); ++i)
            ACTPopups->addItem(fields->Item(i)->Name());
        TableListIndex = AccessTables->currentRow();
    } catch (...) {
        Ui().MessageDlg(TBrindle::ExceptionMessage(), mtError, mbOK);
    }
}

void TFieldLinksDlg::OKBtnClick() {
    const bool complete = DataSourceIndex() == 1 ? !SelectedSource().isEmpty()
                                                 : !SelectedSource().isEmpty() && !SelectedField().isEmpty();
    if (!complete) {
        Ui().Beep();
        return;
    }
    SetModalResult(*this, mrOk);
}

void TFieldLinksDlg::ClearLinkBtnClick() {
    SetDataSourceIndex(-1);
    AccessTables->clearSelection();
    AccessTables->setCurrentRow(-1);
    SetModalResult(*this, mrOk);
}

// ---- Field Properties ----------------------------------------------------------------------

void TBrindle::FieldProperties1Click() {
    const int column = Grid1->SelectedIndex();
    const QString field = column < 0 ? QString() : Grid1->ColumnFieldName(column);
    if (field.isEmpty() || LayoutINIFN.isEmpty())
        return;
    TIniFile controls(ChangeFileExt(LayoutINIFN, QStringLiteral(".aac")));
    const QString current = controls.ReadString(TBrindle::ColumnControlSection, field, QString());
    if (!OpenACTDatabase(true))
        return;
    BatchBusy = true;
    const auto idle = qScopeGuard([this] { BatchBusy = false; });

    TFieldLinksDlg dialog(this);
    dialog.LookupDatabase = KADDatabase.get();
    if (!bACT2005)
        dialog.ACT6Database = ACTDatabase;
    QString preselectedField;
    if (!current.isEmpty() && (bACT2005 || !current.startsWith('1'))) {
        QString source = current.mid(2);
        SplitLookupSource(current.mid(2), source, preselectedField);
        QStringList offered = KADDatabase->TableNames();
        for (const QString& name : KADDatabase->QueryDefNames())
            if (!name.startsWith('~'))
                offered << name;
        dialog.TableListIndex = static_cast<int>(offered.indexOf(source));
    } else if (current.startsWith(QLatin1String("1;"))) {
        dialog.SetDataSourceIndex(1);
        dialog.CurrentACTField = current.mid(2);
    }
    dialog.setWindowTitle(QStringLiteral("Lookup table for \"%1\" field.").arg(field));
    if (bACT2005)
        dialog.RemoveACTDropDowns();
    dialog.DataSourceRadClick();
    if (!preselectedField.isEmpty()) {
        const QList<QListWidgetItem*> found = dialog.ACTPopups->findItems(preselectedField, Qt::MatchFixedString);
        if (!found.isEmpty())
            dialog.ACTPopups->setCurrentItem(found.first());
    }
    if (Ui().ShowModal(dialog) != mrOk)
        return;
    // The choice takes effect on screen first; a setting that cannot be written is then
    // reported (as the blank list reports its file), the choice staying for this session.
    const QString source = dialog.SelectedSource();
    const int line = ColumnControls.IndexOfName(field);
    if (dialog.DataSourceIndex() < 0 || source.isEmpty()) {
        Grid1->SetColumnCellControl(column, QString());
        Grid1->SetColumnLookup(column, nullptr, {});
        Grid1->SetColumnPickList(column, {});
        if (line >= 0)
            ColumnControls.Delete(line);
        try {
            controls.DeleteKey(TBrindle::ColumnControlSection, field);
        } catch (...) {
            WarnBox(ExceptionMessage());
        }
        return;
    }
    QString value;
    if (dialog.DataSourceIndex() == 1) {
        value = QStringLiteral("1;") + source;
        QStringList values;
        for (int i = 0; i < dialog.ACTPopups->count(); ++i)
            values << dialog.ACTPopups->item(i)->text();
        Grid1->SetColumnPickList(column, {});
        JoinPickList(column, values);
    } else {
        if (Grid1->ColumnCellControl(column).isEmpty())
            Grid1->SetColumnCellControl(column, QStringLiteral("DBLookupComboBox1"));
        value = QStringLiteral("0;") + source + TBrindle::LookupSourceSplit + dialog.SelectedField();
    }
    if (line >= 0)
        ColumnControls.Delete(line);
    ColumnControls.Add(field + '=' + value);
    try {
        controls.WriteString(TBrindle::ColumnControlSection, field, value);
    } catch (...) {
        WarnBox(ExceptionMessage());
        return;
    }
    ColumnControls.Clear();
    for (const QString& kept : controls.ReadSectionValues(TBrindle::ColumnControlSection))
        ColumnControls.Add(kept);
}
