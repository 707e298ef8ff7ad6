/*
 * The export dialog lays its widgets out in a grid, keeps the name field and Browse button in step
 * with the chosen format, and takes OK only when the request it would return has what that format
 * needs. formatChanged runs on every format change and once at construction; it also moves a typed
 * file name to the new format's extension. browse fills the target from a save dialog. accepted
 * checks Request() and closes with mrOk, after which the caller reads Request() and runs the
 * export itself.
 */
#include "platform/db/export/ExportDialog.h"

#include "platform/files/Files.h"
#include "platform/ui/UiServices.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace plat::db {

// Every widget is made with the dialog as parent, so the dialog owns them; the public pointers
// only give callers and tests access.
TExportDialog::TExportDialog(const QString& name, QWidget* parent) : QDialog(parent), name_(name) {
    setObjectName(QStringLiteral("ExportDialog"));
    setWindowTitle(QStringLiteral("Export"));
    auto* grid = new QGridLayout(this);

    auto* formatLbl = new QLabel(QStringLiteral("Format"), this);
    FormatList = new QComboBox(this);
    FormatList->setObjectName(QStringLiteral("FormatList"));
    FormatList->addItems(ExportFormats());
    grid->addWidget(formatLbl, 0, 0);
    grid->addWidget(FormatList, 0, 1, 1, 2);

    auto* targetLbl = new QLabel(QStringLiteral("Export to"), this);
    TargetEdit = new QLineEdit(this);
    TargetEdit->setObjectName(QStringLiteral("TargetEdit"));
    TargetEdit->setMinimumWidth(320);
    BrowseBtn = new QPushButton(QStringLiteral("Browse..."), this);
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));
    grid->addWidget(targetLbl, 1, 0);
    grid->addWidget(TargetEdit, 1, 1);
    grid->addWidget(BrowseBtn, 1, 2);

    NameLbl = new QLabel(QStringLiteral("Table name"), this);
    NameLbl->setObjectName(QStringLiteral("NameLbl"));
    NameEdit = new QLineEdit(name, this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    grid->addWidget(NameLbl, 2, 0);
    grid->addWidget(NameEdit, 2, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 3, 0, 1, 3);

    connect(FormatList, &QComboBox::currentIndexChanged, this, [this] { formatChanged(); });
    connect(BrowseBtn, &QPushButton::clicked, this, [this] { browse(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { accepted(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrCancel); });
    // addItems ran before the signal was connected, so the first format's label and enabled states
    // are set here by hand.
    formatChanged();
}

int TExportDialog::Format() const { return FormatList->currentIndex(); }

void TExportDialog::SetFormat(int format) {
    // Any index outside the list, -1 included, selects the first format instead of leaving the box
    // with no choice.
    FormatList->setCurrentIndex(format >= 0 && format < FormatList->count() ? format : 0);
}

TExportRequest TExportDialog::Request() const {
    TExportRequest request;
    request.Format = Format();
    // Both texts are trimmed, so a target or name of spaces alone counts as empty in accepted.
    request.Target = TargetEdit->text().trimmed();
    request.Name = NameEdit->text().trimmed();
    return request;
}

void TExportDialog::formatChanged() {
    const TExportTargetKind kind = ExportTargetKind(Format());
    NameLbl->setText(kind == TExportTargetKind::Sheet ? QStringLiteral("Sheet name") : QStringLiteral("Table name"));
    NameEdit->setEnabled(kind == TExportTargetKind::Database || kind == TExportTargetKind::Sheet);
    // ODBC takes a connect text rather than a file, so it gets no file browser; neither does a
    // format not written on this platform.
    BrowseBtn->setEnabled(kind != TExportTargetKind::Unavailable && ExportFormats().value(Format()) != "ODBC");
    // A file name typed for another format takes this format's extension.
    const QString extension = ExportExtension(Format());
    const QString target = TargetEdit->text().trimmed();
    // Only file formats have an extension, and a connect text is left alone. For example,
    // "out.csv" becomes "out.dbf" when dBase 5.0 is chosen.
    if (!extension.isEmpty() && !target.isEmpty() && !target.startsWith(QStringLiteral("ODBC;"), Qt::CaseInsensitive))
        TargetEdit->setText(ChangeFileExt(target, '.' + extension));
}

void TExportDialog::browse() {
    const QString format = FormatList->currentText();
    const QString extension = ExportExtension(Format());
    TFileDialogOptions options;
    options.Title = QStringLiteral("Export to %1").arg(format);
    options.Filter = QStringLiteral("%1 (*.%2)|*.%2|All files (*.*)|*.*").arg(format, extension);
    options.DefaultExt = extension;
    const QString target = TargetEdit->text().trimmed();
    // With no target yet, the table's name is offered, for example "Orders.csv".
    options.FileName = target.isEmpty() ? name_ + '.' + extension : target;
    // The target is replaced only when SaveFile reports that a file was chosen.
    if (Ui().SaveFile(options))
        TargetEdit->setText(options.FileName);
}

void TExportDialog::accepted() {
    const TExportRequest request = Request();
    const TExportTargetKind kind = ExportTargetKind(request.Format);
    QString missing;
    // The target is checked before the name, so only one message shows at a time. Formats not
    // written here need neither.
    if (kind != TExportTargetKind::Unavailable && request.Target.isEmpty())
        missing = FormatList->currentText() == "ODBC" ? QStringLiteral("Enter the data source to export to.")
                                                      : QStringLiteral("Enter the file to export to.");
    else if ((kind == TExportTargetKind::Database || kind == TExportTargetKind::Sheet) && request.Name.isEmpty())
        missing = kind == TExportTargetKind::Sheet ? QStringLiteral("Enter the name of the sheet.")
                                                   : QStringLiteral("Enter the name of the table.");
    if (!missing.isEmpty()) {
        Ui().MessageDlg(missing, mtWarning, mbOK);
        return;
    }
    SetModalResult(*this, mrOk);
}

}  // namespace plat::db
