// Linked databases of the record (DBList) and the link pairs.
#include "control/ActFieldsU.h"
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "control/Permissions.h"
#include "control/MasterDetailU.h"

#include "platform/core/Exceptions.h"
#include "platform/files/Files.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ListBox.h"

#include <QComboBox>
#include <QLabel>
#include <memory>

using namespace plat;

namespace {

// kLinkMarker opens a link spec that names a table and a detail table, which TTableObj parses;
// kArrow separates the ACT! name from the table field in every pair line.
const QString kLinkMarker = QStringLiteral("[Brindle;");
const QString kArrow = QStringLiteral("->");

// Blanks and control characters off both ends.
QString TrimControls(const QString& text) {
    // Every character at or below the space (tab, CR, LF, NUL included) counts as blank, so "\t
    // abc \r\n" becomes "abc".
    int first = 0, last = static_cast<int>(text.size());
    while (first < last && text[first] <= QChar(' '))
        ++first;
    while (last > first && text[last - 1] <= QChar(' '))
        --last;
    return text.mid(first, last - first);
}

// "ACT! name -> table field": false for a line without "->" or without a table field.
bool SplitPairLine(const QString& line, QString& actName, QString& tableField) {
    // Only the first "->" splits. "Last Name -> Surname" gives "Last Name" and "Surname"; "Company
    // ->" returns false. An empty ACT! name still returns true, because only the table field is
    // checked.
    const int arrow = static_cast<int>(line.indexOf(kArrow));
    if (arrow < 0)
        return false;
    actName = line.left(arrow).trimmed();
    tableField = line.mid(arrow + kArrow.size()).trimmed();
    return !tableField.isEmpty();
}

// The cast yields null when the list holds no object at that index or the object is not a
// TActField.
TActField* EntryAt(const TStringList& list, int index) { return dynamic_cast<TActField*>(list.Objects(index)); }

// SettingsPath + the active table's settings key + extension; empty without a key.
QString PerTableFile(const TBrindle& form, const QString& extension) {
    // The key comes from KADTable, so each table has its own link and lookup file, and switching
    // tables switches files.
    const QString key = form.GetSettingsKey(*form.KADTable);
    if (key.isEmpty())
        return QString();
    QString folder;
    // With SettingsPath "C:\S" and key "Orders", this yields "C:\S\Orders" followed by the
    // extension.
    EnsureTrailingBackslash(form.SettingsPath, folder);
    return folder + key + extension;
}

// The designers need ACT! 6's database open; ACT! 2005+ always has it.
bool ActDatabaseReady(TBrindle& form) { return form.ACTDbOpen || form.OpenACTDatabase(true); }

// The catalogue the designers offer: that of the group or company view, else the contacts'.
const TStringList& ViewCatalogue(const TBrindle& form) {
    // Unlike LinkCatalogueEntry, this choice does not look at bACT2005.
    switch (form.RecordType) {
    case 3: return form.GroupFields;
    case 8: return form.CompanyFields;
    default: return form.ContactFields;
    }
}

QString SelectedColumnName(const TDBGrid& grid) {
    // A negative index means no column is selected, so the empty name makes the designer preselect
    // nothing.
    const int column = grid.SelectedIndex();
    return column < 0 ? QString() : grid.ColumnFieldName(column);
}

// What the link and the lookup designer share: ACT! fields on the left, the linked table's
// on the right.
void SetUpDesigner(TMasterDetailDlg& dialog, const TBrindle& form, const QString& pairsLabel, const QString& caption) {
    dialog.Label1->setText(QStringLiteral("ACT! Fields available"));
    dialog.Label2->setText(form.KADDatabase->DatabaseType() + QStringLiteral(" Fields available"));
    dialog.Label3->setText(pairsLabel);
    dialog.setWindowTitle(caption);
    dialog.ViewRecordType = form.RecordType;
}

// Lets the user edit the pair lines of the file (none while the table has no settings key)
// against the ACT! catalogue of the view and the columns of Grid1, and saves them there.
// True when the user pressed OK and the lines were saved; a file that cannot be read or
// written is reported and changes nothing.
bool EditPairFile(TMasterDetailDlg& dialog, TBrindle& form, const QString& file, TStringList& lines) {
    TStringList columns;
    TBrindle::GridColumnNames(form.Grid1, columns);
    try {
        // A missing file leaves lines as the caller passed them; both callers pass an empty list.
        if (!file.isEmpty() && FileExists(file))
            lines.LoadFromFile(file);
        // On cancel it returns before saving, so the file on disk is untouched.
        if (!dialog.EditLinks(ViewCatalogue(form), columns, lines))
            return false;
        // Without a settings key the edited lines are still returned as accepted, but they are
        // stored nowhere.
        if (!file.isEmpty())
            lines.SaveToFile(file);
        return true;
    } catch (const EFileError& e) {
        Ui().MessageDlg(e.Message(), mtError, mbOK);
        return false;
    }
}

// The link designer of the active table, with a table field to offer first; the rows of the
// record in view follow the new pairs at once.
void EditLinkPairs(TBrindle& form, const QString& preselectedField) {
    if (!ActDatabaseReady(form))
        return;
    db::TKADaoTable& table = *form.KADTable;
    // The table is opened before the designer starts.
    if (!table.Active())
        table.Open();
    TMasterDetailDlg dialog(&form);
    SetUpDesigner(dialog, form, QStringLiteral("Currently Linked Fields"),
                  QStringLiteral("ACT! <-> Access Table Field Link Relationship"));
    dialog.ActLbl->show();
    dialog.Accesslbl->show();
    dialog.Label4->hide();
    // OR joins offered here come back as "[OR]:" prefixes, which RebuildLink reads into
    // LinkJoinOr.
    dialog.AllowOr = true;
    dialog.PreselectRight = preselectedField;
    TStringList lines;
    if (EditPairFile(dialog, form, form.LinkFile(), lines)) {
        form.RebuildLink(lines);
        // Mode 0 applies the pairs as master fields. Other modes reopen the table that RebuildLink
        // closed and, under ACT! 6, have the contact view look up all records.
        if (form.iMode == 0) {
            form.SetupMasterFields();
        } else {
            table.Open();
            if (!form.bACT2005)
                form.ContactViewObj.Call(QStringLiteral("LookupAll"));
        }
        if (!form.Grid2->isHidden()) {
            form.DetailList->setCurrentIndex(form.DetailList->findText(QStringLiteral("<none>")));
            form.DetailListChange();
        }
    }
    // This runs after a cancel as well, so the table is open however the dialog ended.
    if (!table.Active())
        table.Open();
    // Under ACT! 2005+ an empty id is passed; under ACT! 6, the id of the record in view.
    form.ApplyCurrentContactData(form.bACT2005 ? QString() : form.CurrentRecordID);
}

}  // namespace

TTableObj::TTableObj(const QString& databasePath, const QString& linkSpec) : DatabasePath(databasePath) {
    // indexOf gives -1 without a "]", and left(-1) keeps the whole text.
    const QString spec = linkSpec.left(linkSpec.indexOf(']'));
    const int marker = static_cast<int>(spec.indexOf(kLinkMarker));
    // Without the marker the spec itself is the table name, untrimmed.
    if (marker < 0) {
        TableName = spec;
        return;
    }
    // "[Brindle;Orders;Items]x" leaves rest "Orders;Items", so TableName is "Orders" and LinkRest
    // is "Items".
    const QString rest = spec.mid(marker + kLinkMarker.size());
    // With no further ";" the whole rest becomes the table name and LinkRest stays empty.
    const int semicolon = static_cast<int>(rest.indexOf(';'));
    TableName = rest.left(semicolon).trimmed();
    if (semicolon >= 0)
        LinkRest = rest.mid(semicolon + 1);
}

QString StripDelimiters(const QString& text, QChar delimiter) {
    // '  "abc" ' with '"' gives "abc". The text is trimmed again after the opening delimiter goes
    // but not after the closing one, so '" abc "' gives "abc ".
    QString result = TrimControls(text);
    if (!result.isEmpty() && result.front() == delimiter)
        result = TrimControls(result.mid(1));
    if (!result.isEmpty() && result.back() == delimiter)
        result.chop(1);
    return result;
}

void DeleteRegistryTree(HKEY root, const QString& keyPath) {
    try {
        TRegistry registry(root);
        // It returns quietly when the key is absent or its deletion succeeds; a failed deletion or
        // a registry exception reaches the beep.
        if (!registry.KeyExists(keyPath) || registry.DeleteKey(keyPath))
            return;
    } catch (const ERegistryException&) {
    }
    Ui().Beep();
}

TActField* LinkCatalogueEntry(TBrindle& form, const QString& displayName) {
    // ACT! 6 always uses the contact catalogue, which holds the group fields as well.
    TStringList& list = !form.bACT2005          ? form.ContactFields
                        : form.RecordType == 3 ? form.GroupFields
                        : form.RecordType == 8 ? form.CompanyFields
                                               : form.ContactFields;
    const int index = list.IndexOf(displayName);
    if (index < 0)
        return nullptr;
    TActField* entry = EntryAt(list, index);
    // ACT! 6 keeps contact and group fields in one catalogue, often under the same name.
    if (form.bACT2005 || form.RecordType != 3 || (entry && entry->Entity == 3))
        return entry;
    // Only entries after the first match are searched, ignoring case; the first same-named one is
    // taken whatever its Entity, and null is returned when none follows.
    for (int next = index + 1; next < list.Count(); ++next)
        if (list[next].compare(displayName, Qt::CaseInsensitive) == 0)
            return EntryAt(list, next);
    return nullptr;
}

void TBrindle::AddLinkedDatabase(const QString& path, const QString& linkSpec, const QString& tableType) {
    // Without an open ACT! database nothing is added.
    if (!ACTDbOpen && !OpenACTDatabase(true))
        return;
    try {
        const QString name = ExtractFileName(path);
        // Entries are keyed by file name alone, so a second database with the same file name in
        // another folder is not added.
        if (DBList->IndexOf(name) >= 0)
            return;
        auto entry = std::make_unique<TTableObj>(path, linkSpec);
        // Type "1" treats the path as folder plus table file: the folder becomes DatabasePath and
        // the file name the table.
        if (tableType == QLatin1String("1")) {
            entry->DatabasePath = ExtractFilePath(path);
            entry->TableName = name;
        }
        DBList->AddObject(name, entry.release());
    } catch (...) {
        // The list stays as it was.
    }
}

void TBrindle::RebuildLink(const TStringList& lines) {
    // The three pair lists and the table's master fields and filter are reset first, so empty
    // lines leave no links and a closed table.
    LinkACTFields.Clear();
    LinkTableFields.Clear();
    LinkJoinOr.clear();
    KADTable->Close();
    KADTable->SetMasterFields({});
    KADTable->SetFiltered(false);
    KADTable->SetFilter(QString());

    for (int i = 0; i < lines.Count(); ++i) {
        QString line = lines[i];
        bool joinOr = false;
        // For "[OR]:Company -> Firm", joinOr becomes true and the line becomes "Company -> Firm".
        // Any other "...]:" prefix is cut off with joinOr false.
        const int prefix = static_cast<int>(line.indexOf(QLatin1String("]:")));
        if (prefix >= 0) {
            joinOr = line.contains(QLatin1String("[OR]:"));
            line = line.mid(prefix + 2);
        }
        QString actName, tableField;
        if (!SplitPairLine(line, actName, tableField))
            continue;
        // A pair whose ACT! name has no catalogue entry is dropped.
        TActField* entry = LinkCatalogueEntry(*this, actName);
        if (!entry)
            continue;
        // The three lists grow together, so index i in each describes the same pair.
        LinkTableFields.Add(tableField);
        LinkJoinOr.push_back(joinOr);
        LinkACTFields.AddObject(actName, entry);
    }
}

void TBrindle::RebuildLookupLink(const TStringList& lines) {
    LookupACTFields.Clear();
    LookupTableFields.Clear();
    // Lookup pairs always resolve against the contact catalogue, and no "]:" prefix is cut off
    // here.
    for (int i = 0; i < lines.Count(); ++i) {
        QString actName, tableField;
        if (!SplitPairLine(lines[i], actName, tableField))
            continue;
        const int index = ContactFields.IndexOf(actName);
        if (index < 0)
            continue;
        LookupTableFields.Add(tableField);
        LookupACTFields.AddObject(actName, ContactFields.Objects(index));
    }
}

void TBrindle::RebindLinkEntries() {
    // Stored names are matched again against the catalogues as they are now; names no longer found
    // stay in the lists with a null entry.
    for (int i = 0; i < LinkACTFields.Count(); ++i)
        LinkACTFields.SetObjects(i, LinkCatalogueEntry(*this, LinkACTFields[i]));
    for (int i = 0; i < LookupACTFields.Count(); ++i) {
        const int index = ContactFields.IndexOf(LookupACTFields[i]);
        LookupACTFields.SetObjects(i, index < 0 ? nullptr : ContactFields.Objects(index));
    }
}

QString TBrindle::LinkFile() const { return PerTableFile(*this, LinkExt); }

void DropLinkPairs(TBrindle& form, const QStringList& tableFields) {
    const QString file = form.LinkFile();
    if (file.isEmpty() || !FileExists(file))
        return;
    TStringList lines;
    lines.LoadFromFile(file);
    bool dropped = false;
    // The walk runs backwards so that Delete(i) never shifts a line still to be visited.
    for (int i = lines.Count() - 1; i >= 0; --i) {
        QString line = lines[i];
        // The prefix is cut only for matching; a matching pair loses its whole line, prefix
        // included.
        if (const int prefix = static_cast<int>(line.indexOf(QLatin1String("]:"))); prefix >= 0)
            line = line.mid(prefix + 2);
        QString actName, tableField;
        if (SplitPairLine(line, actName, tableField) && tableFields.contains(tableField, Qt::CaseInsensitive)) {
            lines.Delete(i);
            dropped = true;
        }
    }
    // The file is rewritten only when a line was removed.
    if (dropped)
        lines.SaveToFile(file);
}

QString TBrindle::LookupFile() const { return PerTableFile(*this, LookupExt); }

void TBrindle::GridColumnNames(TDBGrid* grid, TStringList& list) {
    // Names are appended and the list is not cleared first.
    for (int column = 0; column < grid->ColumnCount(); ++column)
        list.Add(grid->ColumnFieldName(column));
}

void TBrindle::ClearLinksShowAllrecords1Click() {
    if (!RoleAllows(opt::capMasterDetail))
        return;
    // Unlike RebuildLink, the table stays open; only its filter and master link go, together with
    // the pairs and the form filter.
    KADTable->SetFiltered(false);
    KADTable->SetFilter(QString());
    KADTable->SetMasterFields({});
    sFormFilter.clear();
    LinkACTFields.Clear();
    LinkTableFields.Clear();
    LinkJoinOr.clear();
    // Deleting the file means the next designer session and rebuild start with no pairs.
    const QString file = LinkFile();
    if (!file.isEmpty() && FileExists(file))
        DeleteFile(file);
}

void TBrindle::LinkDBBtnClick() {
    if (RoleAllows(opt::capMasterDetail))
        EditLinkPairs(*this, QString());
}

void TBrindle::LinkACTFieldsClick() {
    // Unlike LinkDBBtnClick, the designer offers Grid1's selected column as its first table field.
    if (RoleAllows(opt::capMasterDetail))
        EditLinkPairs(*this, SelectedColumnName(*Grid1));
}

// Offers the catalogue of the view, as the link designer does: in the company view that is
// the company catalogue.
void TBrindle::ShowLookupDesigner() {
    if (!ActDatabaseReady(*this))
        return;
    TMasterDetailDlg dialog(this);
    SetUpDesigner(dialog, *this, QStringLiteral("Current Fields used for lookup"),
                  QStringLiteral("ACT! <- Access Table Field Lookup Relationship"));
    // Lookup lines therefore carry no OR prefix, which RebuildLookupLink does not strip.
    dialog.AllowOr = false;
    dialog.PreselectBoth = SelectedColumnName(*Grid1);
    TStringList lines;
    // On cancel the current lookup pairs stay as they were.
    if (EditPairFile(dialog, *this, LookupFile(), lines))
        RebuildLookupLink(lines);
}
