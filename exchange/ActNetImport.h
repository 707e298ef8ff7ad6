#pragma once
// The ACT! 2005+ batch engine from the linked table into ACT! and the sub-records it makes
// (notes or history entries, activities, opportunities), all through the plug-in's object.
#include "exchange/ImportRun.h"

#include "platform/com/OleVariant.h"

#include <QHash>
#include <QSet>
#include <optional>
#include <QString>
#include <QStringList>

namespace db {
class TField;
}

// The plug-in's members this engine calls.
namespace netid {
constexpr plat::DISPID GetContactData = 1, SetContactData = 2, LookupRecords = 5, GetLookupCount = 7,
                       AddContact = 8, AddNote = 15, UpdateRecord = 16, AddCompany = 17, AddGroup = 18,
                       CreateOpportunity = 30, ScheduleActivity = 31, SetOpportunityData = 32,
                       LinkContactCompany = 34, AddHistory = 35, LookupRecordsEx = 38;
}

// The values one record's map lines gather for its sub-record (entities 4, 1 and 2).
struct TSubValues {
    QString DateText, NoteCreateDate, NoteRegarding, Attachment, OwnerId;
    QString ActDate, ActEndDate, ActTime, ActRegarding, ActDetails;
    QString OppName, OppContact, OppDetails, OppCreateDate;
    QString Company, Division;
};

class TActNetImport {
public:
    TActNetImport(TBrindle& form, const plat::TStringList& lines, int entity);
    // The run; false only when missing ACT! fields were created instead.
    bool Run();

    // ---- sub-records (SubRecords.cpp) ----
    // Fills the sub-record value of a map line (ACT! name in lower case) of entities 4, 1, 2.
    void FillSubValue(const QString& lowerName, const QString& value);
    // The opportunity of the record; the id becomes the opportunity's (empty: none made).
    void CreateOpportunity(QString& recordId);
    // The opportunity's fields from the map lines.
    void WriteOpportunityFields(const QString& opportunityId);
    void AddNotesEntry(const QString& recordId);
    void AddNoteEntryFields(const QString& recordId);
    void ScheduleActivity(const QString& recordId);
    // The contact whose full name (or unique id) is the value: its id, or empty.
    QString OwnerLookup(const QString& value);

private:
    enum class TRowEnd { Next, EndRun };
    TRowEnd row();
    void create(QString& ids);
    void perRecord(const QString& recordId);
    // Pass 1 over the map's pairs for one record.
    void writeFields(const QString& recordId, bool seen);
    void writePicture(const QString& recordId, const QString& table, const QString& column, const db::TField& field);
    void joinCompany(const QString& recordId, const QString& value);
    QString rowValue(const QString& tableField) const;
    plat::Variant net(plat::DISPID id, std::initializer_list<plat::Variant> args);
    QString netText(plat::DISPID id, std::initializer_list<plat::Variant> args);
    bool lastLinkIsContact() const;
    // The ACT! table and column of a field's display name for the entity, looked up once per
    // run (the catalogues do not change while the rows are walked).
    const std::pair<QString, QString>& tableAndColumn(int entity, const QString& actName);

    TBrindle& form_;
    const plat::TStringList& lines_;
    int entity_;
    std::optional<TImportRun> run_;
    QSet<QString> seen_;
    QString firstName_, lastName_;
    TSubValues sub_;
    QList<TMapLine> pairs_;
    QStringList lowerNames_;  // the pairs' ACT! names in lower case
    QList<const db::TField*> pairFields_;  // the pairs' fields of the table (null: none)
    QHash<std::pair<int, QString>, std::pair<QString, QString>> columns_;
};
