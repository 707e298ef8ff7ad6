// Mapped ACT! fields that the ACT! 2005+ database lacks: listed in "Vantor_NF.ini", shown to
// the user and created after the user's Yes.
#include "exchange/AddFieldsU.h"

#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "exchange/MapLines.h"

#include "platform/inifiles/IniFiles.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/ListBox.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace plat;

namespace {

constexpr DISPID kCreateField = 13, kFindField = 37;

// Entity 0, and any number outside 1 to 5, checks the contact table, matching MapExtension's
// numbering.
QString CheckedTable(int entity) {
    switch (entity) {
    case 1: return QStringLiteral("dbo.TBL_ACCESSOR_ACTIVITY");
    case 2: return QStringLiteral("TBL_OPPORTUNITY");
    case 3: return QStringLiteral("TBL_GROUP");
    case 4: return QStringLiteral("TBL_NOTE");
    case 5: return QStringLiteral("TBL_COMPANY");
    default: return QStringLiteral("TBL_CONTACT");
    }
}

}  // namespace

QString CheckedFieldName(const QString& actField) {
    QString name;
    // After trimming, only ASCII letters, digits, spaces and hyphens are kept: " E-mail (2) "
    // becomes "E-mail 2".
    for (QChar c : actField.trimmed())
        if (c == ' ' || c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            name += c;
    return name;
}

TAddFieldsDlg::TAddFieldsDlg(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AddFieldsDlg"));
    setWindowTitle(QStringLiteral("New ACT! Fields"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The following fields will be ADDED to your ACT! database."), this));
    ListBox1 = new TListBox(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    layout->addWidget(ListBox1);
    layout->addWidget(new QLabel(QStringLiteral("Are you sure you wish to Add these new fields to ACT!"), this));
    auto* yes = new QPushButton(QStringLiteral("&Yes"), this);
    yes->setObjectName(QStringLiteral("YesBtn"));
    auto* no = new QPushButton(QStringLiteral("&No"), this);
    no->setObjectName(QStringLiteral("BitBtn2"));
    // The code that returns here is what CheckMissingACTFields compares with mrYes.
    connect(yes, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(no, &QPushButton::clicked, this, [this] { done(mrNo); });
    layout->addWidget(yes);
    layout->addWidget(no);
}

bool TBrindle::CheckMissingACTFields(const TStringList& mapLines, int entity) {
    const QString table = CheckedTable(entity);
    TIniFile ini(gDataFolder + QStringLiteral("Vantor_NF.ini"));
    // The section then lists only this check's missing fields for this table; other tables'
    // sections stay as they are.
    ini.EraseSection(table);
    QStringList missing;
    for (int i = 0; i < mapLines.Count(); ++i) {
        TMapLine pair;
        // A line without arrow ends the map; what was found so far is still asked about.
        if (!ReadMapLine(mapLines[i], pair))
            break;
        const QString name = CheckedFieldName(pair.ACTField);
        static const QStringList kNeverMissing{QStringLiteral("uniqueid"), QStringLiteral("currentuser"),
                                               QStringLiteral("idstatus"), QStringLiteral("secondary idstatus")};
        // Names are compared after cleaning, so "E-mail" and "E-mail " are asked about once. The
        // never-missing names match in any case; duplicates match only in the same case.
        if (kNeverMissing.contains(name.toLower()) || missing.contains(name))
            continue;
        // An empty answer from the find call means the field is absent.
        if (!VarToStr(ACTNet.Invoke(kFindField, DISPATCH_METHOD, {Variant(table), Variant(name)})).isEmpty())
            continue;
        missing << name;
        ini.WriteString(table, name, QStringLiteral("1"));
    }
    // Nothing missing: no dialog, and the section stays empty.
    if (missing.isEmpty())
        return false;
    TAddFieldsDlg dialog(this);
    for (const QString& name : missing)
        dialog.ListBox1->Add(name);
    if (Ui().ShowModal(dialog) != mrYes) {
        // On No, or when the dialog is closed, the section is erased, so the INI lists no field
        // that was not created.
        ini.EraseSection(table);
        return false;
    }
    for (const QString& name : missing) {
        try {
            // Each field is created on its own, so one failure is traced and the rest are still
            // tried. The result stays true even then.
            ACTNet.Invoke(kCreateField, DISPATCH_METHOD, {Variant(table), Variant(name), Variant(1), Variant(50)});
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT CreateField ") + name + QStringLiteral(": ") + ExceptionMessage());
        }
    }
    return true;
}

void TBrindle::HideForNewFields() {
    hide();
    setEnabled(false);
    HiddenForNewFields = true;
}

void TBrindle::ShowAfterReload() {
    // Only a hide made by HideForNewFields is undone; a call at any other time changes nothing.
    if (!HiddenForNewFields)
        return;
    HiddenForNewFields = false;
    setEnabled(true);
    show();
}
