// The small commands of the grids: copying the master rows, cell hints, link cells opened by a
// double click, the help page, the Lock DB switch and Alt+key back to ACT!'s view.
#include "control/BrindleImpl1.h"

#include "control/GridColorU.h"
#include "control/HelpPage.h"
#include "control/HelperU.h"
#include "control/Permissions.h"
#include "platform/files/Files.h"
#include "platform/messages/Messages.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/RecordViewDialog.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>

using namespace plat;

namespace {

// The seven colours of a grid that the Grid Colors dialog sets.
constexpr TColor TDBGridSettings::*kGridColours[] = {
    &TDBGridSettings::FixedColor, &TDBGridSettings::EditColor, &TDBGridSettings::HighlightColor,
    &TDBGridSettings::HighlightFontColor, &TDBGridSettings::RowColor1, &TDBGridSettings::RowColor2,
    &TDBGridSettings::Background,
};

const QString kLinkHint = QStringLiteral("Right-click for link options");
const QString kOleHint = QStringLiteral("OLE objects cannot be opened here");

bool isMemo(const db::TField* field) { return field && field->IsBlob() && IsTextType(field->DataType()); }
bool isString(const db::TField* field) { return field && !field->IsBlob() && IsTextType(field->DataType()); }

// The web address in the text: from its scheme up to the next blank, as stored.
QString webAddress(const QString& text) {
    static const QRegularExpression address(QStringLiteral(R"(https?:\S*)"), QRegularExpression::CaseInsensitiveOption);
    return address.match(text).captured();
}

// A spreadsheet reads a value holding a TAB, a line break or a quote as one cell when it stands
// in quotes, its quotes doubled.
QString cellText(const QString& value) {
    if (!value.contains('\t') && !value.contains('\r') && !value.contains('\n') && !value.contains('"'))
        return value;
    return '"' + QString(value).replace('"', QStringLiteral("\"\"")) + '"';
}

void setCellHint(TDBGrid* grid) {
    const db::TField* field = grid->SelectedField();
    if (isMemo(field))
        grid->setToolTip(field->AsString());
    else if (field && (field->IsBlob() || field->DataType() == db::ftBytes || field->DataType() == db::ftVarBytes))
        grid->setToolTip(kOleHint);
    else
        grid->setToolTip(kLinkHint);
}

}  // namespace

void TBrindle::CopytoClipboard1Click() {
    db::TKADaoTable& table = *KADTable;
    if (!table.Active())
        return;
    TBusyCursor busy;
    QList<const db::TField*> shown;
    for (int i = 0; i < Grid1->ColumnCount(); ++i)
        if (Grid1->ColumnVisible(i))
            if (const db::TField* field = Grid1->ColumnField(i))
                shown << field;
    QString text;
    for (const db::TField* field : shown)
        text += cellText(field->DisplayLabel()) + '\t';
    text += QStringLiteral("\r\n");
    const QByteArray back = table.Bookmark();
    table.DisableControls();
    try {
        for (table.First(); !table.Eof(); table.Next()) {
            for (const db::TField* field : shown)
                text += cellText(field->AsString()) + '\t';
            text += QStringLiteral("\r\n");
        }
        QGuiApplication::clipboard()->setText(text);
    } catch (...) {
        if (!back.isEmpty() && table.BookmarkValid(back))
            table.GotoBookmark(back);
        table.EnableControls();
        throw;
    }
    if (!back.isEmpty() && table.BookmarkValid(back))
        table.GotoBookmark(back);
    table.EnableControls();
}

// The master row in a form: the fields of the shown columns, those of protected columns
// read-only here too; read-only fields and hidden columns are left out.
void TBrindle::FormView1Click() {
    if (!KADTable->Active() || KADTable->IsEmpty())
        return;
    TRecordViewDialog dialog(this);
    dialog.setWindowTitle(gProductTitle);
    dialog.DataSource = DataSource.get();
    const bool writable = KADTable->CanModify() && !Grid1->ReadOnly() && RoleAllows(opt::capEditData);
    for (int i = 0; i < Grid1->ColumnCount(); ++i) {
        db::TField* field = Grid1->ColumnField(i);
        if (!field || !Grid1->ColumnVisible(i) || field->ReadOnly() || dialog.Editor(field->FieldName()))
            continue;
        dialog.AddField(field, !writable || Grid1->ColumnReadOnly(i));
    }
    dialog.Execute();
}

void TBrindle::Grid1CellClick(int) { setCellHint(Grid1); }
void TBrindle::Grid2CellClick(int) { setCellHint(Grid2); }

void TBrindle::Grid1ApplyCellAttribute(db::TField* field, QFont& font, QColor&, QColor& foreground, int) {
    if (!isString(field) && !isMemo(field))
        return;
    const QString value = field->AsString();
    if (webAddress(value).isEmpty() && value != QLatin1String("[...]"))
        return;
    foreground = Qt::blue;
    font.setUnderline(true);
}

// Opens the web address, the file or the address part of an Access hyperlink of the cell with
// the desktop's opener; cell content is never run.
void TBrindle::Grid1DblClick() {
    const db::TField* field = Grid1->SelectedField();
    if (!field)
        return;
    const QString value = field->AsString();
    QString target;
    if (isString(field)) {
        target = webAddress(value);
        if (target.isEmpty() && !value.trimmed().isEmpty() && FileExists(value))
            target = value;
    } else if (isMemo(field)) {
        static const QRegularExpression hyperlink(QStringLiteral(R"(#(https?:[^#]*)#?)"), QRegularExpression::CaseInsensitiveOption);
        target = hyperlink.match(value).captured(1);
    }
    if (target.isEmpty())
        return;
    if (!Ui().ShellOpen(target))
        Ui().MessageDlg(QStringLiteral("Cannot open ") + target, mtError, mbOK, gProductTitle);
}

void TBrindle::HelpBtnClick() { OpenHelpPage(InstallFolder); }

void TBrindle::LockDB1Click() { bLockDB = LockDB1->isChecked(); }

// Alt with any key hands the keyboard back to ACT!'s record view, once that window is known.
void TBrindle::ActiveFormKeyDown(int&, Qt::KeyboardModifiers shift) {
    if (shift.testFlag(Qt::AltModifier) && ACTViewWnd != 0)
        plat::SetFocus(ACTViewWnd);
}

// The master grid's colours, tried on a preview of the same rows; OK takes the seven colours,
// Cancel none.
void TBrindle::GridColors1Click() {
    TGridColorDlg dialog(this);
    dialog.ColorGrid->SetDataSource(DataSource.get());
    TDBGridSettings preview = dialog.ColorGrid->Settings();
    const TDBGridSettings& own = Grid1->Settings();
    for (TColor TDBGridSettings::*colour : kGridColours)
        preview.*colour = own.*colour;
    preview.UseRowColors = own.UseRowColors;
    dialog.ColorGrid->SetSettings(preview);
    if (Ui().ShowModal(dialog) != mrOk)
        return;
    TDBGridSettings settings = own;
    const TDBGridSettings& chosen = dialog.ColorGrid->Settings();
    for (TColor TDBGridSettings::*colour : kGridColours)
        settings.*colour = chosen.*colour;
    Grid1->SetSettings(settings);
}
