/*
 * Exposes a host session to automation clients as a family of dispatch objects (App, Views, View,
 * Grid, Preferences, AuxCmds, Event), each built on TActObject. Each object registers its methods
 * and properties in its constructor, and every call passes through guarded(), which logs the call,
 * may inject a failure, runs the body and records the last error. Guarded calls also follow the
 * store's write group: when the held store reports a group lost, the next call on an object that
 * wrote into it fails with an HRESULT carrying how many calls were lost. Lookup lists move between
 * objects and files as fixed-width ids, through SplitIds and the lookup-file helpers.
 */
#include "acthost/store/ActObjects.h"

#include "acthost/store/Catalogue.h"
#include "acthost/store/ObjectSupport.h"
#include "platform/classes/Classes.h"
#include "platform/com/OleVariant.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace act {

using namespace plat;

// Function-local static, so the one module is built on first use and shared by every TActObject.
TComModule& ActModule() {
    static TComModule module;
    return module;
}

// objectName becomes the prefix of each logged call name, for example "View.GetField".
TActObject::TActObject(const QString& source, TActSession& session, QString objectName)
    : TAutoObject(source, &ActModule()), session_(&session), object_(std::move(objectName)) {}

// Every method body reaches the session through here, so a call made after session_ became null
// fails with EActError instead of dereferencing null.
TActSession& TActObject::S() const {
    if (!session_)
        throw EActError(QStringLiteral("ACT! is no longer running"));
    return *session_;
}

// The call is recorded before the failure check, so injected failures still appear in the log; the
// DISPID is passed only when plugin_ is set, otherwise failures are matched with id 0.
void TActObject::enter(const QString& name, const QString& logged, DISPID id, const DispArgs& args) const {
    TActSession& s = S();
    s.RecordCall(logged, args);
    if (s.ShouldFail(name, plugin_ ? id : 0))
        throw EActError(QStringLiteral("%1 failed").arg(name));
}

// Adopting a new write group stores calls_ at that moment in groupCall_, so calls_ - groupCall_
// later counts the calls made since this object first saw the group.
void TActObject::noteGroup() {
    const TActStore* store = session_ ? session_->HeldStore() : nullptr;
    if (store && store->WriteGroup() != group_) {
        group_ = store->WriteGroup();
        groupCall_ = calls_;
    }
}

// heard_ remembers the reported group so guarded() does not raise the same loss again for it.
void TActObject::raiseLost(const QString& why, quint64 group) {
    heard_ = group;
    // The lost group is the one this object's earlier calls wrote into, or one it never
    // wrote into.
    const quint64 lost = group == group_ ? std::min<quint64>(calls_ - groupCall_, kMaxLostCalls) : 0;
    // Must run after lost is computed, since it may reset group_ and groupCall_ to the current
    // write group.
    noteGroup();
    // The lost count is added to the base code, so a client can read it back from the HRESULT.
    throw EOleSysError(why, kWritesLostCode + static_cast<HRESULT>(lost));
}

template <class Body>
Variant TActObject::guarded(const QString& name, const QString& logged, DISPID id, const DispArgs& args,
                            const Body& body) {
    // Counted before anything can throw, so failed calls also count toward the lost total.
    ++calls_;
    try {
        enter(name, logged, id, args);
        // The store is checked only while this object has not yet heard of its current group's
        // loss, and the loss is raised before the body runs, so no further work is done in a group
        // already lost.
        if (const TActStore* store = group_ != heard_ && session_ ? session_->HeldStore() : nullptr;
            store && store->HeardLostGroup() == group_)
            raiseLost(store->HeardLostWhy(), group_);
        Variant result = body();
        // Runs after the body, so writes the body made move this object into the store's new
        // group.
        noteGroup();
        return result;
    } catch (const EActWritesLost& e) {
        if (!plugin_ && session_)
            session_->SetLastError(kErrCallFailed);
        raiseLost(e.Message(), e.Group());
    } catch (...) {
        noteGroup();
        if (!plugin_ && session_)
            session_->SetLastError(kErrCallFailed);
        throw;
    }
}

void TActObject::Call(const QString& name, DISPID id, ArgCount args, MethodFn fn) {
    // The logged name is built once at registration, not on each call.
    Method(name, id, args, [this, name, logged = object_ + '.' + name, id, fn = std::move(fn)](DispArgs& a) {
        return guarded(name, logged, id, a, [&] { return fn(a); });
    });
}

void TActObject::Prop(const QString& name, DISPID id, GetterFn get, SetterFn put) {
    // A property is an indexed property with no index arguments; WithoutIndex adapts the plain
    // getter and setter.
    Indexed(name, id, 0, WithoutIndex(std::move(get)), WithoutIndex(std::move(put)));
}

void TActObject::Indexed(const QString& name, DISPID id, ArgCount index, IndexedGetterFn get, IndexedSetterFn put) {
    const QString logged = object_ + '.' + name;
    IndexedGetterFn wrappedGet;
    // A missing getter or setter stays empty, so the property is registered as write-only or
    // read-only.
    if (get)
        wrappedGet = [this, name, logged, id, get = std::move(get)](DispArgs& a) {
            return guarded(name, logged, id, a, [&] { return get(a); });
        };
    IndexedSetterFn wrappedPut;
    if (put)
        wrappedPut = [this, name, logged, id, put = std::move(put)](DispArgs& a, const Variant& value) {
            // The value is appended only to the logged and fault-checked arguments; put still
            // receives the index arguments and value separately.
            DispArgs all = a;
            all.push_back(value);
            guarded(name, logged, id, all, [&] {
                put(a, value);
                return Variant();
            });
        };
    IndexedProperty(name, id, index, std::move(wrappedGet), std::move(wrappedPut));
}

// Ids are cut as fixed-width chunks after splitting on runs of ';', ',', CR or LF; with Act6 a
// 26-character piece yields two 12-character ids and the last 2 characters are dropped, so ids may
// also be packed with no separator.
QStringList SplitIds(const QString& text, Generation generation) {
    const int width = generation == Generation::Act6 ? 12 : 36;
    QStringList ids;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[;,\\r\\n]+")), Qt::SkipEmptyParts)) {
        const QString piece = part.trimmed();
        for (int i = 0; i + width <= piece.size(); i += width)
            ids.append(piece.mid(i, width));
    }
    return ids;
}

// Writes a header line, a Type= line holding the view's number, then one id per line;
// LoadLookupFile reads this layout back.
void SaveLookupFile(const QString& fileName, ViewType view, const QStringList& ids) {
    TStringList lines;
    lines.Add(QStringLiteral("[ACT! Lookup]"));
    lines.Add(QStringLiteral("Type=%1").arg(static_cast<int>(view)));
    for (const QString& id : ids)
        lines.Add(id);
    lines.SaveToFile(fileName);
}

// Returns nullopt when the file cannot be read or its first two lines are not the header and a
// Type= line; the type's value is not read, and blank lines are skipped with the rest trimmed.
std::optional<QStringList> LoadLookupFile(const QString& fileName) {
    TStringList lines;
    try {
        lines.LoadFromFile(fileName);
    } catch (const EFileError&) {
        return std::nullopt;
    }
    if (lines.Count() < 2 || lines[0] != "[ACT! Lookup]" || !lines[1].startsWith("Type="))
        return std::nullopt;
    QStringList ids;
    for (int i = 2; i < lines.Count(); ++i)
        if (!lines[i].trimmed().isEmpty())
            ids.append(lines[i].trimmed());
    return ids;
}

// Converts a date as a client gives it into the stored form of a DateTime field by delegating to
// StoredValue with a throwaway field definition.
QString IsoOf(const QString& when) {
    TFieldDef dateTime;
    dateTime.Type = FieldType::DateTime;
    dateTime.Label = QStringLiteral("Date");
    return StoredValue(dateTime, when);
}

namespace {

// Grid of the Activities or Sales tab for one view; row ids come from the sub-records of that
// view's current record, and selection is kept per tab in the session.
class TGridObj : public TActObject {
public:
    TGridObj(TActSession& session, ViewType view, QString tab)
        : TActObject(QStringLiteral("ACT.Grid"), session, tab == kActivitiesTab ? "Activities" : "Sales"),
          view_(view),
          tab_(std::move(tab)) {
        Call("GetUniqueIDsOfSelectedRows", DISPID_UNKNOWN, 0,
             [this](DispArgs&) { return Variant(S().SelectedRows(tab_).join(QString())); });
        // Drops selected ids that are no longer among the tab's rows, keeping the order of the
        // rest.
        Call("RefreshGrid", DISPID_UNKNOWN, 0, [this](DispArgs&) {
            const QStringList rows = this->rows();
            QStringList kept;
            for (const QString& id : S().SelectedRows(tab_))
                if (rows.contains(id))
                    kept.append(id);
            S().SetSelectedRows(tab_, kept);
            return Variant();
        });
        // Returns the row's index, or -1 when the id is absent; only a found row replaces the
        // selection with just that id.
        Call("GetRowNumber", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
            const QString id = a[0].ToString();
            const int row = static_cast<int>(rows().indexOf(id));
            if (row >= 0)
                S().SetSelectedRows(tab_, {id});
            return Variant(row);
        });
        // Accepts two arguments and ignores them.
        Call("Sort", DISPID_UNKNOWN, 2, [](DispArgs&) { return Variant(); });
    }

private:
    // The rows of the tab: the sub-records of the record in view.
    QStringList rows() const {
        // Any tab other than the activities tab reads opportunities.
        const Entity sub = tab_ == kActivitiesTab ? Entity::Activity : Entity::Opportunity;
        return S().Db().SubRecords(sub, EntityOfView(view_), S().CurrentId(view_));
    }

    ViewType view_;
    QString tab_;
};

// One view of records; field reads and writes act on the session's current record for view_.
class TViewObj : public TActObject {
public:
    TViewObj(TActSession& session, ViewType view)
        : TActObject(QStringLiteral("ACT.View"), session, "View"), view_(view) {
        Prop("Type", DISPID_UNKNOWN, [this] { return Variant(static_cast<int>(view_)); });
        Prop("Active", DISPID_UNKNOWN,
             [this] { return Variant(S().Alive() && S().IsDatabaseOpen() && S().View() == view_); });
        Call("GetCurrentID", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(S().CurrentId(view_)); });
        Call("GetField", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
            const TFieldDef f = field(a[0].ToInt());
            // Looks the field up by its numeric id, reads the stored column and formats it with
            // ShownValue.
            return Variant(ShownValue(f, S().Db().Value(entity(), currentId(), f.Column)));
        });
        Call("SetField", DISPID_UNKNOWN, 2, [this](DispArgs& a) {
            const TFieldDef f = field(a[0].ToInt());
            // Read-only fields are rejected before anything is written.
            if (f.ReadOnly)
                throw EActError(QStringLiteral("The field %1 is read-only").arg(f.Label));
            const QString id = currentId();
            S().Db().Update(entity(), id, {{f.Column, VarToStr(a[1])}});
            // Marks the record changed, so HasRecordChanged reports true until the session clears
            // it.
            S().SetRecordChanged(true);
            S().NotifyWritten(entity(), id, false);
            return Variant();
        });
        Call("HasRecordChanged", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(S().RecordChanged()); });
        Call("Update", DISPID_UNKNOWN, 0, [this](DispArgs&) {
            S().SaveRecord();
            return Variant();
        });
        Call("SetActiveTab", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
            S().SetActiveTab(a[0].ToString());
            return Variant();
        });
        Call("GetActiveTab", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(S().ActiveTab()); });
        Prop("Activities", DISPID_UNKNOWN,
             [this] { return Variant(static_cast<IDispatch*>(new TGridObj(S(), view_, kActivitiesTab))); });
        Prop("Sales", DISPID_UNKNOWN,
             [this] { return Variant(static_cast<IDispatch*>(new TGridObj(S(), view_, kSalesTab))); });
        Call("LookupAll", DISPID_UNKNOWN, 0, [this](DispArgs&) {
            S().LookupAll(view_);
            return Variant();
        });
        Call("CreateLookup", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
            // The id width follows the open database's generation; the count returned is the
            // session's, after it has taken the ids.
            S().SetLookup(view_, SplitIds(a[0].ToString(), S().Db().Gen()));
            return Variant(S().LookupCount(view_));
        });
        Call("GoTo", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
            S().SetCurrentId(view_, a[0].ToString());
            return Variant();
        });
        Call("AddNewActivityEx", DISPID_UNKNOWN, 6, [this](DispArgs& a) {
            static const QStringList types{"Call", "Meeting", "To-do"}, priorities{"High", "Medium", "Low"};
            // Arguments: contact id, start, type, priority, regarding, duration in minutes; type
            // and priority index the two lists above, so each must be 0 to 2.
            const int type = a[2].ToInt(), priority = a[3].ToInt(), duration = a[5].ToInt();
            if (type < 0 || type > 2 || priority < 0 || priority > 2 || duration < 0)
                throw EActError(QStringLiteral("Not an activity type, priority or duration"));
            const QString contact = a[0].ToString();
            if (!S().Db().Exists(Entity::Contact, contact))
                throw EActError(QStringLiteral("No contact %1").arg(contact));
            const QString start = IsoOf(a[1].ToString());
            // Example: a start of 10:00 and a duration of 90 give 90 * 60 = 5400 seconds, so an
            // end of 11:30.
            const QString end = QDateTime::fromString(start, Qt::ISODate).addSecs(duration * 60).toString(Qt::ISODate);
            // The calling user is written as scheduler, assignee and record manager.
            const QString me = S().MyRecordId();
            const QString id = S().Db().Insert(Entity::Activity, {{"CONTACTID", contact},
                                                                  {"STARTTIME", start},
                                                                  {"ENDTIME", end},
                                                                  {"DURATION", QString::number(duration)},
                                                                  {"ACTIVITYTYPE", types[type]},
                                                                  {"PRIORITY", priorities[priority]},
                                                                  {"REGARDING", a[4].ToString()},
                                                                  {"SCHEDULEDBY", me},
                                                                  {"SCHEDULEDFOR", me},
                                                                  {"RECORDMANAGER", me}});
            S().NotifyAdded(Entity::Activity, id);
            return Variant(id);
        });
        Call("CreateSalesForecast", DISPID_UNKNOWN, 9, [this](DispArgs& a) {
            const QString contact = a[0].ToString();
            if (!S().Db().Exists(Entity::Contact, contact))
                throw EActError(QStringLiteral("No contact %1").arg(contact));
            const QString id = S().Db().Insert(
                Entity::Opportunity, {{"CONTACTID", contact},
                                      {"OPPORTUNITYTYPE", "Forecast"},
                                      {"NAME", "Forecast"},
                                      {"PRODUCT", a[1].ToString()},
                                      {"COMPETITOR", a[2].ToString()},
                                      {"DETAILS", a[3].ToString()},
                                      {"UNITS", QString::number(a[4].ToInt())},
                                      {"UNITPRICE", QString::number(a[5].ToDouble())},
                                      {"AMOUNT", QString::number(a[6].ToDouble())},
                                      {"PROBABILITY", QString::number(a[7].ToInt())},
                                      {"CLOSEDATE", QDate::currentDate().addDays(a[8].ToInt()).toString(Qt::ISODate)},
                                      {"STATUS", "0"},
                                      {"RECORDMANAGER", S().MyRecordId()}});
            S().NotifyAdded(Entity::Opportunity, id);
            return Variant(id);
        });
    }

private:
    Entity entity() const { return EntityOfView(view_); }
    // Throws rather than returning an empty id, so GetField and SetField never act without a
    // record.
    QString currentId() const {
        const QString id = S().CurrentId(view_);
        if (id.isEmpty())
            throw EActError(QStringLiteral("No record is in view"));
        return id;
    }
    TFieldDef field(int id) const {
        const std::optional<TFieldDef> f = S().Db().FieldById(entity(), id);
        if (!f)
            throw EActError(QStringLiteral("%1 has no field %2").arg(TActStore::TableName(entity())).arg(id));
        return *f;
    }

    ViewType view_;
};

// Maps a client's view number: 3 gives Group, 8 gives Company, and any other number gives Contact.
ViewType viewOfNumber(int n) { return n == 3 ? ViewType::Group : n == 8 ? ViewType::Company : ViewType::Contact; }

class TViewsObj : public TActObject {
public:
    explicit TViewsObj(TActSession& session) : TActObject(QStringLiteral("ACT.Views"), session, "Views") {
        Call("GetActive", DISPID_UNKNOWN, 0, [this](DispArgs&) { return view(S().View()); });
        Call("GetView", DISPID_UNKNOWN, 1, [this](DispArgs& a) { return view(viewOfNumber(a[0].ToInt())); });
    }

private:
    Variant view(ViewType type) const {
        // Db() is called first and its result discarded, so any exception it throws stops the call
        // before a TViewObj is allocated.
        S().Db();
        return Variant(static_cast<IDispatch*>(new TViewObj(S(), type)));
    }
};

class TPreferencesObj : public TActObject {
public:
    explicit TPreferencesObj(TActSession& session)
        : TActObject(QStringLiteral("ACT.Preferences"), session, "Preferences") {
        Call("GetDefaultLocation", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
            // 11 gives the tab file folder, 1 the folder of the open database with a trailing '/',
            // and any other number the application path.
            switch (a[0].ToInt()) {
                case 11:
                    return Variant(S().TabFileFolder());
                case 1:
                    return Variant(QFileInfo(S().Db().FileName()).absolutePath() + '/');
                default:
                    return Variant(S().AppPath());
            }
        });
    }
};

class TAppObj : public TActObject {
public:
    explicit TAppObj(TActSession& session) : TActObject(kProgIdApp, session, "App") {
        Call("IsDBOpen", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(S().IsDatabaseOpen()); });
        Call("GetCurrentUserName", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(S().UserName()); });
        Prop("ACTVersion", DISPID_UNKNOWN, [this] { return Variant(S().Version()); });
        Call("GetUserPrivilege", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(S().UserPrivilege()); });
        Prop("Caption", DISPID_UNKNOWN, [this] { return Variant(S().Caption()); });
        Call("GetOpenDBName", DISPID_UNKNOWN, 0, [this](DispArgs&) {
            const TActStore* store = S().Store();
            // Without a store the name is an empty string rather than a failure.
            return Variant(store ? store->FileName() : QString());
        });
        Call("GetAppPath", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(S().AppPath()); });
        Prop("Preferences", DISPID_UNKNOWN,
             [this] { return Variant(static_cast<IDispatch*>(new TPreferencesObj(S()))); });
        Prop("Views", DISPID_UNKNOWN, [this] {
            // When no database is open an empty Variant is returned instead of a Views object.
            return S().IsDatabaseOpen() ? Variant(static_cast<IDispatch*>(new TViewsObj(S()))) : Variant();
        });
        Call("GetLastError", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(S().LastError()); });
        Call("ClearError", DISPID_UNKNOWN, 0, [this](DispArgs&) {
            // Clears the error that guarded() set with kErrCallFailed on a failed call.
            S().SetLastError(kErrNone);
            return Variant();
        });
        Call("Command", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
            // Only command 104 is handled: it saves the current record and returns true; any other
            // number returns false and does nothing.
            if (a[0].ToInt() != 104)
                return Variant(false);
            S().Db();
            S().SaveRecord();
            return Variant(true);
        });
        Call("SaveCurrentLookup", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
            // Saves the active view's lookup ids, tagged with that view's type.
            SaveLookupFile(a[0].ToString(), S().View(), S().LookupIds(S().View()));
            return Variant(true);
        });
    }
};

class TAuxCmdsObj : public TActObject {
public:
    explicit TAuxCmdsObj(TActSession& session) : TActObject(kProgIdAuxCmds, session, "AuxCmds") {
        Call("DeleteAuxCommand", DISPID_UNKNOWN, 1,
             [this](DispArgs& a) { return Variant(S().DeleteAuxCommand(a[0].ToString())); });
        // Arguments in order: id, program, folder, name, description, small icon, large icon,
        // flags.
        Call("AddAuxCommand", DISPID_UNKNOWN, 8, [this](DispArgs& a) {
            TAuxCommand c;
            c.Id = a[0].ToString();
            c.Program = a[1].ToString();
            c.Folder = a[2].ToString();
            c.Name = a[3].ToString();
            c.Description = a[4].ToString();
            c.SmallIcon = a[5].ToString();
            c.LargeIcon = a[6].ToString();
            c.Flags = a[7].ToInt();
            S().AddAuxCommand(c);
            return Variant(true);
        });
        Call("AuxCommandExistsInToolbar", DISPID_UNKNOWN, 2, [this](DispArgs& a) {
            const int type = a[0].ToInt();
            const QString id = a[1].ToString().trimmed();
            // The id is trimmed and compared without case; the first matching command decides the
            // answer.
            for (const TAuxCommand& c : S().AuxCommands())
                if (c.Id.compare(id, Qt::CaseInsensitive) == 0)
                    return Variant(c.Toolbars.contains(type));
            return Variant(false);
        });
        Call("AddAuxCommandToToolbar", DISPID_UNKNOWN, 2,
             [this](DispArgs& a) { return Variant(S().AddAuxCommandToToolbar(a[0].ToInt(), a[1].ToString())); });
    }
};

class TEventObj : public TActObject {
public:
    explicit TEventObj(TActSession& session) : TActObject(kProgIdEvent, session, "ActEvent"), owner_(&session) {
        // Accepts one or two arguments with explicit DISPIDs, so plugin_ objects can be failed by
        // id; returns -1 when the session is not alive.
        Call("Register", 1, {1, 2}, [this](DispArgs& a) {
            a[0].ToInt();  // the flags must be a number; they mean nothing more here
            if (!S().Alive())
                return Variant(-1);
            const ComPtr<IDispatch> sink = a.size() > 1 ? a[1].Deref().ToDispatch() : ComPtr<IDispatch>();
            // Any earlier sink is unadvised first, so one object holds at most one cookie; with no
            // sink given the cookie stays 0 and 0 is returned.
            if (cookie_ > 0)
                S().UnadviseSink(std::exchange(cookie_, 0));
            if (sink)
                cookie_ = S().AdviseSink(sink.get());
            return Variant(cookie_);
        });
        Call("IsHostActive", 3, 0, [this](DispArgs&) { return Variant(S().Alive()); });
    }
    // Unadvises a still-registered sink only while the session exists; the QPointer owner_ becomes
    // null once the session object is destroyed.
    ~TEventObj() override {
        if (cookie_ > 0 && owner_)
            owner_->UnadviseSink(cookie_);
    }

private:
    QPointer<TActSession> owner_;
    int cookie_ = 0;
};

}  // namespace

// The returned objects are created with new and handed to the caller as raw IDispatch pointers.
IDispatch* NewAppObject(TActSession& session) { return new TAppObj(session); }
IDispatch* NewAuxCmdsObject(TActSession& session) { return new TAuxCmdsObj(session); }
IDispatch* NewEventObject(TActSession& session) { return new TEventObj(session); }

}  // namespace act
