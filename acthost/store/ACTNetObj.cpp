// The ACT! 2005+ plug-in object (behaviour in ActObjects.h).
#include "acthost/store/ActObjects.h"
#include "acthost/store/Catalogue.h"
#include "acthost/store/ObjectSupport.h"
#include "acthost/store/Pictures.h"

#include <QDateTime>
#include <QSet>
#include <QTimer>
#include <memory>

namespace act {

using namespace plat;

namespace {

// A name given in a call is that one, ignoring case (most names given are told apart by
// their length).
bool isName(const QString& given, QLatin1String name) {
    return given.size() == name.size() && given.compare(name, Qt::CaseInsensitive) == 0;
}

class TACTNetObj : public TActObject {
public:
    explicit TACTNetObj(TActSession& session) : TActObject(kProgIdACTNet, session, "ACTNet") {
        plugin_ = true;
        AddInterface(IID__ACTNetObj);
        Call("GetContactData", 1, 3, [this](DispArgs& a) {
            const Entity e = entityOf(a[1]);
            const QString column = a[2].ToString();
            if (isName(column, QLatin1String("UniqueID")))
                return Variant(recordId(e, a[0]));
            // Reading the value finds the record.
            const int place = fieldPlace(e, column);
            const QString id = givenId(e, a[0]);
            const TActStore& store = db();
            const std::optional<QString> value = store.FindValueAt(e, id, place);
            if (!value)
                noRecord(e, id);
            const TFieldDef& f = store.FieldAt(e, place);
            if (IsPictureField(f))
                return Variant(PictureToTempFile(*value));
            return ShownVariant(f, *value);
        });
        Call("SetContactData", 2, 4, [this](DispArgs& a) {
            const Entity e = entityOf(a[1]);
            const QString column = a[2].ToString(), value = VarToStr(a[3]);
            const bool append =
                (e == Entity::Company || e == Entity::Group) && isName(column, QLatin1String("AppendContact"));
            // A field is written only into a record that exists: the write finds it.
            const QString id = append ? recordId(e, a[0]) : givenId(e, a[0]);
            if (append) {
                if (e == Entity::Company)
                    db().LinkCompanyContact(id, value);
                else
                    db().AddGroupMember(id, value);
            } else {
                const int place = fieldPlace(e, column);
                const TFieldDef& f = db().FieldAt(e, place);
                if (f.ReadOnly)
                    throw EActError(QStringLiteral("The field %1 is read-only").arg(f.Label));
                const bool picture = IsPictureField(f);
                if (picture && !db().Exists(e, id))
                    noRecord(e, id);  // before the picture's file is taken
                db().UpdateAt(e, id, place, picture ? PictureFromFile(value) : value);
            }
            S().NotifyWritten(e, id);
            return Variant(1);
        });
        Call("GetCurrentRecordID", 4, 1, [this](DispArgs& a) {
            const std::optional<ViewType> view = viewOf(entityOf(a[0]));
            return Variant(view ? S().CurrentId(*view) : QString());
        });
        Call("LookupRecords", 5, 6, [this](DispArgs& a) { return Variant(lookupRecords(a, false)); });
        Call("GetLookupRecordID", 6, 2, [this](DispArgs& a) {
            const Entity e = entityOf(a[0]);
            const std::optional<ViewType> view = viewOf(e);
            if (!view)
                return Variant(QString());
            // A caller walking the lookup reads each record next.
            const QStringList ids = S().LookupIds(*view);
            const int at = a[1].ToInt();
            db().Walking(e, ids, at);
            return Variant(ids.value(at));
        });
        Call("GetLookupCount", 7, 1, [this](DispArgs& a) {
            const int kind = a[0].ToInt();
            const ViewType view = kind == 2 ? ViewType::Company : kind == 3 ? ViewType::Group : ViewType::Contact;
            return Variant(S().LookupCount(view));
        });
        Call("AddContact", 8, 2, [this](DispArgs& a) {
            const QString name = a[0].ToString().trimmed();
            const int split = static_cast<int>(name.lastIndexOf(' '));
            return Variant(add(Entity::Contact, {{"FULLNAME", name},
                                                 {"FIRSTNAME", split < 0 ? QString() : name.left(split)},
                                                 {"LASTNAME", name.mid(split + 1)}}));
        });
        Call("GetDatabaseFile", 9, 0, [this](DispArgs&) { return Variant(db().FileName()); });
        Call("GetDataFolder", 10, 0, [this](DispArgs&) { return Variant(S().DataFolder()); });
        Call("GetNoteCount", 11, 2, [this](DispArgs& a) { return count(Entity::NoteHistory, a, true); });
        Call("GetNoteData", 12, 5,
             [this](DispArgs& a) { return subData(Entity::NoteHistory, a, a[3].ToInt() == 0, a[4], true); });
        Call("CreateField", 13, 4, [this](DispArgs& a) {
            if (a[2].ToInt() != 1)
                throw EActError(QStringLiteral("Field type %1 cannot be created").arg(a[2].ToInt()));
            db().AddField(entityOf(a[0]), a[1].ToString(), FieldType::Character, a[3].ToInt());
            db().WriteTableDataIni(S().DataFolder());
            return Variant();
        });
        Call("CommitRecord", 14, 1, [this](DispArgs& a) {
            entityOf(a[0]);
            db().Flush();
            S().PluginSaved();
            return Variant();
        });
        Call("AddNote", 15, 6, [this](DispArgs& a) { return addNote(a, kNoteType); });
        Call("UpdateRecord", 16, 0, [this](DispArgs&) {
            if (TActStore* store = S().Store())
                store->Flush();
            S().PluginSaved();
            return Variant();
        });
        Call("AddCompany", 17, 2, [this](DispArgs& a) {
            return Variant(add(Entity::Company, {{"NAME", a[0].ToString()}}));
        });
        Call("AddGroup", 18, 2, [this](DispArgs& a) {
            return Variant(add(Entity::Group, {{"NAME", a[0].ToString()}}));
        });
        Call("GetOpportunityCount", 19, 2, [this](DispArgs& a) { return count(Entity::Opportunity, a, false); });
        Call("GetOpportunityData", 20, 4,
             [this](DispArgs& a) { return subData(Entity::Opportunity, a, false, a[3], false); });
        Call("GetActivityCount", 21, 2, [this](DispArgs& a) { return count(Entity::Activity, a, false); });
        Call("GetActivityData", 22, 4,
             [this](DispArgs& a) { return subData(Entity::Activity, a, false, a[3], false); });
        Call("GetHistoryCount", 23, 2, [this](DispArgs& a) { return count(Entity::NoteHistory, a, false); });
        Call("GetHistoryData", 24, 5,
             [this](DispArgs& a) { return subData(Entity::NoteHistory, a, a[3].ToInt() == 0, a[4], false); });
        Call("TabPosition", 25, 1, [this](DispArgs& a) {
            const int position = a[0].ToInt();
            if (position != -1)
                S().SetTabPosition(position);
            return Variant(S().TabPosition());
        });
        Call("GetUserName", 27, 0, [this](DispArgs&) { return Variant(S().UserName()); });
        Call("GetUserRole", 28, 0, [this](DispArgs&) { return Variant(S().UserRole()); });
        Call("GetVersion", 29, 0, [this](DispArgs&) { return Variant(S().Version()); });
        Call("CreateOpportunity", 30, 7, [this](DispArgs& a) {
            TRecord values{{"NAME", a[0].ToString()}, {"OPPORTUNITYTYPE", "Sales Opportunity"}, {"STATUS", "0"}};
            const QString contact = a[1].ToString();
            if (!contact.isEmpty())
                values.insert("CONTACTID", contactId(contact));
            const QString record = a[2].ToString();
            for (Entity owner : {Entity::Group, Entity::Company})
                if (!record.isEmpty() && db().Exists(owner, record))
                    values.insert(OwnerColumn(Entity::Opportunity, owner), record);
            const QString created = VarToStr(a[5]).trimmed();
            if (!created.isEmpty())
                values.insert("CREATEDATE", IsoOf(created));
            return Variant(add(Entity::Opportunity, values));
        });
        Call("ScheduleActivity", 31, 10, [this](DispArgs& a) {
            static const QStringList kinds{"Call", "Meeting", "To-do"};
            const int kind = a[9].ToInt();
            if (kind < 0 || kind > 2)
                throw EActError(QStringLiteral("%1 is not an activity kind").arg(kind));
            const auto [owner, ownerId] = ownerOf(a[0], a[1]);
            const QString start = IsoOf(VarToStr(a[6]));
            const QString endText = VarToStr(a[7]).trimmed();
            const QString end = endText.isEmpty() ? start : IsoOf(endText);
            const qint64 minutes =
                QDateTime::fromString(start, Qt::ISODate).secsTo(QDateTime::fromString(end, Qt::ISODate)) / 60;
            const QString scheduler = VarToStr(a[8]).trimmed();
            add(Entity::Activity, {{OwnerColumn(Entity::Activity, owner), ownerId},
                                   {"ACTIVITYTYPE", kinds[kind]},
                                   {"PRIORITY", VarToStr(a[2])},
                                   {"REGARDING", VarToStr(a[3])},
                                   {"DETAILS", VarToStr(a[4])},
                                   {"STARTTIME", start},
                                   {"ENDTIME", end},
                                   {"DURATION", QString::number(std::max<qint64>(0, minutes))},
                                   {"SCHEDULEDBY", scheduler.isEmpty() ? S().MyRecordId() : scheduler},
                                   {"SCHEDULEDFOR", S().MyRecordId()}});
            return Variant(1);
        });
        Call("SetOpportunityData", 32, 5, [this](DispArgs& a) {
            const QString id = a[1].ToString();
            if (a[2].ToString().trimmed().compare("Contact", Qt::CaseInsensitive) == 0) {
                // The opportunity's contact is its link to a contact record, named by full name
                // (as the exchange names it) or by id. No value leaves the link as it is.
                const QString contact = VarToStr(a[3]).trimmed();
                const QString link = contact.isEmpty() ? QString() : contactNamed(contact);
                if (!db().Exists(Entity::Opportunity, id))
                    noRecord(Entity::Opportunity, id);
                if (!link.isEmpty()) {
                    db().Update(Entity::Opportunity, id, {{"CONTACTID", link}});
                    S().NotifyWritten(Entity::Opportunity, id);
                }
                return Variant(id);
            }
            const TFieldDef f = field(Entity::Opportunity, a[2].ToString());
            if (f.ReadOnly)
                throw EActError(QStringLiteral("The field %1 is read-only").arg(f.Label));
            db().Update(Entity::Opportunity, id, {{f.Column, VarToStr(a[3])}});
            S().NotifyWritten(Entity::Opportunity, id);
            return Variant(id);
        });
        Call("EmptyTable", 33, 1, [this](DispArgs& a) {
            static const Entity entities[] = {Entity::Contact, Entity::Company, Entity::Group, Entity::Activity,
                                              Entity::Opportunity};
            const int code = a[0].ToInt();
            if (code < 1 || code > 5)
                throw EActError(QStringLiteral("%1 is not a table to empty").arg(code));
            // Deleting every record of a table is for the roles that may delete others' records.
            const QString role = S().UserRole();
            if (role != QLatin1String("Administrator") && role != QLatin1String("Manager"))
                throw EActError(QStringLiteral("The %1 role may not delete records").arg(role.isEmpty() ? QStringLiteral("current") : role));
            const Entity e = entities[code - 1];
            const QStringList before = db().Ids(e);
            const int deleted = db().DeleteAll(e);
            const QStringList after = db().Ids(e);
            for (const QString& id : before)
                if (!after.contains(id))
                    S().NotifyDeleted(e, id);
            return Variant(deleted);
        });
        Call("LinkContactCompany", 34, 4, [this](DispArgs& a) {
            const QStringList contacts = db().Lookup(Entity::Contact, "FULLNAME", "=", a[0].ToString().trimmed());
            if (contacts.isEmpty())
                return Variant(QString());
            const QString company = companyNamed(a[1].ToString().trimmed(), {});
            const QString division = companyNamed(a[2].ToString().trimmed(), company);
            db().LinkCompanyContact(division, contacts.first());
            S().NotifyWritten(Entity::Company, division);
            return Variant(division);
        });
        Call("AddHistory", 35, 6, [this](DispArgs& a) { return addNote(a, kHistoryType); });
        Call("FindField", 37, 2, [this](DispArgs& a) {
            const Entity e = entityOf(a[0]);
            std::optional<TFieldDef> f = db().FieldByColumn(e, a[1].ToString());
            if (!f)
                f = db().FieldByLabel(e, a[1].ToString());
            return Variant(f ? f->Column : QString());
        });
        Call("LookupRecordsEx", 38, 7, [this](DispArgs& a) { return Variant(lookupRecords(a, a[6].ToInt() == 1)); });
        Call("GetViewType", 42, 0, [this](DispArgs&) { return Variant(ViewTypeText(S().View())); });
    }

private:
    static constexpr int kHistoryType = 105;

    TActStore& db() const { return S().Db(); }

    Entity entityOf(const Variant& table) const {
        // Readers name the same table value after value.
        const QString name = VarToStr(table);
        if (!lastTable_.isNull() && (name.isSharedWith(lastTable_) || name == lastTable_))
            return lastEntity_;
        const std::optional<Entity> e = TActStore::EntityOfTable(name);
        if (!e)
            throw EActError(QStringLiteral("'%1' is not an ACT! table").arg(name));
        lastTable_ = name;
        lastEntity_ = *e;
        return *e;
    }
    mutable QString lastTable_;
    mutable Entity lastEntity_ = Entity::Contact;

    static std::optional<ViewType> viewOf(Entity e) {
        switch (e) {
            case Entity::Contact:
                return ViewType::Contact;
            case Entity::Group:
                return ViewType::Group;
            case Entity::Company:
                return ViewType::Company;
            default:
                return std::nullopt;
        }
    }

    // The id given, or the record shown in the view of the entity.
    QString givenId(Entity e, const Variant& given) const {
        const QString id = VarToStr(given).trimmed();
        if (!id.isEmpty())
            return id;
        const std::optional<ViewType> view = viewOf(e);
        return view ? S().CurrentId(*view) : QString();
    }
    [[noreturn]] static void noRecord(Entity e, const QString& id) {
        throw EActError(QStringLiteral("No record '%1' in %2").arg(id, TActStore::TableName(e)));
    }
    // The record of the id given, or the one shown; raises when there is none.
    QString recordId(Entity e, const Variant& given) const {
        const QString id = givenId(e, given);
        if (!db().Exists(e, id))
            noRecord(e, id);
        return id;
    }

    // The contact, group or company a sub-record belongs to (a note also to an opportunity):
    // the table's when the id is one of its records, else wherever the id is found.
    std::pair<Entity, QString> ownerOf(const Variant& table, const Variant& given, bool note = false) const {
        const Entity named = entityOf(table);
        const QString id = VarToStr(given).trimmed();
        if (id.isEmpty() && viewOf(named))
            return {named, recordId(named, given)};
        for (Entity e : {named, Entity::Contact, Entity::Group, Entity::Company, Entity::Opportunity})
            if ((viewOf(e) || (note && e == Entity::Opportunity)) && db().Exists(e, id))
                return {e, id};
        throw EActError((note ? QStringLiteral("No contact, group, company or opportunity '%1'")
                              : QStringLiteral("No contact, group or company '%1'"))
                            .arg(id));
    }

    // The field of that column or display name.
    int fieldPlace(Entity e, const QString& column) const {
        const int place = db().FieldPlace(e, column);
        if (place < 0)
            throw EActError(QStringLiteral("%1 has no field '%2'").arg(TActStore::TableName(e), column));
        return place;
    }
    TFieldDef field(Entity e, const QString& column) const { return db().FieldAt(e, fieldPlace(e, column)); }

    // A contact id, or the first of several joined with ";" (as LookupRecords answers).
    QString contactId(const QString& ids) const {
        const QString id = ids.section(';', 0, 0).trimmed();
        if (!db().Exists(Entity::Contact, id))
            throw EActError(QStringLiteral("No contact '%1'").arg(id));
        return id;
    }

    // The contact of an id (the first of several joined with ";", braces allowed), else the
    // first contact of that full name in name order; raises when there is none.
    QString contactNamed(const QString& text) const {
        const QString id = db().CanonicalId(text.section(';', 0, 0));
        if (db().IsRecordId(id) && db().Exists(Entity::Contact, id))
            return id;
        const QStringList named = db().Lookup(Entity::Contact, QStringLiteral("FULLNAME"), QStringLiteral("="), text);
        if (named.isEmpty())
            throw EActError(QStringLiteral("No contact '%1'").arg(text));
        return named.first();
    }

    QString add(Entity e, TRecord values) {
        if (!values.contains("RECORDMANAGER"))
            values.insert("RECORDMANAGER", S().MyRecordId());
        const QString id = db().Insert(e, values);
        S().NotifyAdded(e, id);
        return id;
    }

    QStringList subRecords(Entity sub, const DispArgs& a, bool notes) const {
        const auto [owner, id] = ownerOf(a[0], a[1], sub == Entity::NoteHistory);
        return sub == Entity::NoteHistory ? db().Notes(owner, id, notes) : db().SubRecords(sub, owner, id);
    }

    Variant count(Entity sub, const DispArgs& a, bool notes) const {
        return Variant(static_cast<int>(subRecords(sub, a, notes).size()));
    }

    Variant subData(Entity sub, const DispArgs& a, bool names, const Variant& index, bool notes) const {
        const QStringList ids = subRecords(sub, a, notes);
        const int i = index.ToInt();
        if (i < 0 || i >= ids.size())
            throw EActError(QStringLiteral("No entry %1 of that record").arg(i));
        const QString column = a[2].ToString();
        if (isName(column, QLatin1String("UniqueID")))
            return Variant(ids[i]);
        const int place = fieldPlace(sub, column);
        const std::optional<QString> found = db().FindValueAt(sub, ids[i], place);
        if (!found)
            throw EActError(QStringLiteral("No record %1 in %2").arg(ids[i], TActStore::TableName(sub)));
        const QString& stored = *found;
        const TFieldDef& f = db().FieldAt(sub, place);
        if (names && !stored.isEmpty())
            for (Entity owner : {Entity::Contact, Entity::Group, Entity::Company})
                if ((f.Column == OwnerColumn(sub, owner) ||
                     (owner == Entity::Contact && f.Column == "RECORDMANAGER")) &&
                    db().Exists(owner, stored))
                    return Variant(db().RecordName(owner, stored));
        return ShownVariant(f, stored);
    }

    Variant addNote(const DispArgs& a, int type) {
        const auto [owner, id] = ownerOf(a[0], a[4], true);
        const QString date = VarToStr(a[1]).trimmed();
        const QString manager = VarToStr(a[5]).trimmed();
        add(Entity::NoteHistory,
            {{OwnerColumn(Entity::NoteHistory, owner), id},
             {"NOTETYPE", QString::number(type)},
             {"NOTEDATE", date.isEmpty() ? QDateTime::currentDateTime().toString(Qt::ISODate) : IsoOf(date)},
             {"REGARDING", VarToStr(a[2])},
             {"ATTACHMENT", VarToStr(a[3])},
             {"RECORDMANAGER", manager.isEmpty() ? S().MyRecordId() : manager}});
        return Variant(1);
    }

    // The company of that name (under the parent, when given), made when missing.
    QString companyNamed(const QString& name, const QString& parent) {
        if (name.isEmpty())
            throw EActError(QStringLiteral("No company name given"));
        for (const QString& id : db().Lookup(Entity::Company, "NAME", "=", name))
            if (db().Value(Entity::Company, id, "PARENTID") == parent)
                return id;
        return add(Entity::Company, {{"NAME", name}, {"PARENTID", parent}});
    }

    // LookupRecords and LookupRecordsEx. The lookup a first-row call starts gathers the
    // records of every later call, so that what it shows is the union of a run's matches.
    // The calls of one row carry the same flags: a first-row call continues the lookup when
    // the call before it was a first-row call too, of another column, made before the event
    // loop turned (a new run waits for the user, and a run over one row asks for each column
    // once).
    QString lookupRecords(const DispArgs& a, bool idsAlways) {
        const Entity e = entityOf(a[0]);
        const std::optional<ViewType> view = viewOf(e);
        if (!view)
            throw EActError(QStringLiteral("%1 cannot be looked up").arg(TActStore::TableName(e)));
        const bool byId = a[1].ToString().compare("UniqueID", Qt::CaseInsensitive) == 0;
        const QString column = byId ? QStringLiteral("UNIQUEID") : field(e, a[1].ToString()).Column;
        QStringList found;
        if (!byId)
            found = db().Lookup(e, column, a[2].ToString(), a[3].ToString());
        else if (const QString id = db().CanonicalId(a[3].ToString()); db().Exists(e, id))
            found = QStringList{id};
        const bool firstRow = a[4].ToInt() == 1;
        const bool continues = firstRow && run_->firstRow && !run_->turned && !run_->columns.contains(column);
        if ((firstRow && !continues) || run_->view != *view) {
            run_->ids.clear();
            if (!run_->seen.isEmpty())
                run_->seen.clear();
            run_->columns.clear();
        }
        run_->view = *view;
        run_->firstRow = firstRow;
        if (firstRow) {
            run_->columns.append(column);
            if (run_->turned) {
                run_->turned = false;
                QTimer::singleShot(0, [run = run_] { run->turned = true; });
            }
        }
        // A lookup gathers a few records as a rule: they are looked through, and only many are
        // also kept in a set.
        for (const QString& id : found) {
            if (run_->ids.size() < kFewIds ? run_->ids.contains(id) : run_->seen.contains(id))
                continue;
            run_->ids.append(id);
            if (run_->ids.size() == kFewIds)
                run_->seen = QSet<QString>(run_->ids.cbegin(), run_->ids.cend());
            else if (run_->ids.size() > kFewIds)
                run_->seen.insert(id);
        }
        if (a[5].ToInt() != 1)
            return found.join(';');
        S().SetView(*view);
        S().SetLookup(*view, run_->ids);
        const int shown = static_cast<int>(run_->ids.size());
        return idsAlways ? found.join(';') : QString::number(shown);
    }

    // The lookup being gathered.
    static constexpr qsizetype kFewIds = 16;
    struct TRun {
        QStringList ids;
        QSet<QString> seen;  // the ids, once there are kFewIds of them
        QStringList columns;  // of the first-row calls (a row's few link fields)
        ViewType view = ViewType::Contact;
        bool firstRow = false;
        bool turned = true;  // the event loop ran since the last first-row call
    };
    std::shared_ptr<TRun> run_ = std::make_shared<TRun>();
};

}  // namespace

IDispatch* NewACTNetObject(TActSession& session) { return new TACTNetObj(session); }

}  // namespace act
