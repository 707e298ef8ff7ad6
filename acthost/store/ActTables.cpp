// "ACTOLE.DATABASE" and its record sets (behaviour in ActObjects.h).
#include "acthost/store/ActObjects.h"
#include "acthost/store/Catalogue.h"
#include "acthost/store/ObjectSupport.h"

#include "platform/core/Trace.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <map>

namespace act {

using namespace plat;

namespace {

// The tables a database object can hand out. Members is not among the database's own tables: a
// group table creates it. kindName indexes its name array by these values, so the order here must
// match that array.
enum class Kind { Contact, Group, Activity, Sales, NoteHistory, Email, List, Members };

// What the record sets of one database object share.
struct TDbContext {
    // A QPointer, so it reads as null once the session is destroyed; hostStore then returns
    // nullptr and no notifications are sent.
    QPointer<TActSession> session;
    QString fileName;
    // Opened lazily by store() and dropped by close(). It stays null while the file is the host's.
    std::unique_ptr<TActStore> own;  // a file other than the host's
    // Checked by the PhoneFormatting setter to be 0 to 3, and passed to FormatPhone for phone
    // fields.
    int phoneFormat = 0;
    bool open = false;
    // How many BeginBatchInsert calls are still waiting for an EndBatchInsert. Each began a
    // transaction on the store, and each is committed either by EndBatchInsert or by endBatches.
    int batches = 0;

    // The host's store when the file is the host's database, else one of our own.
    TActStore& store() {
        // Every store access goes through here, so every record set method throws once the
        // database is closed.
        if (!open)
            throw EActError(QStringLiteral("The ACT! database is not open"));
        // The host's own store is preferred, so that writes reach the session and its
        // notifications.
        if (TActStore* host = hostStore())
            return *host;
        // If Open throws, own stays null and the next call tries to open the file again.
        if (!own)
            own = TActStore::Open(fileName);
        return *own;
    }
    TActStore* hostStore() const {
        TActStore* s = session ? session->Store() : nullptr;
        if (!s)
            return nullptr;
        // Asked on every call of a record set: the files are compared once per pair of names.
        if (s->FileName() != comparedHost || fileName != comparedOwn) {
            comparedHost = s->FileName();
            comparedOwn = fileName;
            // QFileInfo equality compares the two paths as file locations, so different spellings
            // of one file still count as the host's database.
            sameFile = QFileInfo(comparedHost) == QFileInfo(comparedOwn);
        }
        return sameFile ? s : nullptr;
    }
    // The last pair of names compared and its result. They are mutable because hostStore is const
    // yet caches its comparison.
    mutable QString comparedHost, comparedOwn;
    mutable bool sameFile = false;
    // The three notifiers tell the session only when the record set works on the host's store.
    // Writes to another file notify nobody.
    void written(Entity e, const QString& id) {
        if (hostStore())
            session->NotifyWritten(e, id);
    }
    void added(Entity e, const QString& id) {
        if (hostStore())
            session->NotifyAdded(e, id);
    }
    void deleted(Entity e, const QString& id) {
        if (hostStore())
            session->NotifyDeleted(e, id);
    }
};
using Context = std::shared_ptr<TDbContext>;

// Email, List and Members fall through to Contact. Email rows are contacts' EMAIL column, and a
// members set is contacts.
Entity entityOf(Kind kind) {
    switch (kind) {
        case Kind::Group:
            return Entity::Group;
        case Kind::Activity:
            return Entity::Activity;
        case Kind::Sales:
            return Entity::Opportunity;
        case Kind::NoteHistory:
            return Entity::NoteHistory;
        default:
            return Entity::Contact;
    }
}

QString kindName(Kind kind) {
    // Indexed by the Kind value, for example Kind::List (6) gives "ListTable".
    static const char* const names[] = {"Contact",     "Group", "Activity",  "Sales",
                                        "NoteHistory", "Email", "ListTable", "Members"};
    return QString::fromLatin1(names[static_cast<int>(kind)]);
}

// Sales fields that hold ACT! 6 list entries: the id field, the name field, the list kind.
struct TListField {
    int IdField;
    int NameField;
    int ListKind;
    const char* Column;
};
constexpr TListField kSalesLists[] = {{28, 200, 1, "PRODUCT"}, {29, 201, 2, "COMPETITOR"}, {37, 202, 3, "CLOSEREASON"}};

// A snapshot of a field's pick list. The values are taken by value when PopupInfo is called.
class TPopupObj : public TActObject {
public:
    TPopupObj(TActSession& session, QStringList values)
        : TActObject(QStringLiteral("ACT.Popup"), session, "Popup"), values_(std::move(values)) {
        Prop("PopupCount", DISPID_UNKNOWN, [this] { return Variant(static_cast<int>(values_.size())); });
        // One-based: Value(1) is the first entry, and Value(0) or Value(PopupCount + 1) throws.
        Indexed("Value", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
            const int i = a[0].ToInt();
            if (i < 1 || i > values_.size())
                throw EActError(QStringLiteral("Pop-up value %1 does not exist").arg(i));
            return Variant(values_[i - 1]);
        });
    }

private:
    QStringList values_;
};

// Field metadata for one entity. Every call reads the store again, so it always reflects the
// current field definitions.
class TFieldsObj : public TActObject {
public:
    TFieldsObj(TActSession& session, Context ctx, Entity entity)
        : TActObject(QStringLiteral("ACT.Fields"), session, "Fields"), ctx_(std::move(ctx)), entity_(entity) {
        // Zero-based position in the order Fields returns, unlike the one-based Popup values. It
        // returns a field id that the other members take as their index.
        Indexed("FieldIDAt", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
            const QList<TFieldDef> fields = ctx_->store().Fields(entity_);
            const int i = a[0].ToInt();
            if (i < 0 || i >= fields.size())
                throw EActError(QStringLiteral("No field at position %1").arg(i));
            return Variant(fields[i].Id);
        });
        Indexed("Label", DISPID_UNKNOWN, 1, [this](DispArgs& a) { return Variant(field(a[0]).Label); });
        Indexed("Type", DISPID_UNKNOWN, 1, [this](DispArgs& a) { return Variant(field(a[0]).Type); });
        Indexed("Length", DISPID_UNKNOWN, 1, [this](DispArgs& a) { return Variant(field(a[0]).Length); });
        // Tries the label first, then the column name. It returns -1 when neither matches instead
        // of throwing.
        Indexed("FieldID", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
            const QString name = a[0].ToString();
            std::optional<TFieldDef> f = ctx_->store().FieldByLabel(entity_, name);
            if (!f)
                f = ctx_->store().FieldByColumn(entity_, name);
            return Variant(f ? f->Id : -1);
        });
        Indexed("HasPopupList", DISPID_UNKNOWN, 1,
                [this](DispArgs& a) { return Variant(!field(a[0]).PickList.isEmpty()); });
        // Accepts one or two arguments, but only the first, the field id, is read.
        Call("PopupInfo", DISPID_UNKNOWN, {1, 2}, [this](DispArgs& a) {
            return Variant(static_cast<IDispatch*>(new TPopupObj(S(), field(a[0]).PickList)));
        });
    }

private:
    // Throws with the table name and the id when the entity has no such field. Every indexed
    // member except FieldIDAt and FieldID goes through here.
    TFieldDef field(const Variant& id) const {
        const std::optional<TFieldDef> f = ctx_->store().FieldById(entity_, id.ToInt());
        if (!f)
            throw EActError(QStringLiteral("%1 has no field %2").arg(TActStore::TableName(entity_)).arg(id.ToInt()));
        return *f;
    }

    Context ctx_;
    Entity entity_;
};

// A parsed query: terms joined by AND, groups of them joined by OR.
struct TTerm {
    QString Label;
    QString Op;
    QString Value;
};
using TQuery = QList<QList<TTerm>>;

// Reads terms ("Label" = "value") joined by AND / OR; nullopt for malformed text.
std::optional<TQuery> parseQuery(const QString& text) {
    int i = 0;
    const auto skip = [&] {
        while (i < text.size() && text[i].isSpace())
            ++i;
    };
    // Reads one double-quoted string, where a doubled quote ("") stands for a literal quote. It
    // returns false for text that is not quoted or not terminated.
    const auto quoted = [&](QString& out) {
        skip();
        if (i >= text.size() || text[i] != '"')
            return false;
        for (++i; i < text.size(); ++i) {
            if (text[i] != '"') {
                out += text[i];
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                out += '"';
                ++i;
            } else {
                ++i;
                return true;
            }
        }
        return false;
    };
    // Reads either a run of <, > and = characters or a run of letters and spaces. The second kind
    // stops before a space followed by a quote, so `starts with "x"` yields "starts with". The
    // result is lowercased, so "AND" or "Starts With" are accepted.
    const auto word = [&] {
        skip();
        QString w;
        if (i < text.size() && QStringLiteral("<>=").contains(text[i])) {
            while (i < text.size() && QStringLiteral("<>=").contains(text[i]))
                w += text[i++];
        } else {
            while (i < text.size() && (text[i].isLetter() || text[i] == ' ') &&
                   !(text[i] == ' ' && i + 1 < text.size() && text[i + 1] == '"'))
                w += text[i++];
        }
        return w.trimmed().toLower();
    };
    // Operators outside this list, for example "=<", make the whole query malformed.
    static const QStringList ops{"=", "<>", "<", ">", "<=", ">=", "like", "contains", "starts with", "begins with"};
    // Starts with one empty AND group, so the first term has a group to join.
    TQuery query{QList<TTerm>()};
    skip();
    if (i >= text.size())
        return TQuery{};
    for (;;) {
        skip();
        // A parenthesis may wrap only a single term. Nested or multi-term parentheses fail at the
        // ')' check.
        const bool paren = i < text.size() && text[i] == '(';
        if (paren)
            ++i;
        TTerm term;
        if (!quoted(term.Label))
            return std::nullopt;
        term.Op = word();
        if (!ops.contains(term.Op) || !quoted(term.Value))
            return std::nullopt;
        skip();
        if (paren) {
            if (i >= text.size() || text[i] != ')')
                return std::nullopt;
            ++i;
        }
        query.last().append(term);
        skip();
        // A query may only end right after a term. A trailing "and" with nothing after it fails
        // when the next label is read.
        if (i >= text.size())
            return query;
        const QString join = word();
        // "or" starts a new AND group. Any other word than "and" or "or" makes the query
        // malformed.
        if (join == "or")
            query.append(QList<TTerm>());
        else if (join != "and")
            return std::nullopt;
    }
}

// One record set class serves every kind. The constructor registers only the members that make
// sense for its kind. The set is a list of record ids (ids_) with a cursor (pos_). Add, Edit and
// Data writes gather values in buffer_ until Update writes them.
class TTableObj : public TActObject {
public:
    TTableObj(TActSession& session, Context ctx, Kind kind, ComPtr<IDispatch> parentGroup = {})
        : TActObject(QStringLiteral("ACT.") + kindName(kind), session, kindName(kind)),
          ctx_(std::move(ctx)),
          kind_(kind),
          parent_(std::move(parentGroup)) {
        // The Email and List sets are not field-based records, so they lack Fields, Query,
        // Execute, Sort and LoadLookupQuery.
        const bool records = kind_ != Kind::Email && kind_ != Kind::List;
        // Record kinds that hang off a contact and can be re-associated with one.
        const bool sub = kind_ == Kind::Activity || kind_ == Kind::Sales || kind_ == Kind::NoteHistory;
        if (records) {
            Prop("Fieldcount", DISPID_UNKNOWN,
                 [this] { return Variant(static_cast<int>(db().Fields(entity()).size())); });
            Prop("Fields", DISPID_UNKNOWN,
                 [this] { return Variant(static_cast<IDispatch*>(new TFieldsObj(S(), ctx_, entity()))); });
            // The text is kept as given and parsed only by Execute.
            Prop(
                "Query", DISPID_UNKNOWN, [this] { return Variant(query_); },
                [this](const Variant& v) { query_ = v.ToString(); });
            Call("Execute", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(execute()); });
            // Takes one or two arguments. With no second argument the sort is ascending.
            Call("Sort", DISPID_UNKNOWN, {1, 2}, [this](DispArgs& a) {
                sort(a[0].ToInt(), a.size() < 2 || a[1].ToBool());
                return Variant();
            });
            Call("LoadLookupQuery", DISPID_UNKNOWN, 1,
                 [this](DispArgs& a) { return Variant(loadLookup(a[0].ToString())); });
        }
        // Reads go through data() and writes through setData(). A write only fills the buffer
        // (starting an edit when browsing), and nothing reaches the store before Update.
        Indexed(
            "Data", DISPID_UNKNOWN, 1, [this](DispArgs& a) { return Variant(data(a[0].ToInt())); },
            [this](DispArgs& a, const Variant& v) { setData(a[0].ToInt(), VarToStr(v)); });
        // Returns false when the id was neither in the set nor in scope, with LastError set.
        Call("GoTo", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
            goTo(a[0].ToString());
            return Variant(!error_);
        });
        if (kind_ != Kind::List) {
            Call("Lookup", DISPID_UNKNOWN, {2, 3}, [this](DispArgs& a) {
                // The mode defaults to 1, which replaces the set with the matches.
                return Variant(lookup(a[0].ToInt(), a[1].ToString(), a.size() > 2 ? a[2].ToInt() : 1));
            });
            Call("LookupAll", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(setIds(base())); });
            Call("CreateLookup", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
                // The result keeps the table's order, not the order given. Ids outside the scope
                // are dropped, and duplicates collapse.
                const QStringList given = SplitIds(a[0].ToString(), db().Gen());
                const QSet<QString> wanted(given.begin(), given.end());
                QStringList ids;
                for (const QString& id : base())
                    if (wanted.contains(id))
                        ids.append(id);
                return Variant(setIds(ids));
            });
        }
        Call("MoveFirst", DISPID_UNKNOWN, 0, [this](DispArgs&) {
            // Only a members set re-reads here. Other sets keep the ids they loaded until a scope,
            // lookup or query rebuilds them.
            if (kind_ == Kind::Members)
                loaded_ = false;  // the membership as it is now
            load();
            detached_.clear();
            pos_ = 0;
            return Variant();
        });
        Call("MoveNext", DISPID_UNKNOWN, 0, [this](DispArgs&) {
            load();
            // pos_ stops at ids_.size(), which is the end. A record reached by GoTo outside the
            // set (detached_) has no neighbours, so moving on from it jumps to the end.
            pos_ =
                detached_.isEmpty() ? std::min(pos_ + 1, static_cast<int>(ids_.size())) : static_cast<int>(ids_.size());
            detached_.clear();
            return Variant();
        });
        // True at the end of the set or when the set is empty.
        Call("IsEOF", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(currentId().isEmpty()); });
        // Counts only the set. A detached record reached by GoTo is not included.
        Prop("RecordCount", DISPID_UNKNOWN, [this] {
            load();
            return Variant(static_cast<int>(ids_.size()));
        });
        if (kind_ != Kind::Members) {
            // Starts a new record with an empty buffer. Nothing is stored until Update, and any
            // unfinished edit is dropped.
            Call("Add", DISPID_UNKNOWN, 0, [this](DispArgs&) {
                clear();
                mode_ = Mode::Adding;
                buffer_.clear();
                return Variant();
            });
            Call("Update", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(update()); });
        }
        // Members sets are read-only. List sets have no Edit, and update() would refuse an edited
        // list entry anyway.
        if ((records || kind_ == Kind::Email) && kind_ != Kind::Members)
            Call("Edit", DISPID_UNKNOWN, 0, [this](DispArgs&) {
                beginEdit();
                return Variant();
            });
        if (records && kind_ != Kind::Members) {
            Call("Delete", DISPID_UNKNOWN, 0, [this](DispArgs&) {
                remove();
                return Variant();
            });
        }
        if (kind_ != Kind::List) {
            // Each scope setter replaces both scopes. Setting a contact scope clears the group
            // scope and the reverse, and the set is rebuilt from base().
            Call("SetContactScope", DISPID_UNKNOWN, 1, [this](DispArgs& a) { return scope(a[0].ToString(), {}); });
            Call("SetGroupScope", DISPID_UNKNOWN, 1, [this](DispArgs& a) { return scope({}, a[0].ToString()); });
            Call("ClearContactScope", DISPID_UNKNOWN, 0, [this](DispArgs&) { return scope({}, {}); });
        }
        Call("ClearScope", DISPID_UNKNOWN, 0, [this](DispArgs&) {
            // ClearScope also puts the list kind back to 0, the kind listEntry reads when
            // searching entries by id.
            listKind_ = 0;
            return scope({}, {});
        });
        // Same as LookupAll, but also registered for the List set.
        Call("Rebuild", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(setIds(base())); });
        Prop("name", DISPID_UNKNOWN, [this] { return Variant(kindName(kind_)); });
        Prop("Error", DISPID_UNKNOWN, [this] { return Variant(error_); });
        Prop("LastError", DISPID_UNKNOWN, [this] { return Variant(lastError_); });
        if (kind_ == Kind::Group) {
            Prop("Members", DISPID_UNKNOWN, [this] {
                // A new members set each time. It holds a reference to this group table and reads
                // the group's current record through Data, so it follows the group as it moves.
                return Variant(
                    static_cast<IDispatch*>(new TTableObj(S(), ctx_, Kind::Members, ComPtr<IDispatch>(this))));
            });
            // Adds the contact to the current group. The result is false when there is no current
            // group, since current() then sets Error.
            Call("AddContact", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
                const QString group = current();
                if (!group.isEmpty()) {
                    db().AddGroupMember(group, a[0].ToString());
                    ctx_->written(Entity::Group, group);
                }
                return Variant(!error_);
            });
        }
        if (sub)
            Call("AssociateWithContact", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
                const QString contact = a[0].ToString();
                if (!db().Exists(Entity::Contact, contact))
                    throw EActError(QStringLiteral("No contact %1").arg(contact));
                // During Add or Edit the contact is buffered for Update. When browsing, the
                // current record is written at once.
                if (mode_ != Mode::Browse)
                    buffer_.insert("CONTACTID", contact);
                else if (const QString id = current(); !id.isEmpty())
                    write(id, {{"CONTACTID", contact}});
                return Variant(!error_);
            });
        if (kind_ == Kind::Sales)
            Call("CompleteSale", DISPID_UNKNOWN, {1, 3}, [this](DispArgs& a) {
                const int status = a[0].ToInt();
                // Only 1 and 2 are accepted.
                if (status != 1 && status != 2)
                    throw EActError(QStringLiteral("%1 is not a sale's status").arg(status));
                const QString when = a.size() > 1 ? VarToStr(a[1]).trimmed() : QString();
                TRecord values{{"STATUS", QString::number(status)},
                               {"ACTUALCLOSEDATE", when.isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : when}};
                if (a.size() > 2 && !VarToStr(a[2]).isEmpty())
                    values.insert("CLOSEREASON", VarToStr(a[2]));
                if (const QString id = current(); !id.isEmpty())
                    write(id, values);
                return Variant(!error_);
            });
        if (kind_ == Kind::Activity) {
            // The recurrence members read through value(), so they see edits not yet updated.
            Call("IsRecurring", DISPID_UNKNOWN, 0,
                 [this](DispArgs&) { return Variant(value("RECURTYPE").toInt() > 0); });
            Call("RecurringType", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(value("RECURTYPE").toInt()); });
            Call("GetRecurringFrequency", DISPID_UNKNOWN, 0,
                 [this](DispArgs&) { return Variant(std::max(1, value("RECURFREQ").toInt())); });
            Call("GetRecurringUntilDate", DISPID_UNKNOWN, 0, [this](DispArgs&) {
                // Formatted through ShownValue, the same way Data shows a field.
                return Variant(ShownValue(*db().FieldByColumn(Entity::Activity, "RECURUNTIL"), value("RECURUNTIL")));
            });
        }
        if (kind_ == Kind::NoteHistory) {
            Call("Isopen", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(ctx_->open); });
            // Does not reopen anything. db() throws when the database is closed, and otherwise
            // this returns true.
            Call("open", DISPID_UNKNOWN, 0, [this](DispArgs&) {
                db();
                return Variant(true);
            });
        }
        if (kind_ == Kind::Email)
            Call("GetIDFromEmail", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
                // An address shared by several contacts, or by none, gives an empty id.
                const QStringList ids = db().Lookup(Entity::Contact, "EMAIL", "=", a[0].ToString().trimmed());
                return Variant(ids.size() == 1 ? ids.first() : QString());
            });
        if (kind_ == Kind::List) {
            // Selects which kind of list entries the set holds and rebuilds the set.
            Call("SetScope", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
                listKind_ = a[0].ToInt();
                return scope({}, {});
            });
            Call("FindName", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
                // The first entry in set order whose name matches, ignoring case, becomes current.
                // The name is trimmed first.
                load();
                const QString name = a[0].ToString().trimmed();
                for (int i = 0; i < ids_.size(); ++i)
                    if (listEntry(ids_[i]).Name.compare(name, Qt::CaseInsensitive) == 0) {
                        pos_ = i;
                        detached_.clear();
                        return Variant(true);
                    }
                return Variant(false);
            });
        }
    }

private:
    // Browse has no buffer. Adding buffers a new record. Editing buffers changes to editId_.
    enum class Mode { Browse, Adding, Editing };

    TActStore& db() const { return ctx_->store(); }
    Entity entity() const { return entityOf(kind_); }

    // Most operations call clear first, so Error and LastError describe only the latest call.
    void clear() {
        error_ = false;
        lastError_ = kErrNone;
    }
    void fail(TActError code) {
        error_ = true;
        lastError_ = code;
    }

    // The records of the table within the scope.
    QStringList base() const {
        TActStore& s = db();
        switch (kind_) {
            case Kind::List: {
                QStringList ids;
                for (const TActStore::TListEntry& e : s.ListEntries(listKind_))
                    ids.append(e.Id);
                return ids;
            }
            case Kind::Email: {
                // Every contact with a non-empty EMAIL. A contact scope narrows this to that
                // contact, or to nothing when that contact has no address.
                QStringList ids = s.Lookup(Entity::Contact, "EMAIL", "<>", QString());
                if (!scopeContact_.isEmpty())
                    ids = ids.contains(scopeContact_) ? QStringList{scopeContact_} : QStringList();
                return ids;
            }
            case Kind::Members: {
                // Empty when the group table has no current record.
                const QString group = parentGroup();
                return group.isEmpty() ? QStringList() : s.GroupMembers(group);
            }
            case Kind::Contact:
                if (!scopeGroup_.isEmpty())
                    return s.GroupMembers(scopeGroup_);
                if (!scopeContact_.isEmpty())
                    return s.Exists(Entity::Contact, scopeContact_) ? QStringList{scopeContact_} : QStringList();
                return s.Ids(Entity::Contact);
            case Kind::Group:
                return scopeContact_.isEmpty() ? s.Ids(Entity::Group) : s.GroupsOf(scopeContact_);
            default:
                if (!scopeContact_.isEmpty())
                    return s.SubRecords(entity(), Entity::Contact, scopeContact_);
                if (!scopeGroup_.isEmpty())
                    return s.SubRecords(entity(), Entity::Group, scopeGroup_);
                return s.Ids(entity());
        }
    }

    // A table's records without a scope are all its records, in the order Ids and Lookup
    // give them.
    bool unscoped() const {
        return scopeContact_.isEmpty() && scopeGroup_.isEmpty() && kind_ != Kind::List && kind_ != Kind::Email &&
               kind_ != Kind::Members;
    }
    // Without a scope, a single existence check replaces building the whole list.
    bool inScope(const QString& id) const { return unscoped() ? db().Exists(entity(), id) : base().contains(id); }

    // Asks the parent group table for Data(UniqueId) through IDispatch, as a client would. Any
    // failure gives an empty id and so an empty members set.
    QString parentGroup() const {
        Variant id;
        DISPID dataId = DISPID_UNKNOWN;
        DispArgs index{Variant(FieldId::UniqueId)};
        if (FAILED(parent_->GetIDsOfNames("Data", &dataId)) ||
            FAILED(parent_->Invoke(dataId, DISPATCH_PROPERTYGET, index, &id, nullptr)))
            return {};
        return VarToStr(id);
    }

    // The set is made on first use, and a members set again whenever its group moved.
    void load() {
        // A members set is reloaded when its group's current record changed since the last load.
        if (kind_ == Kind::Members) {
            const QString group = parentGroup();
            if (loaded_ && group == loadedGroup_)
                return;
            loadedGroup_ = group;
        } else if (loaded_) {
            return;
        }
        // A reload puts the cursor back on the first record and forgets any detached record.
        ids_ = base();
        loaded_ = true;
        pos_ = 0;
        detached_.clear();
    }

    // Every rebuild also returns to Browse, which abandons an Add or Edit that has not been
    // updated. It returns the new record count.
    int setIds(const QStringList& ids) {
        clear();
        ids_ = ids;
        loaded_ = true;
        loadedGroup_ = kind_ == Kind::Members ? parentGroup() : QString();
        pos_ = 0;
        detached_.clear();
        mode_ = Mode::Browse;
        return static_cast<int>(ids_.size());
    }

    Variant scope(const QString& contact, const QString& group) {
        scopeContact_ = contact;
        scopeGroup_ = group;
        setIds(base());
        return Variant();
    }

    QString currentId() {
        load();
        // A record reached by GoTo outside the set takes precedence over the position.
        if (!detached_.isEmpty())
            return detached_;
        return pos_ >= 0 && pos_ < ids_.size() ? ids_[pos_] : QString();
    }
    // The current record, or empty with Error set.
    QString current() {
        clear();
        const QString id = currentId();
        if (id.isEmpty())
            fail(kErrNoRecord);
        return id;
    }

    // Moves to the id when it is in the set. When it is only in scope, it becomes a detached
    // current record. Any other id, including an empty one, sets kErrNotFound and leaves the
    // cursor where it was.
    void goTo(const QString& id) {
        clear();
        load();
        mode_ = Mode::Browse;
        const int at = static_cast<int>(ids_.indexOf(id));
        if (at >= 0) {
            pos_ = at;
            detached_.clear();
        } else if (!id.isEmpty() && inScope(id)) {
            detached_ = id;
        } else {
            fail(kErrNotFound);
        }
    }

    int lookup(int fieldId, const QString& value, int mode) {
        const QStringList inScope = base();
        QStringList found;
        if (value.isEmpty()) {
            found = inScope;
        } else {
            QStringList hits;
            // For the e-mail set, field 25 matches by address. Any other field takes the value as
            // a contact id, which the scope filter below then keeps or drops.
            if (kind_ == Kind::Email)
                hits = fieldId == 25 ? db().Lookup(Entity::Contact, "EMAIL", "=", value) : QStringList{value};
            else {
                const TFieldDef f = field(fieldId);
                // Id-like columns and e-mail fields must match exactly; other columns match by
                // prefix. For example, CONTACTID uses "=" while a column like COMPANY uses "starts
                // with".
                const bool exact = f.Column == "UNIQUEID" || f.Column.endsWith("ID") || f.Type == FieldType::Email;
                hits = db().Lookup(entity(), f.Column, exact ? "=" : "starts with", value);
            }
            const QSet<QString> hitSet(hits.begin(), hits.end());
            for (const QString& id : inScope)
                if (hitSet.contains(id))
                    found.append(id);
        }
        load();
        QStringList ids;
        // Mode 2 adds the matches to the current set, mode 3 keeps only the current records that
        // matched, and any other mode replaces the set. For example, with current {A, B} and found
        // {B, C}, mode 2 gives {A, B, C}, mode 3 gives {B} and mode 1 gives {B, C}.
        if (mode == 2) {
            ids = ids_;
            for (const QString& id : found)
                if (!ids.contains(id))
                    ids.append(id);
        } else if (mode == 3) {
            for (const QString& id : ids_)
                if (found.contains(id))
                    ids.append(id);
        } else {
            ids = found;
        }
        return setIds(ids);
    }

    int execute() {
        const std::optional<TQuery> query = parseQuery(query_);
        // A malformed query or an unknown field leaves the set as it was and returns its current
        // size, with kErrBadQuery set.
        if (!query) {
            clear();
            fail(kErrBadQuery);
            return static_cast<int>(ids_.size());
        }
        // An empty query text selects everything in scope.
        if (query->isEmpty())
            return setIds(base());
        // Each group's records in table order: its first term's, kept when every other term
        // has them too.
        QList<QStringList> groups;
        for (const QList<TTerm>& group : *query) {
            std::optional<QStringList> first;
            std::optional<QSet<QString>> others;
            for (const TTerm& t : group) {
                std::optional<TFieldDef> f = db().FieldByLabel(entity(), t.Label);
                if (!f)
                    f = db().FieldByColumn(entity(), t.Label);
                if (!f) {
                    clear();
                    fail(kErrBadQuery);
                    return static_cast<int>(ids_.size());
                }
                const QStringList hits = db().Lookup(entity(), f->Column, t.Op, t.Value);
                if (!first) {
                    first = hits;
                    continue;
                }
                const QSet<QString> hitSet(hits.begin(), hits.end());
                // intersect changes the set in place, so others narrows with each further term.
                others = others ? others->intersect(hitSet) : hitSet;
            }
            QStringList ids;
            for (const QString& id : *first)
                if (!others || others->contains(id))
                    ids.append(id);
            groups.append(ids);
        }
        // A single AND group on an unscoped table is taken as is, in Lookup's order. Otherwise the
        // groups are united and restricted to the scope in table order. For example, groups [A, B]
        // and [B, C] with base order C, B, A give C, B, A.
        if (groups.size() == 1 && unscoped())
            return setIds(groups.first());
        QSet<QString> result;
        for (const QStringList& group : groups)
            result.unite(QSet<QString>(group.begin(), group.end()));
        QStringList ids;
        for (const QString& id : base())
            if (result.contains(id))
                ids.append(id);
        return setIds(ids);
    }

    void sort(int fieldId, bool ascending) {
        const TFieldDef f = field(fieldId);
        load();
        const bool numeric = f.Type == FieldType::Number || f.Type == FieldType::Decimal;
        QMap<QString, QString> values;
        // Each value is read once before sorting, not on every comparison.
        for (const QString& id : ids_)
            values.insert(id, db().Value(entity(), id, f.Column));
        std::stable_sort(ids_.begin(), ids_.end(), [&](const QString& a, const QString& b) {
            const QString& x = values[ascending ? a : b];
            const QString& y = values[ascending ? b : a];
            return numeric ? x.toDouble() < y.toDouble() : x.compare(y, Qt::CaseInsensitive) < 0;
        });
        // The sort makes the first record current and drops a detached one. Error is left
        // untouched.
        pos_ = 0;
        detached_.clear();
    }

    int loadLookup(const QString& fileName) {
        const std::optional<QStringList> ids = LoadLookupFile(fileName);
        // An unreadable file leaves the set unchanged with kErrBadLookupFile set. Otherwise only
        // ids both in the file and in scope are kept, in table order.
        if (!ids) {
            clear();
            fail(kErrBadLookupFile);
            return static_cast<int>(ids_.size());
        }
        QStringList kept;
        for (const QString& id : base())
            if (ids->contains(id))
                kept.append(id);
        return setIds(kept);
    }

    TFieldDef field(int fieldId) const {
        const std::optional<TFieldDef> f = db().FieldById(entity(), fieldId);
        if (!f)
            throw EActError(QStringLiteral("%1 has no field %2").arg(TActStore::TableName(entity())).arg(fieldId));
        return *f;
    }

    // Only Sales fields can be list fields, and either of an entry's two field ids finds it.
    const TListField* listField(int fieldId) const {
        if (kind_ != Kind::Sales)
            return nullptr;
        for (const TListField& l : kSalesLists)
            if (l.IdField == fieldId || l.NameField == fieldId)
                return &l;
        return nullptr;
    }

    // Searches entries of list kind 0 by id. An unknown id gives an entry whose Id and Name are
    // empty.
    TActStore::TListEntry listEntry(const QString& id) const {
        for (const TActStore::TListEntry& e : db().ListEntries(0))
            if (e.Id == id)
                return e;
        return {};
    }

    // The stored value of a column of the current record (with the edits not yet updated).
    QString value(const QString& column) {
        // A buffered value wins during Add or Edit. A new record has nothing stored yet, so its
        // other columns read empty.
        if (mode_ != Mode::Browse && buffer_.contains(column))
            return buffer_.value(column);
        const QString id = mode_ == Mode::Adding ? QString() : current();
        return id.isEmpty() ? QString() : db().Value(entity(), id, column);
    }

    QString data(int fieldId) {
        // The list set knows only field 25 (kind), 26 (name) and 1 (id). The kind reads empty when
        // there is no entry.
        if (kind_ == Kind::List) {
            const QString id = mode_ == Mode::Adding ? QString() : current();
            const QString key = fieldId == 25 ? "KIND" : fieldId == 26 ? "NAME" : fieldId == 1 ? "UNIQUEID" : QString();
            if (key.isEmpty())
                throw EActError(QStringLiteral("The list table has no field %1").arg(fieldId));
            if (buffer_.contains(key))
                return buffer_.value(key);
            const TActStore::TListEntry e = listEntry(id);
            return key == "KIND"   ? (e.Id.isEmpty() ? QString() : QString::number(e.Kind))
                   : key == "NAME" ? e.Name
                                   : e.Id;
        }
        if (kind_ == Kind::Email) {
            // Field 27 always reads "1". Fields 1 and 28 both give the contact id, or during Add
            // the id set through field 28.
            if (fieldId == 27)
                return QStringLiteral("1");
            if (fieldId == 25)
                return value("EMAIL");
            if (fieldId == 1 || fieldId == 28)
                return mode_ == Mode::Adding ? buffer_.value("UNIQUEID") : current();
            throw EActError(QStringLiteral("The e-mail table has no field %1").arg(fieldId));
        }
        if (const TListField* l = listField(fieldId)) {
            const QString name = value(l->Column);
            if (fieldId == l->NameField)
                return name;
            // The id field finds the entry of that field's list kind whose name matches the stored
            // name, ignoring case. It is empty when no entry matches.
            for (const TActStore::TListEntry& e : db().ListEntries(l->ListKind))
                if (!name.isEmpty() && e.Name.compare(name, Qt::CaseInsensitive) == 0)
                    return e.Id;
            return {};
        }
        const TFieldDef f = field(fieldId);
        if (f.Column == "UNIQUEID")
            return mode_ == Mode::Adding ? QString() : current();
        const QString shown = ShownValue(f, value(f.Column));
        // Phone fields also take the database's PhoneFormatting.
        return f.Type == FieldType::Phone ? FormatPhone(shown, ctx_->phoneFormat) : shown;
    }

    void setData(int fieldId, const QString& text) {
        clear();
        // Writing while browsing starts an edit of the current record. With no current record,
        // nothing is buffered and Error is set.
        if (mode_ == Mode::Browse && !beginEdit())
            return;
        if (kind_ == Kind::List) {
            if (fieldId != 25 && fieldId != 26)
                throw EActError(QStringLiteral("The list table has no writable field %1").arg(fieldId));
            buffer_.insert(fieldId == 25 ? "KIND" : "NAME", text);
            return;
        }
        if (kind_ == Kind::Email) {
            // Field 25 sets the address. Field 28 chooses the contact only during Add. Field 27 is
            // ignored without error, and any other field fails as read-only.
            if (fieldId == 25)
                buffer_.insert("EMAIL", text);
            else if (fieldId == 28 && mode_ == Mode::Adding)
                buffer_.insert("UNIQUEID", text);
            else if (fieldId != 27)
                fail(kErrReadOnly);
            return;
        }
        if (const TListField* l = listField(fieldId)) {
            QString name = text;
            // An id is turned into the entry's name, since the record stores names. An unknown
            // non-empty id throws, and an empty id clears the name.
            if (fieldId == l->IdField) {
                name = listEntry(text).Name;
                if (!text.isEmpty() && name.isEmpty())
                    throw EActError(QStringLiteral("No list entry %1").arg(text));
            }
            buffer_.insert(l->Column, name);
            return;
        }
        const TFieldDef f = field(fieldId);
        if (f.ReadOnly) {
            fail(kErrReadOnly);
            return;
        }
        // StoredValue only validates here. The buffer keeps the text as given.
        StoredValue(f, text);  // raises for a value of the wrong kind
        buffer_.insert(f.Column, text);
    }

    bool beginEdit() {
        clear();
        const QString id = current();
        if (id.isEmpty())
            return false;
        mode_ = Mode::Editing;
        // The record is pinned, so Update writes this record even if the cursor moves before then.
        editId_ = id;
        buffer_.clear();
        return true;
    }

    void write(const QString& id, const TRecord& values) {
        db().Update(entity(), id, values);
        ctx_->written(entity(), id);
    }

    QString update() {
        clear();
        if (mode_ == Mode::Browse) {
            fail(kErrNotEditing);
            return {};
        }
        // The buffer and the mode are taken before any store call. A throwing Update therefore
        // leaves the set in Browse with the edits discarded.
        const TRecord values = std::exchange(buffer_, {});
        const Mode mode = std::exchange(mode_, Mode::Browse);
        TActStore& s = db();
        if (kind_ == Kind::List) {
            if (mode == Mode::Editing)
                throw EActError(QStringLiteral("List entries cannot be changed"));
            // A new entry's kind comes from field 25 if it was set, otherwise from the list scope.
            const int listKind = values.contains("KIND") ? values.value("KIND").toInt() : listKind_;
            const QString id = s.AddListEntry(listKind, values.value("NAME"));
            return added(id);
        }
        if (kind_ == Kind::Email) {
            // An Add targets the contact chosen through field 28, and an Edit targets the contact
            // being edited. In both cases only its EMAIL column is written.
            const QString contact = mode == Mode::Adding ? values.value("UNIQUEID") : editId_;
            if (!s.Exists(Entity::Contact, contact))
                throw EActError(QStringLiteral("No contact %1 for the e-mail address").arg(contact));
            write(contact, {{"EMAIL", values.value("EMAIL")}});
            if (mode == Mode::Adding)
                return added(contact);
            return contact;
        }
        if (mode == Mode::Editing) {
            // An edit with no changes writes nothing but still returns the record id.
            if (!values.isEmpty())
                write(editId_, values);
            return editId_;
        }
        TRecord row = values;
        // A new sub-record inherits the scope's contact and group unless they were set explicitly.
        if (entity() != Entity::Contact && entity() != Entity::Group) {
            if (!scopeContact_.isEmpty() && !row.contains("CONTACTID"))
                row.insert("CONTACTID", scopeContact_);
            if (!scopeGroup_.isEmpty() && !row.contains("GROUPID"))
                row.insert("GROUPID", scopeGroup_);
        }
        // The session's own record is set as RECORDMANAGER only on the host's store and only when
        // the record does not name one.
        if (ctx_->hostStore() == &s && !row.contains("RECORDMANAGER"))
            row.insert("RECORDMANAGER", S().MyRecordId());
        const QString id = s.Insert(entity(), row);
        ctx_->added(entity(), id);
        return added(id);
    }

    // A new record joins the set and becomes current.
    QString added(const QString& id) {
        load();
        if (!ids_.contains(id))
            ids_.append(id);
        pos_ = static_cast<int>(ids_.indexOf(id));
        detached_.clear();
        return id;
    }

    void remove() {
        const QString id = current();
        if (id.isEmpty())
            return;
        mode_ = Mode::Browse;
        // Deleting from the e-mail set clears the contact's address. The contact itself is kept.
        if (kind_ == Kind::Email)
            write(id, {{"EMAIL", QString()}});
        else {
            db().Delete(entity(), id);
            ctx_->deleted(entity(), id);
        }
        // Removing the entry at pos_ leaves the cursor on the following record, or at the end.
        if (detached_ == id)
            detached_.clear();
        else
            ids_.removeAt(pos_);
    }

    Context ctx_;
    Kind kind_;
    // Set only for a members set: the group table whose current record picks the group.
    ComPtr<IDispatch> parent_;
    // pos_ indexes this list. A pos_ equal to its size is the end of the set.
    QStringList ids_;
    bool loaded_ = false;
    QString loadedGroup_;
    int pos_ = 0;
    // A current record that is in scope but not in ids_, reached by GoTo.
    QString detached_;
    QString scopeContact_;
    QString scopeGroup_;
    // The list kind a List set shows, set by SetScope and reset to 0 by ClearScope.
    int listKind_ = 0;
    QString query_;
    bool error_ = false;
    // A TActError code, kErrNone after a call that succeeded.
    int lastError_ = kErrNone;
    Mode mode_ = Mode::Browse;
    TRecord buffer_;
    QString editId_;
};

// The database object opens a file, hands out one record set per table and counts batch inserts.
// Its context outlives it in any record set still held.
class TDatabaseObj : public TActObject {
public:
    explicit TDatabaseObj(TActSession& session)
        : TActObject(kProgIdDatabase, session, "Database"), ctx_(std::make_shared<TDbContext>()) {
        ctx_->session = &session;
        Call("OpenEx", DISPID_UNKNOWN, 1, [this](DispArgs& a) {
            const QString file = a[0].ToString();
            // Opening first closes any file already open: it commits open batches and drops the
            // cached tables.
            close();
            ctx_->fileName = file;
            ctx_->open = true;
            try {
                // Opens the file at once, so a bad file fails here. open is put back to false
                // before rethrowing.
                ctx_->store();
            } catch (...) {
                ctx_->open = false;
                throw;
            }
            return Variant(true);
        });
        Call("IsOpen", DISPID_UNKNOWN, 0, [this](DispArgs&) { return Variant(ctx_->open); });
        Call("Close", DISPID_UNKNOWN, 0, [this](DispArgs&) {
            close();
            return Variant();
        });
        Call("GetActiveUsers", DISPID_UNKNOWN, {0, 1}, [this](DispArgs&) {
            ctx_->store();
            // 1 only while working on the host's database with a live session, else 0. An
            // argument, if given, is not read.
            return Variant(ctx_->hostStore() && S().Alive() ? 1 : 0);
        });
        Prop(
            "PhoneFormatting", DISPID_UNKNOWN, [this] { return Variant(ctx_->phoneFormat); },
            [this](const Variant& v) {
                const int format = v.ToInt();
                if (format < 0 || format > 3)
                    throw EActError(QStringLiteral("%1 is not a phone format").arg(format));
                ctx_->phoneFormat = format;
            });
        // Batches nest. Each Begin is paired with one Commit in EndBatchInsert, and an extra
        // EndBatchInsert does nothing.
        Call("BeginBatchInsert", DISPID_UNKNOWN, 0, [this](DispArgs&) {
            ctx_->store().Begin();
            ++ctx_->batches;
            return Variant();
        });
        Call("EndBatchInsert", DISPID_UNKNOWN, 0, [this](DispArgs&) {
            if (ctx_->batches > 0) {
                --ctx_->batches;
                ctx_->store().Commit();
            }
            return Variant();
        });
        const std::pair<const char*, Kind> tables[] = {{"Contact", Kind::Contact},         {"Group", Kind::Group},
                                                       {"Activity", Kind::Activity},       {"Sales", Kind::Sales},
                                                       {"NoteHistory", Kind::NoteHistory}, {"Email", Kind::Email},
                                                       {"ListTable", Kind::List}};
        for (const auto& [name, kind] : tables)
            Prop(name, DISPID_UNKNOWN, [this, kind = kind] {
                // Fetching a table from a closed database throws. Otherwise the same record set is
                // returned until close() drops it.
                ctx_->store();
                ComPtr<IDispatch>& table = tables_[kind];
                if (!table)
                    table = ComPtr<IDispatch>(new TTableObj(S(), ctx_, kind));
                return Variant(table);
            });
    }
    // Record sets still held keep working on the file.
    ~TDatabaseObj() override { endBatches(); }

private:
    // Commits the batches left open.
    void endBatches() {
        try {
            // Commits stop at the first failure, which is traced rather than thrown. The counter
            // ends at 0 either way, and a database that is not open commits nothing.
            for (; ctx_->open && ctx_->batches > 0; --ctx_->batches)
                ctx_->store().Commit();
        } catch (const Exception& e) {
            Trace(QStringLiteral("ACT! batch not committed: %1").arg(e.Message()));
        }
        ctx_->batches = 0;
    }
    // Ends the batches and lets go of the file.
    void close() {
        endBatches();
        tables_.clear();
        ctx_->open = false;
        // Only a store of this object's own is closed. The host's store is left alone.
        ctx_->own.reset();
    }

    Context ctx_;
    std::map<Kind, ComPtr<IDispatch>> tables_;
};

}  // namespace

// Each call creates a new database object with its own context for the session.
IDispatch* NewDatabaseObject(TActSession& session) { return new TDatabaseObj(session); }

}  // namespace act
