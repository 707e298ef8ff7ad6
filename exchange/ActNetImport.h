#pragma once
// The ACT! 2005+ batch engine from the linked table into ACT! and the sub-records it makes
// (notes or history entries, activities, opportunities), all through the plug-in's object.
#include "exchange/ImportRun.h"

#include "platform/com/OleVariant.h"

#include <QHash>
#include <QSet>
#include <deque>
#include <vector>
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

// A call that hears that ACT! lost writes of earlier calls does nothing and fails with the
// code kWritesLost + n: the n calls made just before it made the writes lost (kMaxLostCalls:
// that many or more); every earlier call was kept.
constexpr int32_t kWritesLost = static_cast<int32_t>(0xA0000000u), kMaxLostCalls = 0x0FFFFFFF;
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
    // Pass 2 of an opportunity: every map line, each on its own. The fields ACT! refused,
    // with why ("Field: reason"), other than the values pass 1 already gave it.
    QStringList WriteOpportunityFields(const QString& opportunityId);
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
    // Every call to the plug-in goes through here: the calls are counted, so that writes ACT!
    // reports lost are matched to the records that made them.
    plat::Variant net(plat::DISPID id, std::initializer_list<plat::Variant> args);
    QString netText(plat::DISPID id, std::initializer_list<plat::Variant> args);
    plat::DispArgs args_;  // the arguments of the call under way (net)
    bool argsBusy_ = false;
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
    // The fields of the record in hand written so far, with what they held before: a record
    // that fails gets them back, so that it is written whole or not at all.
    struct TWritten {
        QString Table, Column, Old;
    };
    QList<TWritten> written_;
    bool createdRecord_ = false;
    void undoWritten(const QString& recordId);
    TSubValues sub_;
    QList<TMapLine> pairs_;
    QStringList lowerNames_;  // the pairs' ACT! names in lower case
    QList<const db::TField*> pairFields_;  // the pairs' fields of the table (null: none)
    // The pairs' ACT! table and column, found when a pair is first written, and whether the
    // value names the record's company.
    struct TPairColumn {
        QString Table, Column;
        bool JoinsCompany = false;
    };
    std::vector<std::optional<TPairColumn>> pairColumns_;
    QHash<std::pair<int, QString>, std::pair<QString, QString>> columns_;

    // Records counted as created or updated stay counted only while ACT! keeps their writes.
    // The latest of them are remembered by the last call that wrote for them; when a call
    // hears that the writes of the calls before it were lost, those records count as failed
    // and the run stops. ACT! keeps writes back only for a short while, so a bounded number
    // of records is remembered.
    struct TCounted {
        quint64 LastWrite : 63;
        quint64 Created : 1;
    };
    static constexpr size_t kCountedKept = 32768;
    std::deque<TCounted> counted_;
    quint64 calls_ = 0, lastWrite_ = 0, forgotten_ = 0;  // forgotten_: the last write of a record no longer kept
    bool writesLost_ = false;
    // A record counted now, made by the calls after `firstCall`.
    void counted(quint64 firstCall, bool created);
    void loseWrites(quint64 firstLost, const QString& why);
};
