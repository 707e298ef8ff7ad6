// The host field catalogues: one list of display names per ACT! entity, each name with its
// TActField, built from ACT2005TableData.ini under ACT! 2005+ and from ACT!'s database object
// under ACT! 6; and the lookups other parts make in them.
#include "control/ActFieldsU.h"
#include "control/BrindleImpl1.h"

#include "platform/inifiles/IniFiles.h"

using namespace plat;

namespace {

constexpr DISPID kGetContactData = 1;

// The catalogue of an entity: 1 activities, 2 opportunities, 3 groups, 4 notes and history,
// 5 companies, contacts otherwise.
TStringList& CatalogueOf(TBrindle& form, int entity) {
    switch (entity) {
    case 1: return form.ActivityFields;
    case 2: return form.OpportunityFields;
    case 3: return form.GroupFields;
    case 4: return form.NoteFields;
    case 5: return form.CompanyFields;
    default: return form.ContactFields;
    }
}

// The field of a display name in the entity's catalogue; null when it has none.
const TActField* FindField(TBrindle& form, int entity, const QString& displayName) {
    const TStringList& list = CatalogueOf(form, entity);
    const int index = list.IndexOf(displayName);
    return index < 0 ? nullptr : dynamic_cast<const TActField*>(list.Objects(index));
}

// Adds an entry that the file does not describe, unless the catalogue has the name already.
void AddFixed(TStringList& list, const QString& name, int entity, const QString& column, const QString& table,
              bool readOnly) {
    if (list.IndexOf(name) >= 0)
        return;
    auto* field = new TActField(name, entity, 0, column);
    field->TableName = table;
    field->ReadOnly = readOnly;
    list.AddObject(name, field);
}

}  // namespace

void TBrindle::ReadACT2005Fields() {
    if (ACTDataPath.isEmpty())
        return;
    for (TStringList* list :
         {&PictureFields, &ContactFields, &OpportunityFields, &ActivityFields, &NoteFields, &GroupFields, &CompanyFields})
        list->Clear();

    struct Section {
        const char* Name;
        int Entity;
        TStringList* List;
    };
    const Section sections[] = {
        {"TBL_CONTACT", 0, &ContactFields}, {"TBL_ACTIVITY", 1, &ActivityFields}, {"TBL_OPPORTUNITY", 2, &OpportunityFields},
        {"TBL_GROUP", 3, &GroupFields},     {"TBL_NOTE", 4, &NoteFields},         {"TBL_COMPANY", 5, &CompanyFields},
    };
    const TIniFile file(ACTDataPath + QStringLiteral("ACT2005TableData.ini"));
    for (const Section& section : sections) {
        const QStringList lines = file.ReadSectionValues(QLatin1String(section.Name));
        for (int index = 0; index < lines.size(); ++index) {
            const int equals = lines[index].indexOf('=');
            const TTableDataLine line = ParseTableDataLine(lines[index].left(equals), lines[index].mid(equals + 1));
            if (line.DisplayName.isEmpty())
                continue;
            if (line.TypeWord == QLatin1String("picture") && PictureFields.IndexOf(line.DisplayName) < 0)
                PictureFields.Add(line.DisplayName);
            const std::optional<uint8_t> type = ActTypeWordCode(line.TypeWord);
            if (!type)
                continue;
            if (AllACTFieldNames.IndexOf(line.DisplayName) < 0)
                AllACTFieldNames.Add(line.DisplayName);
            if (section.List->IndexOf(line.DisplayName) >= 0)
                continue;
            auto* field = new TActField(line.DisplayName, section.Entity, index, line.Column);
            field->ReadOnly = line.ReadOnly;
            field->FieldType = *type;
            field->TableName = line.Table;
            section.List->AddObject(line.DisplayName, field);
            if (line.Table == QLatin1String("TBL_NOTE"))
                AddFixed(*section.List, QStringLiteral("Company"), section.Entity, QStringLiteral("Company"), line.Table, false);
            if (line.Table == QLatin1String("TBL_OPPORTUNITY"))
                AddFixed(*section.List, QStringLiteral("Opportunity Name"), section.Entity, QStringLiteral("NAME"), line.Table,
                         false);
        }
    }

    struct Fixed {
        const char* Name;
        int Entity;
        const char* Table;
        bool ReadOnly;
    };
    const Fixed fixed[] = {
        {"UniqueID", 0, "TBL_CONTACT", true},     {"CurrentUser", 0, "TBL_CONTACT", true},
        {"UniqueID", 5, "TBL_COMPANY", true},     {"UniqueID", 3, "TBL_GROUP", true},
        {"UniqueID", 2, "TBL_OPPORTUNITY", true}, {"UniqueID", 4, "TBL_NOTE", true},
        {"ContactID", 4, "TBL_NOTE", true},       {"UniqueID", 1, "dbo.TBL_ACCESSOR_ACTIVITY", true},
        {"Result", 4, "TBL_HISTORYTYPE", true},   {"Process", 2, "TBL_OPPORTUNITY", false},
        {"Stage", 2, "TBL_OPPORTUNITY", false},   {"Record Manager", 2, "TBL_OPPORTUNITY", false},
    };
    for (const Fixed& entry : fixed) {
        const QString name = QLatin1String(entry.Name);
        AddFixed(CatalogueOf(*this, entry.Entity), name, entry.Entity, name, QLatin1String(entry.Table), entry.ReadOnly);
        if (entry.Entity == 0 && AllACTFieldNames.IndexOf(name) < 0)
            AllACTFieldNames.Add(name);
    }
    RebindLinkEntries();
}

void TBrindle::BuildACT6Catalogues() {
    ContactFields.Clear();
    AllACTFieldNames.Clear();
    struct Table {
        const char* Name;
        int Entity;
        TStringList* Names;
    };
    const Table tables[] = {
        {"Contact", 0, &AllACTFieldNames}, {"NoteHistory", 4, &NoteFields}, {"Group", 3, &GroupFields},
        {"Activity", 1, &ActivityFields},  {"Sales", 2, &OpportunityFields},
    };
    for (const Table& table : tables) {
        try {
            const OleVariant set = ACTDatabase.Get(QLatin1String(table.Name));
            const OleVariant fields = set.Get(QStringLiteral("Fields"));
            const int count = set.Get(QStringLiteral("Fieldcount")).ToInt();
            for (int position = 0; position < count; ++position) {
                const int id = fields.Call(QStringLiteral("FieldIDAt"), position).ToInt();
                if (table.Entity == 2 && (id == 29 || id == 37))
                    continue;
                const QString label = VarToStr(fields.Call(QStringLiteral("Label"), id));
                if (label.isEmpty() || table.Names->IndexOf(label) >= 0)
                    continue;
                table.Names->Add(label);
                ContactFields.AddObject(label, new TActField(label, table.Entity, id, label));
            }
        } catch (...) {
            if (table.Entity != 2)
                throw;
            SalesAvailable = false;
        }
    }
    RebindLinkEntries();
}

QString TBrindle::ACTFieldToColumn(int entity, const QString& displayName) {
    const TActField* field = FindField(*this, entity, displayName);
    return field ? field->TableName + '.' + field->FieldName : QString();
}

void TBrindle::GetACTFieldInfo(const QString& displayName, int fieldId, int& size, int& fieldType, int entity) {
    if (!OpenACTDatabase(true))
        return;
    if (bACT2005) {
        const TActField* field = FindField(*this, entity, displayName);
        if (!field)
            return;
        fieldType = field->FieldType;
        if (fieldType == ActFieldType::String)
            size = 255;
        else if (fieldType == ActFieldType::Integer || fieldType == ActFieldType::Float || fieldType == ActFieldType::Currency)
            size = 10;
        return;
    }
    const char* table = entity == 1   ? "Activity"
                        : entity == 2  ? (SalesAvailable ? "Sales" : "Contact")
                        : entity == 3  ? "Group"
                        : entity == 4  ? "NoteHistory"
                                       : "Contact";
    const OleVariant fields = ACTDatabase.Get(QLatin1String(table)).Get(QStringLiteral("Fields"));
    int type = fields.Call(QStringLiteral("Type"), fieldId).ToInt();
    size = fields.Call(QStringLiteral("Length"), fieldId).ToInt();
    const QString label = VarToStr(fields.Call(QStringLiteral("Label"), fieldId)).toLower();
    if ((type >= 2 && type <= 4) || (type >= 13 && type <= 16) || label == QLatin1String("public/private") ||
        label == QLatin1String("contact type"))
        type = 1;
    switch (type) {
    case 5: type = 3; size = 0; break;
    case 6: size = 0; break;
    case 7: case 9: case 10: type = 11; size = 38; break;
    case 8: type = 9; size = 0; break;
    case 11: type = 12; break;
    default: break;
    }
    if ((type == 1 && size < 1) || (type == 12 && size < 0))
        size = 255;
    fieldType = type;
}

QString TBrindle::GetACTRecordName(const QString& recordId, bool isGroup) {
    try {
        if (!OpenACTDatabase(true))
            return QString();
        if (bACT2005)
            return VarToStr(ACTNet.Invoke(kGetContactData, DISPATCH_METHOD,
                                          {Variant(recordId), Variant("TBL_CONTACT"), Variant("FULLNAME")}));
        const OleVariant set = ACTDatabase.Get(isGroup ? QStringLiteral("Group") : QStringLiteral("Contact"));
        set.Call(QStringLiteral("GoTo"), recordId);
        if (set.Get(QStringLiteral("Error")).ToBool())
            return QString();
        return VarToStr(set.Call(QStringLiteral("Data"), isGroup ? 25 : 26));
    } catch (...) {
        return QString();
    }
}
