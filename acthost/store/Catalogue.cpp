/*
 * Builds the default field catalogue for each entity type from static spec tables, and converts
 * field values between the text that is stored and the form a user sees. DefaultFields always puts
 * the common fields first and then the entity's own table, both through append. append sizes
 * ID-like columns by generation. For Act2005 activities, DefaultFields also inserts a read-only
 * STARTCLOCK time field, whose value ComputedColumnSql supplies as SQL. StoredValue checks and
 * normalizes input before it is written, while ShownValue and ShownVariant turn stored ISO text
 * back into user-format text or date values. OwnerColumn names the column that links a sub-entity
 * to its owner.
 */
#include "acthost/store/Catalogue.h"
#include "acthost/store/Pictures.h"

#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"

#include <QDateTime>
#include <cmath>
#include <optional>

namespace act {
namespace {

using namespace FieldType;

// One row of a static field table: field id, column name, user label, FieldType value, maximum
// length, type word copied into TypeWord, read-only flag and pick-list choices. A Length of 0
// means no limit, except for ID-like character columns, which append sizes from the generation.
struct Spec {
    int Id;
    const char* Column;
    const char* Label;
    int Type;
    int Length;
    const char* Word;
    bool ReadOnly;
    const char* Picks;  // "|"-separated
};

// Shared pick list for the STATE field of contacts, groups and companies.
const char* const kStates =
    "AK|AL|AR|AZ|CA|CO|CT|DC|DE|FL|GA|HI|IA|ID|IL|IN|KS|KY|LA|MA|MD|ME|MI|MN|MO|MS|MT|NC|ND|NE|NH|NJ|NM|NV|"
    "NY|OH|OK|OR|PA|RI|SC|SD|TN|TX|UT|VA|VT|WA|WI|WV|WY";
// Shared pick list for the COUNTRY field of contacts and companies.
const char* const kCountries = "Canada|France|Germany|Ireland|Italy|Mexico|Spain|United Kingdom|United States";

// Fields every entity has, first in its catalogue.
const Spec kCommon[] = {
    {FieldId::UniqueId, "UNIQUEID", "Unique ID", Character, 0, "character", true, ""},
    {FieldId::CreateDate, "CREATEDATE", "Create Date", TimeStamp, 0, "datetime", true, ""},
    {FieldId::EditDate, "EDITDATE", "Edit Date", TimeStamp, 0, "datetime", true, ""},
    {FieldId::RecordManager, "RECORDMANAGER", "Record Manager", Character, 0, "character", true, ""},
};

// Rows are emitted in table order, not id order, so ids need not ascend; EMAIL's id 200 sits among
// much lower ids.
const Spec kContact[] = {
    {5, "PUBLICPRIVATE", "Public/Private", Character, 10, "character", false, "Public|Private"},
    {25, "COMPANYNAME", "Company", Character, 64, "character", false, ""},
    {26, "FULLNAME", "Contact", Character, 64, "character", false, ""},
    {78, "FIRSTNAME", "First Name", InitialCaps, 40, "initialcaps", false, ""},
    {79, "LASTNAME", "Last Name", InitialCaps, 40, "initialcaps", false, ""},
    {27, "ADDRESS1", "Address 1", Character, 64, "character", false, ""},
    {28, "ADDRESS2", "Address 2", Character, 64, "character", false, ""},
    {29, "CITY", "City", InitialCaps, 40, "initialcaps", false, ""},
    {30, "STATE", "State", Uppercase, 20, "uppercase", false, kStates},
    {31, "POSTALCODE", "ZIP", Character, 12, "character", false, ""},
    {32, "COUNTRY", "Country", Character, 40, "character", false, kCountries},
    {33, "PHONE", "Phone", Phone, 32, "phone", false, ""},
    {34, "FAX", "Fax", Phone, 32, "phone", false, ""},
    {35, "MOBILEPHONE", "Mobile Phone", Phone, 32, "phone", false, ""},
    {200, "EMAIL", "E-mail", Email, 128, "email", false, ""},
    {42, "WEBSITE", "Web Site", Url, 128, "url", false, ""},
    {36, "SALUTATION", "Salutation", Character, 32, "character", false, ""},
    {37, "JOBTITLE", "Title", Character, 64, "character", false, ""},
    {38, "DEPARTMENT", "Department", Character, 40, "character", false, ""},
    {39, "IDSTATUS", "ID/Status", Character, 32, "character", false,
     "Customer|Prospect|Vendor|Reseller|Media|Employee|Friend"},
    {40, "REFERREDBY", "Referred By", Character, 64, "character", false, ""},
    {41, "LASTRESULTS", "Last Results", Character, 128, "character", false, ""},
    {43, "BIRTHDATE", "Birth Date", Date, 0, "annualevent", false, ""},
    {44, "USER1", "User 1", Character, 64, "character", false, ""},
    {45, "USER2", "User 2", Character, 64, "character", false, ""},
    {46, "USER3", "User 3", Character, 64, "character", false, ""},
    {47, "USER4", "User 4", Character, 64, "character", false, ""},
    {48, "USER5", "User 5", Character, 64, "character", false, ""},
    {49, "USER6", "User 6", Number, 0, "number", false, ""},
    {50, "USER7", "User 7", Decimal, 0, "decimal", false, ""},
    {51, "USER8", "User 8", Date, 0, "date", false, ""},
    {52, "USER9", "User 9", YesNo, 0, "yesno", false, ""},
    {53, "USER10", "User 10", Memo, 0, "memo", false, ""},
    {54, "PHOTO", "Photo", Character, 255, "picture", false, ""},
};

const Spec kGroup[] = {
    {25, "NAME", "Group Name", Character, 64, "character", false, ""},
    {26, "DESCRIPTION", "Description", Character, 128, "character", false, ""},
    {27, "ADDRESS1", "Address 1", Character, 64, "character", false, ""},
    {28, "CITY", "City", InitialCaps, 40, "initialcaps", false, ""},
    {29, "STATE", "State", Uppercase, 20, "uppercase", false, kStates},
    {31, "USER1", "User 1", Character, 64, "character", false, ""},
    {32, "USER2", "User 2", Character, 64, "character", false, ""},
    {33, "USER3", "User 3", Character, 64, "character", false, ""},
};

// PARENTID is a length-0 Character column ending in ID, so append gives it the generation's ID
// length; unlike the other ID columns in these tables it is read-only.
const Spec kCompany[] = {
    {25, "NAME", "Company", Character, 64, "character", false, ""},
    {26, "PARENTID", "Parent Company", Character, 0, "character", true, ""},
    {27, "ADDRESS1", "Address 1", Character, 64, "character", false, ""},
    {28, "CITY", "City", InitialCaps, 40, "initialcaps", false, ""},
    {29, "STATE", "State", Uppercase, 20, "uppercase", false, kStates},
    {30, "POSTALCODE", "ZIP", Character, 12, "character", false, ""},
    {31, "COUNTRY", "Country", Character, 40, "character", false, kCountries},
    {32, "PHONE", "Phone", Phone, 32, "phone", false, ""},
    {33, "WEBSITE", "Web Site", Url, 128, "url", false, ""},
    {34, "INDUSTRY", "Industry", Character, 40, "character", false,
     "Construction|Consulting|Education|Finance|Food & Beverage|Healthcare|Hospitality|Insurance|Manufacturing|Media|"
     "Real Estate|Retail|Software|Transportation"},
    {35, "REVENUE", "Annual Revenue", Decimal, 0, "currency", false, ""},
};

// Id 36 is left out here because DefaultFields gives it to the STARTCLOCK field it adds for
// Act2005.
const Spec kActivity[] = {
    {25, "ACTIVITYTYPE", "Activity Type", Character, 20, "character", false, "Call|Meeting|To-do"},
    {26, "REGARDING", "Regarding", Character, 128, "character", false, ""},
    {27, "PRIORITY", "Priority", Character, 10, "character", false, "High|Medium|Low"},
    {28, "STARTTIME", "Start Date", DateTime, 0, "datetime", false, ""},
    {29, "ENDTIME", "End Date", DateTime, 0, "datetime", false, ""},
    {30, "DURATION", "Duration", Number, 0, "number", false, ""},
    {31, "DETAILS", "Details", Memo, 0, "memo", false, ""},
    {32, "ISCLEARED", "Cleared", YesNo, 0, "yesno", false, ""},
    {33, "RECURTYPE", "Recurrence Type", Number, 0, "number", false, ""},
    {34, "RECURFREQ", "Recurrence Frequency", Number, 0, "number", false, ""},
    {35, "RECURUNTIL", "Recur Until", Date, 0, "date", false, ""},
    {37, "CONTACTID", "Contact ID", Character, 0, "character", false, ""},
    {38, "GROUPID", "Group ID", Character, 0, "character", false, ""},
    {39, "SCHEDULEDBY", "Scheduled By", Character, 0, "character", false, ""},
    {40, "SCHEDULEDFOR", "Scheduled For", Character, 0, "character", false, ""},
    {41, "COMPANYID", "Company ID", Character, 0, "character", false, ""},
};

// NAME comes first for display even though its id is 38; the table's order, not the ids, decides
// field order.
const Spec kOpportunity[] = {
    {38, "NAME", "Opportunity Name", Character, 64, "character", false, ""},
    {25, "CONTACTID", "Contact ID", Character, 0, "character", false, ""},
    {26, "GROUPID", "Group ID", Character, 0, "character", false, ""},
    {42, "COMPANYID", "Company ID", Character, 0, "character", false, ""},
    {27, "OPPORTUNITYTYPE", "Type", Character, 32, "character", false, "Sales Opportunity|Forecast"},
    {200, "PRODUCT", "Product", Character, 64, "character", false, ""},
    {29, "COMPETITOR", "Competitor", Character, 64, "character", false, ""},
    {37, "CLOSEREASON", "Reason", Character, 64, "character", false, ""},
    {30, "UNITS", "Units", Number, 0, "number", false, ""},
    {32, "UNITPRICE", "Unit Price", Decimal, 0, "currency", false, ""},
    {33, "AMOUNT", "Amount", Decimal, 0, "currency", false, ""},
    {34, "PROBABILITY", "Probability", Number, 0, "number", false, ""},
    {31, "CLOSEDATE", "Close Date", Date, 0, "date", false, ""},
    {35, "STATUS", "Status", Number, 0, "number", false, ""},
    {36, "ACTUALCLOSEDATE", "Actual Close Date", Date, 0, "date", false, ""},
    {39, "STAGE", "Stage", Character, 32, "character", false, "Lead|Qualified|Proposal|Negotiation|Closed"},
    {40, "PROCESS", "Process", Character, 32, "character", false, "Standard Sales|Consulting"},
    {41, "DETAILS", "Details", Memo, 0, "memo", false, ""},
    {43, "SOURCE", "Source", Character, 32, "character", false, "Referral|Web|Trade Show|Cold Call"},
    {44, "USER1", "User 1", Character, 64, "character", false, ""},
};

// OPPORTUNITYID is the column OwnerColumn returns only when a note belongs to an opportunity.
const Spec kNote[] = {
    {25, "NOTETYPE", "Type", Number, 0, "number", false, ""},
    {26, "REGARDING", "Regarding", Memo, 0, "memo", false, ""},
    {27, "NOTEDATE", "Date", DateTime, 0, "datetime", false, ""},
    {28, "ATTACHMENT", "Attachment", Character, 255, "character", false, ""},
    {29, "CONTACTID", "Contact ID", Character, 0, "character", false, ""},
    {30, "GROUPID", "Group ID", Character, 0, "character", false, ""},
    {31, "COMPANYID", "Company ID", Character, 0, "character", false, ""},
    {33, "OPPORTUNITYID", "Opportunity ID", Character, 0, "character", false, ""},
    {32, "RESULT", "Result", Character, 32, "character", false, "Completed|Attempted|Left Message|Received Call"},
};

// Converts each spec to a TFieldDef in table order and appends it to out, looking up the table
// name once per call. The caller's idLength replaces the length of ID-like character columns that
// declare none.
template <size_t N>
void append(QList<TFieldDef>& out, Entity entity, const Spec (&specs)[N], int idLength) {
    const QString table = TActStore::TableName(entity);
    for (const Spec& s : specs) {
        TFieldDef f;
        f.Owner = entity;
        f.Id = s.Id;
        f.Column = QString::fromLatin1(s.Column);
        f.Label = QString::fromLatin1(s.Label);
        f.Type = s.Type;
        // A column counts as an ID when it is UNIQUEID, RECORDMANAGER or ends in "ID". CONTACTID,
        // for example, is Character with length 0, so it gets 12 for Act6 and 36 otherwise; a
        // named length is always kept.
        const bool idField = f.Column == "UNIQUEID" || f.Column == "RECORDMANAGER" || f.Column.endsWith("ID");
        f.Length = idField && s.Length == 0 && s.Type == Character ? idLength : s.Length;
        f.TypeWord = QString::fromLatin1(s.Word);
        f.Table = table;
        f.ReadOnly = s.ReadOnly;
        // An empty Picks string leaves PickList empty, since splitting it would yield one empty
        // choice.
        if (*s.Picks)
            f.PickList = QString::fromLatin1(s.Picks).split('|');
        out.append(f);
    }
}

// These four types are the ones StoredValue parses as dates and ShownValue formats back.
bool isDateType(int type) { return type == Date || type == DateTime || type == TimeStamp || type == Time; }

}  // namespace

// The result is rebuilt on each call. An entity the switch does not name gets only the four common
// fields.
QList<TFieldDef> DefaultFields(Entity entity, Generation generation) {
    // Act6 ID columns hold 12 characters; every other generation gets 36.
    const int idLength = generation == Generation::Act6 ? 12 : 36;
    QList<TFieldDef> out;
    append(out, entity, kCommon, idLength);
    switch (entity) {
        case Entity::Contact:
            append(out, entity, kContact, idLength);
            break;
        case Entity::Group:
            append(out, entity, kGroup, idLength);
            break;
        case Entity::Company:
            append(out, entity, kCompany, idLength);
            break;
        case Entity::Activity:
            append(out, entity, kActivity, idLength);
            // ACT! 2005+ shows an activity's start as its "Date" and its "Time", as the
            // exchange's activity map names them; the time is read from the start.
            if (generation == Generation::Act2005)
                for (qsizetype i = 0; i < out.size(); ++i)
                    if (out[i].Column == QLatin1String("STARTTIME")) {
                        // The relabelled STARTTIME keeps its column and type, so stored data is
                        // unchanged; only its label becomes "Date".
                        out[i].Label = QStringLiteral("Date");
                        // The copy keeps STARTTIME's Owner, Table, Length and TypeWord, so
                        // TypeWord stays "datetime" while Type becomes Time.
                        TFieldDef time = out[i];
                        time.Id = 36;
                        time.Column = QStringLiteral("STARTCLOCK");
                        time.Label = QStringLiteral("Time");
                        time.Type = Time;
                        time.ReadOnly = true;
                        // Inserting at i + 1 places Time directly after Date; the break then ends
                        // the scan after the first STARTTIME.
                        out.insert(i + 1, time);
                        break;
                    }
            break;
        case Entity::Opportunity:
            append(out, entity, kOpportunity, idLength);
            break;
        case Entity::NoteHistory:
            append(out, entity, kNote, idLength);
            break;
    }
    return out;
}

// Returns the SQL expression for a column that has no stored value of its own, and an empty string
// for every other column.
QString ComputedColumnSql(Entity entity, const QString& column) {
    // The start's time of day on the day Delphi dates count from, so that it reads as a time.
    if (entity == Entity::Activity && column == QLatin1String("STARTCLOCK"))
        return QStringLiteral("CASE WHEN length(STARTTIME) > 10 THEN '1899-12-30T' || substr(STARTTIME, 12) END");
    // An empty result tells the caller the column is read as stored.
    return {};
}

// Only activities, opportunities and notes link to an owner; an empty result means sub cannot
// belong to owner. An opportunity owns notes only, so an activity or opportunity under an
// opportunity gets no column.
QString OwnerColumn(Entity sub, Entity owner) {
    if (sub != Entity::Activity && sub != Entity::Opportunity && sub != Entity::NoteHistory)
        return {};
    switch (owner) {
        case Entity::Contact:
            return QStringLiteral("CONTACTID");
        case Entity::Group:
            return QStringLiteral("GROUPID");
        case Entity::Company:
            return QStringLiteral("COMPANYID");
        case Entity::Opportunity:
            return sub == Entity::NoteHistory ? QStringLiteral("OPPORTUNITYID") : QString();
        default:
            return {};
    }
}

// Blank or whitespace-only input stores as empty for every type. Other values either come back in
// stored form or raise EActError naming the field's label.
QString StoredValue(const TFieldDef& field, const QString& value) {
    const QString text = value.trimmed();
    if (text.isEmpty())
        return {};
    if (isDateType(field.Type)) {
        // ISO text is the wall-clock date and time it shows; other text is read in the user's
        // format. No time zone is looked up for a value written.
        plat::TDateTime when;
        if (const std::optional<plat::TDateTime> iso = plat::IsoToDateTime(text))
            when = *iso;
        else if (!plat::TryStrToDateTime(text, when))
            throw EActError(QStringLiteral("'%1' is not a valid date for the field %2").arg(value, field.Label));
        // The time part is written for every date type except Date.
        return plat::DateTimeToIso(when, field.Type != Date);
    }
    // Numeric text is returned trimmed as entered, not reformatted.
    if (field.Type == Number || field.Type == Decimal) {
        bool ok = false;
        const double number = text.toDouble(&ok);
        // A Number must be whole: "12" and "12.0" pass, but "12.5" fails because 12.5 differs from
        // its truncation 12.
        if (!ok || (field.Type == Number && number != static_cast<double>(static_cast<long long>(number))))
            throw EActError(QStringLiteral("'%1' is not a valid number for the field %2").arg(value, field.Label));
        return text;
    }
    if (field.Type == YesNo) {
        const QString word = text.toLower();
        // Both 1 and -1 count as yes; comparison is case-insensitive because word is lowercased.
        if (word == "yes" || word == "true" || word == "1" || word == "-1")
            return QStringLiteral("Yes");
        if (word == "no" || word == "false" || word == "0")
            return QStringLiteral("No");
        throw EActError(QStringLiteral("'%1' is not Yes or No for the field %2").arg(value, field.Label));
    }
    // A picture keeps all of its bytes; the length is that of the file name ACT! shows.
    if (IsPictureField(field))
        return text;
    // ACT! refuses a text longer than its field, as it refuses any other bad value: cutting it
    // would lose what the caller believes it stored.
    if (field.Length > 0 && value.size() > field.Length)
        throw EActError(QStringLiteral("'%1' is longer than the %2 characters of the field %3")
                            .arg(value.left(40) + (value.size() > 40 ? QStringLiteral("...") : QString()))
                            .arg(field.Length)
                            .arg(field.Label));
    return value;
}

// Gives stored text back unchanged when it is empty, belongs to a non-date field, or is not ISO,
// so date fields holding other text still show what is stored. A parsed value is formatted by its
// field type: date only, time only, or both.
QString ShownValue(const TFieldDef& field, const QString& stored) {
    if (stored.isEmpty() || !isDateType(field.Type))
        return stored;
    const std::optional<plat::TDateTime> when = plat::IsoToDateTime(stored);
    if (!when)
        return stored;
    if (field.Type == Date)
        return plat::DateToStr(*when);
    if (field.Type == Time)
        return plat::TimeToStr(*when);
    return plat::DateTimeToStr(*when);
}

// Gives the same text as ShownValue for empty values, non-date fields and Time fields. Date,
// DateTime and TimeStamp values that parse as ISO come back as a TDateTime variant; text that does
// not parse comes back as a raw string.
plat::Variant ShownVariant(const TFieldDef& field, const QString& stored) {
    if (stored.isEmpty() || (field.Type != Date && field.Type != DateTime && field.Type != TimeStamp))
        return plat::Variant(ShownValue(field, stored));
    std::optional<plat::TDateTime> when = plat::IsoToDateTime(stored);
    if (!when)
        return plat::Variant(stored);
    if (field.Type == Date)
        when->Value = std::trunc(when->Value);  // a date shows no time
    return plat::Variant(*when);
}

}  // namespace act
