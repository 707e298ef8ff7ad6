/*
 * Holds two dialogs: the overwrite question asked while copying settings files, and the options
 * dialog that edits per-role capability strings and per-role table visibility in the options INI.
 * On first show, the options dialog builds one radio button per role and loads the first role's
 * values. Switching roles saves the role being left before loading the next, and OK, add field and
 * delete field each save first and close only when the write did not throw. Export and import copy
 * the files of a settings folder and ask before each overwrite unless a to-all answer was given.
 * Button handlers run through guarded, so their exceptions are traced and never leave a slot.
 */
#include "dataview/OptionsDlg.h"

#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "control/Permissions.h"
#include "datasources/KDaoDataBase.h"
#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/ui/UiServices.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace plat;

namespace {

// Row i of UserCapsList reads and writes flags[i] in LoadOptions and SaveOptions, so these
// captions must stay in the order of the capability flags.
const QStringList kCapabilityCaptions{
    QStringLiteral("Change Access database"), QStringLiteral("Create Access tables"),
    QStringLiteral("Delete Access tables"),   QStringLiteral("Define Queries"),
    QStringLiteral("Define Master-Detail Links"), QStringLiteral("Edit/Exchange Access Data"),
    QStringLiteral("Access Forms"),           QStringLiteral("Access Reports")};

// With auto-default off, Enter does not press whichever button has focus; only OK, set as default,
// answers it.
QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// Adding ItemIsUserCheckable gives the item a check box the user can toggle; the check state is
// set at once, so the box shows from the start.
QListWidgetItem* checkItem(QListWidget* list, const QString& text, bool checked) {
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Runs a handler of the dialog; its failure is traced, never passed on.
template <class Fn>
void guarded(const char* routine, Fn&& fn) {
    // Every exception type is caught, so nothing thrown in a handler passes back through the Qt
    // event loop.
    try {
        fn();
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT %1: %2").arg(QLatin1String(routine), TBrindle::ExceptionMessage()));
    }
}

void messageBox(const QString& text) {
    // A warning with only OK, kept on top and brought to the foreground, so it is not hidden
    // behind the modal dialog.
    Ui().MessageBox(text, gProductTitle, MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
}

}  // namespace

// ---- File Copy --------------------------------------------------------------------------------

TCopyFileDlg::TCopyFileDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      FileLbl(new QLabel(this)),
      QuestionLbl(new QLabel(QStringLiteral("Already Exists! Do you want to replace it?"), this)),
      YesBtn(button(this, "YesBtn", QStringLiteral("Yes"))),
      YesToAllBtn(button(this, "YesToAllBtn", QStringLiteral("Yes To All"))),
      NoBtn(button(this, "NoBtn", QStringLiteral("No"))),
      NoToAllBtn(button(this, "NoToAllBtn", QStringLiteral("No To All"))) {
    setObjectName(QStringLiteral("CopyFileDlg"));
    setWindowTitle(QStringLiteral("File Copy"));
    FileLbl->setObjectName(QStringLiteral("FileLbl"));
    QuestionLbl->setObjectName(QStringLiteral("QuestionLbl"));
    auto* buttons = new QHBoxLayout;
    // The init-capture copies the structured binding into the lambda, which cannot capture a
    // structured binding by name in C++17. Each button closes the dialog with its own modal
    // result.
    for (auto [b, result] : {std::pair{YesBtn, mrYes}, {YesToAllBtn, mrYesToAll}, {NoBtn, mrNo}, {NoToAllBtn, mrNoToAll}}) {
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, result = result] { SetModalResult(*this, result); });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FileLbl);
    layout->addWidget(QuestionLbl);
    layout->addLayout(buttons);
}

// ---- System Options ---------------------------------------------------------------------------

TOptionsDlg::TOptionsDlg(QWidget* parent)
    : QDialog(parent),
      dbLbl(new QLabel(this)),
      UserCapsList(new QListWidget(this)),
      TablesListBox(new QListWidget(this)),
      UserGrp(new QGroupBox(QStringLiteral("ACT! User Access"), this)),
      UserButtons(new QButtonGroup(this)),
      DefFolder(new QLineEdit(this)),
      BrowseBtn(new QToolButton(this)),
      TabPosLbl(new QLabel(QStringLiteral("Tab Position"), this)),
      TabPosSpin(new QSpinBox(this)),
      ExportSettingsBtn(button(this, "ExportSettingsBtn", QStringLiteral("Export Settings"))),
      ImportSettingsBtn(button(this, "ImportSettingsBtn", QStringLiteral("Import Settings"))),
      AddACTField(button(this, "AddACTField", QStringLiteral("Add Field to current Table"))),
      DeleteFieldBtn(button(this, "DeleteFieldBtn", QStringLiteral("Delete Field from current Table"))),
      OKBtn(button(this, "OKBtn", QStringLiteral("OK"))),
      CancelBtn(button(this, "CancelBtn", QStringLiteral("Cancel"))) {
    setObjectName(QStringLiteral("OptionsDlg"));
    setWindowTitle(QStringLiteral("System Options"));
    dbLbl->setObjectName(QStringLiteral("dbLbl"));
    QFont bold = dbLbl->font();
    bold.setBold(true);
    dbLbl->setFont(bold);
    UserCapsList->setObjectName(QStringLiteral("UserCapsList"));
    for (const QString& caption : kCapabilityCaptions)
        checkItem(UserCapsList, caption, false);
    TablesListBox->setObjectName(QStringLiteral("TablesListBox"));
    UserGrp->setObjectName(QStringLiteral("UserGrp"));
    UserGrp->setLayout(new QVBoxLayout);
    DefFolder->setObjectName(QStringLiteral("DefFolder"));
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));
    BrowseBtn->setText(QStringLiteral("..."));
    TabPosLbl->setObjectName(QStringLiteral("TabPosLbl"));
    TabPosSpin->setObjectName(QStringLiteral("TabPosSpin"));
    // The tab position can be 1 to 16; the spin box clamps anything outside that range.
    TabPosSpin->setRange(1, 16);
    TabPosSpin->setToolTip(QStringLiteral("Postion of Organizer Tab in ACT"));
    OKBtn->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Controls Available to User:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Tables Available to User:"), this), 0, 1);
    grid->addWidget(UserCapsList, 1, 0);
    grid->addWidget(TablesListBox, 1, 1);
    grid->addWidget(UserGrp, 1, 2);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Location to store settings:"), this));
    folderRow->addWidget(DefFolder, 1);
    folderRow->addWidget(BrowseBtn);
    folderRow->addWidget(TabPosLbl);
    folderRow->addWidget(TabPosSpin);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {ExportSettingsBtn, ImportSettingsBtn, AddACTField, DeleteFieldBtn})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dbLbl);
    layout->addLayout(grid);
    layout->addLayout(folderRow);
    layout->addLayout(buttons);

    // idClicked passes the id given in addButton, which FormShow sets to the index into Roles and
    // not the role value.
    connect(UserButtons, &QButtonGroup::idClicked, this, [this](int index) { guarded("UserGrpClick", [&] { UserGrpClick(index); }); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { guarded("OKBtnClick", [this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(*this, mrCancel); });
    connect(BrowseBtn, &QToolButton::clicked, this, [this] { guarded("BrowseBtnClick", [this] { BrowseBtnClick(); }); });
    connect(ExportSettingsBtn, &QPushButton::clicked, this, [this] { guarded("ExportSettingsBtnClick", [this] { ExportSettingsBtnClick(); }); });
    connect(ImportSettingsBtn, &QPushButton::clicked, this, [this] { guarded("ImportSettingsBtnClick", [this] { ImportSettingsBtnClick(); }); });
    connect(AddACTField, &QPushButton::clicked, this, [this] { guarded("AddACTFieldClick", [this] { AddACTFieldClick(); }); });
    connect(DeleteFieldBtn, &QPushButton::clicked, this, [this] { guarded("DeleteFieldBtnClick", [this] { DeleteFieldBtnClick(); }); });
}

// A button's index into this list gives its role. When bACT2005 is false the manager role is left
// out, so indexes 0 to 2 cover three roles.
QList<int> TOptionsDlg::Roles() const {
    using namespace opt;
    return bACT2005 ? QList<int>{roleAdministrator, roleManager, roleStandard, roleRestricted}
                    : QList<int>{roleAdministrator, roleStandard, roleRestricted};
}

// Returns -1 while no button is checked, as before FormShow has run.
int TOptionsDlg::UserGrpIndex() const { return UserButtons->checkedId(); }

// A checked state set in code does not emit idClicked, so UserGrpClick is called directly to save
// the old role and load the new one. An index with no button does nothing.
void TOptionsDlg::SetUserGrpIndex(int index) {
    if (QAbstractButton* b = UserButtons->button(index)) {
        b->setChecked(true);
        UserGrpClick(index);
    }
}

QString TOptionsDlg::optionsFile() const { return opt::OptionsFileName(SettingsFolder); }

// showEvent runs on every show; shown_ makes FormShow run once, so the buttons and loaded values
// are not rebuilt on a later show.
void TOptionsDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        guarded("FormShow", [this] { FormShow(); });
    }
}

void TOptionsDlg::FormShow() {
    // While filling_ is set, UserGrpClick returns at once, so rebuilding the buttons cannot
    // trigger a save.
    filling_ = true;
    // Old buttons are removed and deleted first, so a second fill does not stack duplicates.
    for (QAbstractButton* b : UserButtons->buttons()) {
        UserButtons->removeButton(b);
        delete b;
    }
    const QList<int> roles = Roles();
    for (int i = 0; i < roles.size(); ++i) {
        // Without bACT2005, the restricted role is captioned "Browse"; every other role uses its
        // RoleName.
        const QString name = !bACT2005 && roles[i] == opt::roleRestricted ? QStringLiteral("Browse") : opt::RoleName(roles[i]);
        auto* b = new QRadioButton(name, UserGrp);
        b->setObjectName(QStringLiteral("UserGrp") + name);
        UserGrp->layout()->addWidget(b);
        UserButtons->addButton(b, i);
    }
    // The first role is checked and recorded as shown, so the first click on another role saves
    // role 0.
    UserButtons->button(0)->setChecked(true);
    shownIndex_ = 0;
    filling_ = false;
    LoadOptions();
}

void TOptionsDlg::LoadOptions() {
    const TIniFile options(optionsFile());
    lastPath_ = options.ReadString(opt::kOptionsSection, QStringLiteral("LastPath"), QStringLiteral("c:\\"));
    // Role numbers 0 to 3 are all read, whichever roles are shown; a missing key yields
    // kDefaultCapabilities.
    for (int role = 0; role < 4; ++role)
        capabilities_[role] = options.ReadString(opt::kOptionsSection, opt::CapabilityKey(role), opt::kDefaultCapabilities);
    // An index of -1 (no checked button) is read as the first role, and value maps an index past
    // the list to roleRestricted.
    const int index = std::max(0, UserGrpIndex());
    const int role = Roles().value(index, opt::roleRestricted);
    const QString section = opt::TablesSection(DatabasePath, opt::RoleName(role));
    // Every role's own checks: the list is filled afresh for the role shown.
    TablesListBox->clear();
    // Tables and saved queries are merged into one list. Names starting with '~' are skipped, a
    // name already listed (case ignored) is added once, and a name missing from the role's section
    // starts checked. Without a database the list stays empty.
    if (KADDatabase)
        for (const QStringList* names : {&KADDatabase->TableNames(), &KADDatabase->QueryDefNames()})
            for (const QString& name : *names)
                if (!name.startsWith('~') && TablesListBox->findItems(name, Qt::MatchFixedString).isEmpty())
                    checkItem(TablesListBox, name, options.ReadBool(section, name, true));
    const opt::TCapabilities flags = opt::ParseCapabilities(capabilities_[role]);
    for (int i = 0; i < UserCapsList->count(); ++i)
        UserCapsList->item(i)->setCheckState(flags[i] ? Qt::Checked : Qt::Unchecked);
}

// roleIndex is a button index; Roles turns it into the role whose strings are written.
bool TOptionsDlg::SaveOptions(int roleIndex) {
    const int role = Roles().value(roleIndex, opt::roleRestricted);
    opt::TCapabilities flags{};
    // At most kCapabilityCount rows are read; flags past the list's length stay false from the
    // zero initialisation.
    for (int i = 0; i < UserCapsList->count() && i < opt::kCapabilityCount; ++i)
        flags[i] = UserCapsList->item(i)->checkState() == Qt::Checked;
    capabilities_[role] = opt::CapabilityString(flags);

    // Everything is checked before anything is written: a name that would add sections or
    // keys of its own is left out, and said so.
    QStringList refused;
    // A local copy is used, so a refused folder is left out of the file while lastPath_ keeps it.
    QString lastPath = lastPath_;
    if (const QString why = opt::UnsafeValueReason(lastPath); !why.isEmpty()) {
        refused << QStringLiteral("the folder \"%1\": %2").arg(lastPath.simplified(), why);
        lastPath.clear();
    }
    const QString section = opt::TablesSection(DatabasePath, opt::RoleName(role));
    // With an empty DatabasePath, the section is not checked and the loop below writes no table
    // keys.
    const QString sectionWhy = DatabasePath.isEmpty() ? QString() : opt::UnsafeSectionReason(section);
    if (!sectionWhy.isEmpty())
        refused << QStringLiteral("the database \"%1\": %2").arg(DatabasePath.simplified(), sectionWhy);
    QList<QPair<QString, bool>> tables;
    // When the section is refused, the loop condition is false from the start, so no table of this
    // role is written.
    for (int i = 0; i < TablesListBox->count() && sectionWhy.isEmpty() && !DatabasePath.isEmpty(); ++i) {
        const QListWidgetItem* item = TablesListBox->item(i);
        if (const QString why = opt::UnsafeKeyReason(item->text()); !why.isEmpty())
            refused << QStringLiteral("the table \"%1\": %2").arg(item->text().simplified(), why);
        else
            tables.append({item->text(), item->checkState() == Qt::Checked});
    }

    // written turns false only when writing throws. Refused names alone still return true, so an
    // unsafe table name gets a message while OK still closes.
    bool written = true;
    try {
        TIniFile options(optionsFile());
        // A role whose string was never read is left as the file has it.
        for (int r : {opt::roleAdministrator, opt::roleStandard, opt::roleManager, opt::roleRestricted})
            if (!capabilities_[r].isEmpty())
                options.WriteString(opt::kOptionsSection, opt::CapabilityKey(r), capabilities_[r]);
        if (!lastPath.isEmpty())
            options.WriteString(opt::kOptionsSection, QStringLiteral("LastPath"), lastPath);
        for (const auto& [name, visible] : tables)
            options.WriteBool(section, name, visible);
    } catch (...) {
        refused << TBrindle::ExceptionMessage();
        written = false;
    }
    if (!refused.isEmpty())
        messageBox(QStringLiteral("These options were not saved:\r\n") + refused.join(QStringLiteral("\r\n")));
    return written;
}

void TOptionsDlg::UserGrpClick(int index) {
    // Nothing is saved during a rebuild or when the shown role is clicked again.
    if (filling_ || index == shownIndex_)
        return;
    // The role being left is saved under the old index. The switch then happens whether or not the
    // write succeeded.
    SaveOptions(shownIndex_);
    shownIndex_ = index;
    LoadOptions();
}

// Steps run in this order: the folder is checked, then the options are saved, then the folder must
// exist. A folder that does not exist leaves the dialog open with the options already written.
void TOptionsDlg::OKBtnClick() {
    const QString folder = DefFolder->text();
    if (const QString why = opt::UnsafeValueReason(folder); !why.isEmpty()) {
        messageBox(QStringLiteral("The settings folder \"%1\" cannot be used: %2.").arg(folder.simplified(), why));
        return;
    }
    if (!SaveOptions(shownIndex_))
        return;
    if (!DirectoryExists(folder))
        return;
    // The trailing delimiter lets file names be appended directly to SettingsFolder.
    SettingsFolder = IncludeTrailingPathDelimiter(folder);
    SetModalResult(*this, mrOk);
}

void TOptionsDlg::BrowseBtnClick() {
    // The dialog's title becomes the folder chooser's caption and stays so after the chooser
    // closes.
    setWindowTitle(QStringLiteral("Root folder for Contact Links"));
    QString folder = DefFolder->text();
    if (Ui().ChooseFolder(windowTitle(), folder))
        DefFolder->setText(IncludeTrailingPathDelimiter(folder));
}

// The folder in the edit must pass the check and exist. It becomes SettingsFolder even when the
// user then cancels the chooser.
void TOptionsDlg::ExportSettingsBtnClick() {
    const QString folder = DefFolder->text();
    if (!opt::UnsafeValueReason(folder).isEmpty() || !DirectoryExists(folder)) {
        messageBox(QStringLiteral("The settings folder \"%1\" does not exist.").arg(folder.simplified()));
        return;
    }
    SettingsFolder = IncludeTrailingPathDelimiter(folder);
    QString target = lastPath_;
    if (!Ui().ChooseFolder(QStringLiteral("Export Settings"), target))
        return;
    lastPath_ = target;
    // Files are copied from the settings folder into the chosen folder, and any failures are
    // listed.
    reportCopies(CopySettingsFiles(SettingsFolder, IncludeTrailingPathDelimiter(target)));
}

void TOptionsDlg::ImportSettingsBtnClick() {
    QString source = lastPath_;
    if (!Ui().ChooseFolder(QStringLiteral("Import Settings"), source))
        return;
    lastPath_ = source;
    // Files are copied into SettingsFolder, the folder last accepted and not necessarily the one
    // the edit shows. The options are then read again so imported values appear.
    reportCopies(CopySettingsFiles(IncludeTrailingPathDelimiter(source), SettingsFolder));
    LoadOptions();
}

void TOptionsDlg::AddACTFieldClick() {
    // The edits are kept as OK keeps them before the fields are added.
    if (!SaveOptions(shownIndex_))
        return;
    // The caller sees mrOk with AddFields set and adds the field after the dialog closes.
    AddFields = true;
    SetModalResult(*this, mrOk);
}

void TOptionsDlg::DeleteFieldBtnClick() {
    if (!SaveOptions(shownIndex_))
        return;
    DeleteFields = true;
    SetModalResult(*this, mrOk);
}

// Stays silent when every file was copied.
void TOptionsDlg::reportCopies(const QStringList& failures) {
    if (!failures.isEmpty())
        messageBox(QStringLiteral("These settings files were not copied:\r\n") + failures.join(QStringLiteral("\r\n")));
}

// Returns the failures; an empty list means all files were copied, skipped or declined.
QStringList TOptionsDlg::CopySettingsFiles(const QString& source, const QString& target) {
    TBusyCursor busy;
    QStringList failures;
    if (!DirectoryExists(source) || !DirectoryExists(target)) {
        // Names the missing folder, checking the source first.
        failures << QStringLiteral("%1: the folder does not exist").arg(DirectoryExists(source) ? target : source);
        return failures;
    }
    // Both folders exist here, so their canonical paths are not empty. Equal paths mean the same
    // folder after links are resolved, so there is nothing to copy.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return failures;
    // lastAnswer starts as mrNo, so the first existing file is asked about.
    int lastAnswer = mrNo;
    bool overwrite = false;
    // Hidden and system entries are included and . and .. are left out. Sorting by name fixes the
    // order of the questions.
    const QFileInfoList entries = QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // A database's log files ("-wal", "-shm", "-journal") go with it: copied alone they
        // would be taken into whatever database has that name at the target.
        static const QRegularExpression logSuffix(QStringLiteral("-(wal|shm|journal)$"), QRegularExpression::CaseInsensitiveOption);
        // The log suffix is stripped before the extension is taken: "data.mdb-wal" becomes
        // "data.mdb", whose extension ".mdb" is skipped.
        const QString extension = ExtractFileExt(QString(entry.fileName()).remove(logSuffix)).toLower();
        if (extension == QLatin1String(".mdb") || extension == QLatin1String(".ldb") || extension == QLatin1String(".reg"))
            continue;
        // Subfolders are skipped, not entered. A link to a folder goes on and is refused below as
        // not a regular file.
        if (entry.isDir() && !entry.isSymLink())
            continue;
        const QString to = target + entry.fileName();
        const QFileInfo existing(to);
        // exists is false for a link whose target is gone, so isSymLink is tested as well.
        const bool exists = existing.exists() || existing.isSymLink();
        // After a to-all answer no more questions are asked, and overwrite keeps the value from
        // that answer.
        if (exists && lastAnswer != mrYesToAll && lastAnswer != mrNoToAll) {
            TCopyFileDlg question;
            question.FileLbl->setText(to);
            lastAnswer = Ui().ShowModal(question);
            // Any other result, such as closing the question, stops the whole copy and returns the
            // failures so far.
            if (lastAnswer != mrYes && lastAnswer != mrYesToAll && lastAnswer != mrNo && lastAnswer != mrNoToAll)
                break;
            overwrite = lastAnswer == mrYes || lastAnswer == mrYesToAll;
        }
        if (exists && !overwrite)
            continue;
        // A link is never followed, neither as the file copied nor as the file replaced.
        if (entry.isSymLink() || !entry.isFile()) {
            failures << QStringLiteral("%1: not a regular file").arg(entry.filePath());
            continue;
        }
        if (existing.isSymLink() || (exists && !existing.isFile())) {
            failures << QStringLiteral("%1: not a regular file").arg(to);
            continue;
        }
        // A failed copy is recorded with its target path, and the loop goes on with the next file.
        if (!CopyFile(entry.filePath(), to, false))
            failures << QStringLiteral("%1: cannot be written").arg(to);
    }
    return failures;
}
