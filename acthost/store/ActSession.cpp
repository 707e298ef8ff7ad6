/*
 * Keeps the state of the simulated ACT! application (open store, user, front view, record in view
 * and lookup per view, active tab, selected grid rows, record-changed flag) and shares it between
 * processes through a JSON file. The host's session writes that file through publish() after every
 * change, and a mirror session made by FromPublished() never writes but reads it again through
 * Refresh() at the start of each getter. Setters go through changed(), which publishes and then
 * emits ViewStateChanged; events for registered sinks are queued by fire() and delivered later
 * from the message loop by deliverEvents(). The same class also keeps toolbar commands and the tab
 * position in an ini file, the failure switches, a ring-buffer call log and the ACT! 6 error
 * register.
 */
#include "acthost/store/ActSession.h"

#include "platform/com/Variant.h"
#include "platform/core/Home.h"
#include "platform/core/Trace.h"
#include "platform/files/Folders.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/messages/Messages.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <deque>
#include <utility>

namespace act {

const char* const kActivitiesTab = "Activities";
const char* const kSalesTab = "Sales/Opportunities";

namespace {

// The three views whose record in view and lookup are published and read back; this order also
// fixes the order of the "lookups" members in the published text.
constexpr ViewType kViews[] = {ViewType::Contact, ViewType::Group, ViewType::Company};

// An empty folder setting names no folder and stays empty.
QString withSeparator(const QString& folder) {
    if (folder.isEmpty())
        return folder;
    // Each read of a folder setting also creates that folder, so DataFolder() and TabFileFolder()
    // name folders that exist.
    QDir().mkpath(folder);
    // For example, ".../act/data" comes back as ".../act/data/".
    return folder.endsWith('/') ? folder : folder + '/';
}

// One ini file holds both the toolbar commands and the plug-in tab position.
QString hostIniPath() { return plat::BrindleHome() + QStringLiteral("/act/ActHost.ini"); }
// AuxCommands() strips this prefix again with mid(8), which is the length of "Command ".
QString commandSection(const QString& id) { return QStringLiteral("Command ") + id; }

// Signal 0 sends nothing and only checks the process. EPERM means the process exists but belongs
// to another user. Pids of 0 or less count as dead, because kill() with those values would address
// process groups.
bool processLives(qint64 pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

QJsonArray toJson(const QStringList& list) { return QJsonArray::fromStringList(list); }

// The list as the text of a JSON array. A lookup holds up to every record of the database,
// and its ids are plain ASCII as a rule: they are copied as they are, without the JSON
// classes' value per id; any other text is escaped by those classes.
void appendJsonArray(QByteArray& out, const QStringList& list) {
    // Reserves room for two brackets plus, for each id, its characters, two quotes and a comma;
    // for plain ids this is never too small.
    qsizetype size = 2;
    for (const QString& text : list)
        size += text.size() + 3;
    out.reserve(out.size() + size);
    out.append('[');
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out.append(',');
        const QString& text = list[i];
        // Printable ASCII without a quote or backslash needs no JSON escaping, so such text can be
        // copied one byte per character.
        const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('"') && c != QLatin1Char('\\');
        });
        if (plain) {
            const qsizetype at = out.size();
            // The buffer grows by the text plus two quotes, and the bytes are written straight
            // into it.
            out.resize(at + text.size() + 2);
            char* p = out.data() + at;
            *p++ = '"';
            for (const QChar c : text)
                *p++ = static_cast<char>(c.unicode());
            *p = '"';
        } else {
            // Escaped text is made by serialising a one-element array and cutting off its
            // brackets: a"b becomes ["a\"b"] and then "a\"b".
            const QByteArray one = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
            out.append(one.constData() + 1, one.size() - 2);  // without the brackets
        }
    }
    out.append(']');
}
// A value that is not an array gives an empty list, and non-string elements become empty strings.
QStringList fromJson(const QJsonValue& value) {
    QStringList out;
    for (const QJsonValue& v : value.toArray())
        out.append(v.toString());
    return out;
}

}  // namespace

// Any view type other than Group or Company maps to Contact, including numbers read from the
// published file that name no view.
Entity EntityOfView(ViewType view) {
    switch (view) {
        case ViewType::Group:
            return Entity::Group;
        case ViewType::Company:
            return Entity::Company;
        default:
            return Entity::Contact;
    }
}

QString ViewTypeText(ViewType view) {
    switch (view) {
        case ViewType::Group:
            return QStringLiteral("Act.UI.IGroupDetailView");
        case ViewType::Company:
            return QStringLiteral("Act.UI.ICompanyDetailView");
        default:
            return QStringLiteral("Act.UI.IContactDetailView");
    }
}

// One per session. In a mirror it is overwritten from the published file on every Refresh().
struct TActSession::State {
    std::unique_ptr<TActStore> store;
    // Stores that Refresh() replaces are moved here rather than destroyed, so a TActStore pointer
    // handed out earlier stays valid for as long as the session lives.
    std::vector<std::unique_ptr<TActStore>> retired;  // mirror: the host's earlier databases
    QString userName;
    QString userRole;
    QString dataFolder;
    QString tabFolder;
    bool alive = false;
    qint64 hostPid = 0;  // mirror: the publishing process
    ViewType view = ViewType::Contact;
    // The id of the record in view, per view; it is empty when the view's table has no records.
    std::map<ViewType, QString> current;
    std::map<ViewType, QStringList> lookups;  // a view without an entry looks up all records
    QString activeTab;
    QMap<QString, QStringList> selected;  // by tab name in lower case
    bool recordChanged = false;
    QString controlTab;
    std::function<void(const QString&)> captionWriter;
    std::function<void()> saveHook;
    // Keyed by cookie in a std::map, so events reach the sinks in cookie order, which is the order
    // they were registered.
    std::map<int, plat::ComPtr<plat::IDispatch>> sinks;
    // Cookies start at 1 and only ever increase, so within a session a cookie is not given out
    // twice.
    int nextCookie = 1;
    // Fired events waiting for the message loop, and whether it has been asked to deliver them.
    std::deque<std::pair<plat::DISPID, QString>> events;
    bool eventsPosted = false;
    QSet<QString> failing;
    // The call log: a ring of the latest calls, its entries reused. It is kept only once
    // someone watching the session has asked for it (ClearCalls).
    bool keepCalls = false;
    struct TLoggedCall {
        QString member;
        plat::DispArgs args;
    };
    std::vector<TLoggedCall> calls;
    size_t nextCall = 0;  // the ring's slot of the next call once it is full
    int lastError = 0;
};

// The session reads as not running (alive false) until SetAlive(true).
TActSession::TActSession(Generation generation, QObject* parent)
    : QObject(parent), generation_(generation), state_(std::make_unique<State>()) {
    state_->dataFolder = plat::BrindleHome() + QStringLiteral("/act/data/");
    state_->tabFolder = plat::BrindleHome() + QStringLiteral("/act/tabs/");
}

// A mirror starts out as Act2005, and Refresh() takes the generation from the file when the file
// names one.
std::unique_ptr<TActSession> TActSession::FromPublished() {
    std::unique_ptr<TActSession> session(new TActSession(Generation::Act2005));
    session->mirror_ = true;
    session->Refresh();
    return session;
}

// Only the host session writes alive=false when it goes away; a mirror session never writes the
// file.
TActSession::~TActSession() {
    if (!mirror_ && state_->alive) {
        state_->alive = false;
        publish();
    }
}

QString TActSession::PublishedStatePath() { return plat::BrindleHome() + QStringLiteral("/act/session.json"); }

void TActSession::publish() const {
    if (mirror_)
        return;
    const State& s = *state_;
    QJsonObject current, selected;
    for (ViewType v : kViews)
        current[QString::number(static_cast<int>(v))] = s.current.count(v) ? s.current.at(v) : QString();
    for (auto it = s.selected.begin(); it != s.selected.end(); ++it)
        selected[it.key()] = toJson(it.value());
    // Mirrors use "pid" in Alive() to check that the publishing process still runs.
    const QJsonObject root{{"pid", QCoreApplication::applicationPid()},
                           {"alive", s.alive},
                           {"generation", generation_ == Generation::Act6 ? 6 : 2005},
                           {"database", s.store ? s.store->FileName() : QString()},
                           {"user", s.userName},
                           {"role", s.userRole},
                           {"dataFolder", s.dataFolder},
                           {"tabFolder", s.tabFolder},
                           {"view", static_cast<int>(s.view)},
                           {"current", current},
                           {"activeTab", s.activeTab},
                           {"selected", selected},
                           {"recordChanged", s.recordChanged},
                           {"controlTab", s.controlTab}};
    QDir().mkpath(QFileInfo(PublishedStatePath()).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so a reader never sees a
    // half-written state.
    QSaveFile out(PublishedStatePath());
    // The lookups go in as text (appendJsonArray): "lookups" is the object's last member.
    QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // Drops the closing brace of the compact JSON, so the lookups member can be appended. For
    // example {"a":1} becomes {"a":1,"lookups":{...}}, and the final "}}" closes first lookups and
    // then the root.
    text.chop(1);
    text.append(",\"lookups\":{");
    bool first = true;
    for (ViewType v : kViews) {
        // A view with no lookup is left out; on reading, that means the view looks up all its
        // records.
        if (!s.lookups.count(v))
            continue;
        // std::exchange returns the old value, so every member except the first is preceded by a
        // comma.
        if (!std::exchange(first, false))
            text.append(',');
        text.append('"').append(QByteArray::number(static_cast<int>(v))).append("\":");
        appendJsonArray(text, s.lookups.at(v));
    }
    text.append("}}");
    // A failed write is only traced. The previous file stays in place and the caller is not told.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) < 0 || !out.commit())
        plat::Trace(QStringLiteral("ACT! session state not published: %1").arg(out.errorString()));
}

// Runs at the start of every getter in a mirror and reads the whole file each time. A missing or
// unreadable file gives an empty object, which reads as not running, with no database and no user.
void TActSession::Refresh() const {
    if (!mirror_)
        return;
    State& s = *state_;
    QFile file(PublishedStatePath());
    const QJsonObject root =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    s.hostPid = root.value("pid").toInteger();
    s.alive = root.value("alive").toBool();
    // When the file names no generation, the generation the mirror already had is kept.
    if (root.contains("generation"))
        generation_ = root.value("generation").toInt() == 6 ? Generation::Act6 : Generation::Act2005;
    const QString database = root.value("database").toString();
    // The store is reopened only when the published file name differs from the held store's name;
    // an empty name leaves the mirror with no store.
    if (!s.store || s.store->FileName() != database) {
        // A call in progress may still use the store the host had before.
        if (s.store)
            s.retired.push_back(std::move(s.store));
        try {
            if (!database.isEmpty())
                s.store = TActStore::Open(database);
        } catch (const plat::Exception& e) {
            plat::Trace(e.Message());
        }
    }
    s.userName = root.value("user").toString();
    s.userRole = root.value("role").toString();
    if (root.contains("dataFolder"))
        s.dataFolder = root.value("dataFolder").toString();
    if (root.contains("tabFolder"))
        s.tabFolder = root.value("tabFolder").toString();
    // A missing "view" value gives the contact view.
    s.view = static_cast<ViewType>(root.value("view").toInt(static_cast<int>(ViewType::Contact)));
    const QJsonObject current = root.value("current").toObject(), lookups = root.value("lookups").toObject();
    s.current.clear();
    s.lookups.clear();
    for (ViewType v : kViews) {
        const QString key = QString::number(static_cast<int>(v));
        s.current[v] = current.value(key).toString();
        if (lookups.contains(key))
            s.lookups[v] = fromJson(lookups.value(key));
    }
    s.activeTab = root.value("activeTab").toString();
    s.selected.clear();
    const QJsonObject selected = root.value("selected").toObject();
    for (auto it = selected.begin(); it != selected.end(); ++it)
        s.selected[it.key()] = fromJson(it.value());
    s.recordChanged = root.value("recordChanged").toBool();
    s.controlTab = root.value("controlTab").toString();
}

void TActSession::changed() {
    publish();
    emit ViewStateChanged();
}

// Everything that can throw runs before the session's state is touched, so a failed open leaves
// the previous database and state unchanged.
void TActSession::OpenDatabase(const QString& fileName, const QString& userName) {
    std::unique_ptr<TActStore> store = TActStore::Open(fileName);
    if (store->Gen() != generation_)
        throw EActError(QStringLiteral("%1 is a database of another ACT! generation").arg(fileName));
    std::optional<TUser> user;
    const QList<TUser> users = store->Users();
    if (!userName.isEmpty()) {
        user = store->User(userName);
    } else {
        // Without a user name, the first Administrator is taken; if there is none, the first user;
        // if there are no users, the open fails.
        for (const TUser& u : users)
            if (!user && u.Role == "Administrator")
                user = u;
        if (!user && !users.isEmpty())
            user = users.first();
    }
    if (!user)
        throw EActError(QStringLiteral("The ACT! database %1 has no user '%2'").arg(fileName, userName));
    // ACT! 2005 sessions write the table-data ini into the data folder each time a database is
    // opened.
    if (generation_ == Generation::Act2005)
        store->WriteTableDataIni(DataFolder());
    store->SetGroupedWrites(true);
    State& s = *state_;
    s.store = std::move(store);
    s.userName = user->Name;
    s.userRole = user->Role;
    s.lookups.clear();
    s.selected.clear();
    s.recordChanged = false;
    for (ViewType v : kViews) {
        const QStringList ids = s.store->Ids(EntityOfView(v));
        // The contact view starts on the user's own record when it exists, and every other view
        // starts on its first id. An empty table gives an empty id.
        s.current[v] = v == ViewType::Contact && ids.contains(user->MyRecordId) ? user->MyRecordId : ids.value(0);
    }
    // The state is published and signalled, but no record-position or lookup event is fired on
    // open.
    changed();
}

// The front view, active tab and control tab are kept across a close. The state is published
// before DatabaseClose is fired, so sinks already see the database as closed.
void TActSession::CloseDatabase() {
    if (!state_->store)
        return;
    state_->store.reset();
    state_->current.clear();
    state_->lookups.clear();
    state_->selected.clear();
    state_->userName.clear();
    state_->userRole.clear();
    changed();
    FireDatabaseClose();
}

bool TActSession::IsDatabaseOpen() const {
    Refresh();
    return state_->store != nullptr;
}

TActStore* TActSession::Store() const {
    Refresh();
    return state_->store.get();
}

// Unlike Store(), this does not refresh, so it answers the store the session holds right now.
TActStore* TActSession::HeldStore() const { return state_->store.get(); }

// Throws when no database is open; the many members that need a database go through here.
TActStore& TActSession::Db() const {
    TActStore* store = Store();
    if (!store)
        throw EActError(QStringLiteral("No ACT! database is open"));
    return *store;
}

QString TActSession::MyRecordId() const {
    // The store keeps its users until they are written (every new record asks for this).
    const std::optional<TUser> found = Db().User(UserName());
    return found ? found->MyRecordId : QString();
}

QString TActSession::UserName() const {
    Refresh();
    return state_->userName;
}

QString TActSession::UserRole() const {
    Refresh();
    return state_->userRole;
}

// For example, "Manager" gives 1, while an empty or unknown role gives 0.
int TActSession::UserPrivilege() const {
    const QString role = UserRole();
    if (role == "Administrator")
        return 2;
    return role == "Standard" || role == "Manager" ? 1 : 0;
}

QString TActSession::DataFolder() const {
    Refresh();
    return withSeparator(state_->dataFolder);
}

void TActSession::SetDataFolder(const QString& folder) {
    state_->dataFolder = folder;
    // In ACT! 2005 the table-data ini is written into the new folder, which DataFolder() creates
    // first.
    if (generation_ == Generation::Act2005 && state_->store)
        state_->store->WriteTableDataIni(DataFolder());
    changed();
}

QString TActSession::TabFileFolder() const {
    Refresh();
    return withSeparator(state_->tabFolder);
}

void TActSession::SetTabFileFolder(const QString& folder) {
    state_->tabFolder = folder;
    changed();
}

// Neither published nor refreshed: it is derived from the program-files folder alone.
QString TActSession::AppPath() const { return withSeparator(plat::GetProgramFilesDir() + QStringLiteral("/ACT")); }

QString TActSession::Caption() const {
    const TActStore* store = Store();
    // For example, an open store "/d/Demo.adb" gives "ACT! - [Demo.adb]".
    return store ? QStringLiteral("ACT! - [%1]").arg(QFileInfo(store->FileName()).fileName()) : QStringLiteral("ACT!");
}

QString TActSession::Version() const { return generation_ == Generation::Act6 ? "6.0" : "7.0"; }

bool TActSession::Alive() const {
    Refresh();
    // In a mirror, a host that died without publishing alive=false still reads as not running,
    // because its pid no longer lives.
    return state_->alive && (!mirror_ || processLives(state_->hostPid));
}

void TActSession::SetAlive(bool alive) {
    state_->alive = alive;
    changed();
}

ViewType TActSession::View() const {
    Refresh();
    return state_->view;
}

void TActSession::SetView(ViewType view) {
    if (state_->view == view)
        return;
    state_->view = view;
    changed();
}

QString TActSession::CurrentId(ViewType view) const {
    Refresh();
    // With no database open this answers empty, even when the map still holds an id.
    if (!state_->store)
        return {};
    const auto it = state_->current.find(view);
    return it == state_->current.end() ? QString() : it->second;
}

// An empty id is accepted without a check. Any other id must exist in the view's table, and Db()
// throws first when no database is open. Moving to another record clears the record-changed flag,
// and ContactPosChange fires only for the front view when that view is not the company view.
void TActSession::SetCurrentId(ViewType view, const QString& id) {
    if (!id.isEmpty() && !Db().Exists(EntityOfView(view), id))
        throw EActError(QStringLiteral("No record %1 in %2").arg(id, TActStore::TableName(EntityOfView(view))));
    if (CurrentId(view) == id)
        return;
    state_->current[view] = id;
    state_->recordChanged = false;
    changed();
    if (view == View() && view != ViewType::Company)
        FireContactPosChange(id);
}

QStringList TActSession::LookupIds(ViewType view) const {
    Refresh();
    if (!state_->store)
        return {};
    const auto it = state_->lookups.find(view);
    // When a view has no lookup entry, it shows every record of its table.
    return it != state_->lookups.end() ? it->second : state_->store->Ids(EntityOfView(view));
}

int TActSession::LookupCount(ViewType view) const {
    Refresh();
    if (!state_->store)
        return 0;
    const auto it = state_->lookups.find(view);
    return it != state_->lookups.end() ? static_cast<int>(it->second.size()) : state_->store->Count(EntityOfView(view));
}

// Duplicates are dropped, keeping first occurrences in order (["A","B","A"] becomes ["A","B"]),
// and then only what the store's Existing() answers is kept. If the record in view is not in the
// result, the view moves to the first id, or to empty; that move fires no ContactPosChange, only
// ContactLookupChange.
void TActSession::SetLookup(ViewType view, const QStringList& ids) {
    TActStore& db = Db();
    QStringList unique;
    QSet<QString> seen;
    unique.reserve(ids.size());
    seen.reserve(ids.size());
    for (const QString& id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            unique.append(id);
        }
    const QStringList valid = db.Existing(EntityOfView(view), unique);
    state_->lookups[view] = valid;
    if (!valid.contains(CurrentId(view)))
        state_->current[view] = valid.value(0);
    changed();
    if (view == View())
        FireContactLookupChange();
}

void TActSession::LookupAll(ViewType view) {
    // Called only so that the method throws when no database is open.
    Db();
    state_->lookups.erase(view);
    if (CurrentId(view).isEmpty())
        state_->current[view] = LookupIds(view).value(0);
    changed();
    if (view == View())
        FireContactLookupChange();
}

QString TActSession::ActiveTab() const {
    Refresh();
    return state_->activeTab;
}

void TActSession::SetActiveTab(const QString& tab) {
    if (state_->activeTab == tab)
        return;
    state_->activeTab = tab;
    changed();
}

QStringList TActSession::SelectedRows(const QString& tab) const {
    Refresh();
    // Tab names are lower-cased, so "Activities" and "activities" name the same selection.
    return state_->selected.value(tab.toLower());
}

void TActSession::SetSelectedRows(const QString& tab, const QStringList& ids) {
    state_->selected[tab.toLower()] = ids;
    changed();
}

bool TActSession::RecordChanged() const {
    Refresh();
    return state_->recordChanged;
}

void TActSession::SetRecordChanged(bool changedFlag) {
    if (state_->recordChanged == changedFlag)
        return;
    state_->recordChanged = changedFlag;
    changed();
}

QList<TAuxCommand> TActSession::AuxCommands() const {
    const plat::TIniFile ini(hostIniPath());
    QList<TAuxCommand> commands;
    for (const QString& section : ini.ReadSections()) {
        if (!section.startsWith(QStringLiteral("Command ")))
            continue;
        TAuxCommand c;
        // Strips "Command ". Flags default to 1, and each comma-separated toolbar entry goes
        // through toInt(), so text that is not a number becomes 0.
        c.Id = section.mid(8);
        c.Program = ini.ReadString(section, "Program", {});
        c.Folder = ini.ReadString(section, "Folder", {});
        c.Name = ini.ReadString(section, "Name", {});
        c.Description = ini.ReadString(section, "Description", {});
        c.SmallIcon = ini.ReadString(section, "SmallIcon", {});
        c.LargeIcon = ini.ReadString(section, "LargeIcon", {});
        c.Flags = ini.ReadInteger(section, "Flags", 1);
        for (const QString& t : ini.ReadString(section, "Toolbars", {}).split(',', Qt::SkipEmptyParts))
            c.Toolbars.append(t.toInt());
        commands.append(c);
    }
    return commands;
}

void TActSession::AddAuxCommand(const TAuxCommand& command) {
    // The id becomes part of a section name, so it may not contain brackets, "=", ";" or line
    // breaks. The other values are only checked for line breaks.
    static const QRegularExpression bad(QStringLiteral("[\\[\\]=;\\r\\n]"));
    const auto badValue = [](const QString& v) { return v.contains('\r') || v.contains('\n'); };
    if (command.Id.trimmed().isEmpty() || command.Id.contains(bad) || badValue(command.Program) ||
        badValue(command.Folder) || badValue(command.Name) || badValue(command.Description) ||
        badValue(command.SmallIcon) || badValue(command.LargeIcon))
        throw EActError(QStringLiteral("'%1' is not a valid toolbar command").arg(command.Id));
    plat::TIniFile ini(hostIniPath());
    const QString section = commandSection(command.Id.trimmed());
    // Erasing the section first makes re-adding a command replace the whole entry, with no
    // leftover keys.
    ini.EraseSection(section);
    ini.WriteString(section, "Program", command.Program);
    ini.WriteString(section, "Folder", command.Folder);
    ini.WriteString(section, "Name", command.Name);
    ini.WriteString(section, "Description", command.Description);
    ini.WriteString(section, "SmallIcon", command.SmallIcon);
    ini.WriteString(section, "LargeIcon", command.LargeIcon);
    ini.WriteInteger(section, "Flags", command.Flags);
    QStringList toolbars;
    for (int t : command.Toolbars)
        toolbars.append(QString::number(t));
    ini.WriteString(section, "Toolbars", toolbars.join(','));
    emit AuxCommandsChanged();
}

bool TActSession::DeleteAuxCommand(const QString& id) {
    plat::TIniFile ini(hostIniPath());
    const QString section = commandSection(id.trimmed());
    if (!ini.SectionExists(section))
        return false;
    ini.EraseSection(section);
    emit AuxCommandsChanged();
    return true;
}

// Ids are matched ignoring case and surrounding spaces. The command is rewritten only when the
// record type is new to it, yet the answer is true whenever the command exists.
bool TActSession::AddAuxCommandToToolbar(int recordType, const QString& id) {
    for (TAuxCommand c : AuxCommands()) {
        if (c.Id.compare(id.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        if (!c.Toolbars.contains(recordType)) {
            c.Toolbars.append(recordType);
            AddAuxCommand(c);
        }
        return true;
    }
    return false;
}

// Kept in the [Plugin] section; 0 when unset.
int TActSession::TabPosition() const { return plat::TIniFile(hostIniPath()).ReadInteger("Plugin", "TabPosition", 0); }

void TActSession::SetTabPosition(int position) {
    plat::TIniFile(hostIniPath()).WriteInteger("Plugin", "TabPosition", position);
}

void TActSession::SetCaptionWriter(std::function<void(const QString&)> writer) {
    state_->captionWriter = std::move(writer);
}

void TActSession::SetControlTab(const QString& tabName) {
    state_->controlTab = tabName;
    changed();
}

QString TActSession::ControlTab() const {
    Refresh();
    return state_->controlTab;
}

void TActSession::SetSaveHook(std::function<void()> save) { state_->saveHook = std::move(save); }

void TActSession::SaveRecord() {
    // Read before the hook runs and before the flag is cleared; otherwise ContactChange could not
    // tell whether the record had changed.
    const bool wasChanged = RecordChanged();
    if (state_->saveHook)
        state_->saveHook();
    SetRecordChanged(false);
    if (wasChanged)
        FireContactChange();
}

void TActSession::PluginSaved() {
    SaveRecord();
    if (state_->captionWriter)
        state_->captionWriter(QStringLiteral("ACT2005:Updated:, $$%1$$").arg(ControlTab()));
}

void TActSession::NotifyWritten(Entity entity, const QString& id, bool fireChange) {
    emit RecordWritten(entity, id);
    // ContactChange fires only when asked for and when the written record is the one the front
    // view shows.
    if (fireChange && entity == EntityOfView(View()) && id == CurrentId())
        FireContactChange();
}

void TActSession::NotifyAdded(Entity entity, const QString& id) {
    emit RecordAdded(entity, id);
    // Only contacts fire ContactAdd; added groups and companies are only signalled.
    if (entity == Entity::Contact)
        FireContactAdd(id);
}

// The id is removed from the lookups of the views that show this entity and from every tab's
// selected rows. A view whose record in view was deleted moves to the first id left, and
// ContactPosChange fires only when the front view is one of the views that moved.
void TActSession::NotifyDeleted(Entity entity, const QString& id) {
    bool moved = false;
    for (ViewType v : kViews) {
        if (EntityOfView(v) != entity)
            continue;
        auto lookup = state_->lookups.find(v);
        if (lookup != state_->lookups.end())
            lookup->second.removeAll(id);
        if (state_->current[v] == id) {
            state_->current[v] = LookupIds(v).value(0);
            moved = true;
        }
    }
    for (QStringList& rows : state_->selected)
        rows.removeAll(id);
    changed();
    emit RecordDeleted(entity, id);
    if (moved && EntityOfView(View()) == entity)
        FireContactPosChange(CurrentId());
}

void TActSession::FireContactChange() { fire(EventId::ContactChange); }
void TActSession::FireContactPosChange(const QString& id) { fire(EventId::ContactPosChange, id); }
void TActSession::FireContactLookupChange() { fire(EventId::ContactLookupChange); }
void TActSession::FireContactAdd(const QString& id) { fire(EventId::ContactAdd, id); }
void TActSession::FireDatabaseClose() { fire(EventId::DatabaseClose); }
void TActSession::FireUserWantsToClose() { fire(EventId::ActUserWantsToClose); }

// Only the first event queued since the last delivery posts a queued call, and every later one
// joins the queue.
void TActSession::fire(plat::DISPID event, const QString& id) {
    // Events fired before the loop runs again go out together, in order: a run adding
    // thousands of contacts wakes the loop once, not once per contact.
    state_->events.push_back({event, id});
    if (state_->eventsPosted)
        return;
    state_->eventsPosted = true;
    QMetaObject::invokeMethod(this, [this] { deliverEvents(); }, Qt::QueuedConnection);
}

void TActSession::deliverEvents() {
    // A sink's handler works on the store: not while a statement waits for a lock.
    if (plat::HoldWhileServing(this, [this] { deliverEvents(); }))
        return;
    // Cleared only after the hold check. Events fired by sink handlers during delivery then post a
    // new call, while the loop below already drains them; that later call finds the queue empty.
    state_->eventsPosted = false;
    // One at a time from the front: a sink that runs the message loop meanwhile delivers the
    // rest there, in the order they were fired.
    while (!state_->events.empty()) {
        const auto [event, id] = std::move(state_->events.front());
        state_->events.pop_front();
        // Only ContactPosChange and ContactAdd pass the record id as their argument.
        const bool withId = event == EventId::ContactPosChange || event == EventId::ContactAdd;
        // The sinks registered when the event is delivered; a sink may unadvise meanwhile.
        const auto sinks = state_->sinks;
        for (const auto& [cookie, sink] : sinks) {
            plat::DispArgs args;
            if (withId)
                args.push_back(plat::Variant(id));
            const plat::HRESULT hr = sink->Invoke(event, plat::DISPATCH_METHOD, args, nullptr, nullptr);
            // A failing sink is only traced, and the remaining sinks still get the event.
            if (plat::FAILED(hr))
                plat::Trace(QStringLiteral("ACT! event %1 to sink %2: %3").arg(event).arg(cookie).arg(plat::OleErrorText(hr)));
        }
    }
}

int TActSession::AdviseSink(plat::IDispatch* sink) {
    if (!sink)
        throw EActError(QStringLiteral("No event sink given"));
    const int cookie = state_->nextCookie++;
    state_->sinks.emplace(cookie, plat::ComPtr<plat::IDispatch>(sink));
    return cookie;
}

// An unknown cookie is ignored.
void TActSession::UnadviseSink(int cookie) { state_->sinks.erase(cookie); }

// Switches are stored lower-cased, so members match ignoring case. A switch such as "#12" matches
// by dispatch id.
void TActSession::FailMember(const QString& member, bool fail) {
    if (fail)
        state_->failing.insert(member.toLower());
    else
        state_->failing.remove(member.toLower());
}

void TActSession::ClearFailures() { state_->failing.clear(); }

bool TActSession::ShouldFail(const QString& member, int dispid) const {
    const QSet<QString>& f = state_->failing;
    // Asked on every call: without a switch set nothing is looked up.
    if (f.isEmpty())
        return false;
    // A dispid of 0 is never looked up as "#0".
    return f.contains(member.toLower()) || (dispid != 0 && f.contains(QStringLiteral("#%1").arg(dispid)));
}

namespace {

// A long-running host keeps only the latest calls.
constexpr size_t kKeptCalls = 4096;

// An argument as the log shows it.
QString LoggedText(const plat::Variant& v) {
    const plat::VARTYPE type = v.Type();
    if (type & plat::VT_ARRAY)
        return QStringLiteral("<array>");
    if (type == plat::VT_DISPATCH || type == plat::VT_UNKNOWN)
        return QStringLiteral("<object>");
    return plat::VarToStr(v);
}

}  // namespace

// Answers the calls oldest first, starting at nextCall. For example, with a full ring of 4096 and
// nextCall 10, slots 10 to 4095 come first and then 0 to 9; before the ring is full, nextCall is 0
// and the order is the order of insertion.
QList<TCall> TActSession::Calls() const {
    const auto& ring = state_->calls;
    QList<TCall> calls;
    calls.reserve(static_cast<qsizetype>(ring.size()));
    for (size_t n = 0; n < ring.size(); ++n) {
        const State::TLoggedCall& c = ring[(state_->nextCall + n) % ring.size()];
        QStringList texts;
        texts.reserve(static_cast<qsizetype>(c.args.size()));
        for (const plat::Variant& a : c.args)
            texts.append(LoggedText(a));
        calls.append({c.member, texts});
    }
    return calls;
}

// This also switches the log on, so calls made before the first ClearCalls() are not recorded.
void TActSession::ClearCalls() {
    state_->calls.clear();
    state_->nextCall = 0;
    state_->keepCalls = true;
}

void TActSession::RecordCall(const QString& member, const plat::DispArgs& args) {
    if (!state_->keepCalls)
        return;
    auto& ring = state_->calls;
    State::TLoggedCall* slot = nullptr;
    if (ring.size() < kKeptCalls) {
        slot = &ring.emplace_back();
    } else {
        // Once the ring is full, the oldest slot is overwritten and nextCall moves on to the next
        // oldest.
        slot = &ring[state_->nextCall];
        state_->nextCall = (state_->nextCall + 1) % kKeptCalls;
    }
    // When the slot already shares the same string data, the assignment is skipped.
    if (!slot->member.isSharedWith(member))
        slot->member = member;
    // The slot's values are overwritten in place: a caller asking value after value makes
    // calls of the same few arguments.
    slot->args.resize(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        // The value a reference names now, and no object or array kept alive by the log.
        const plat::Variant& v = args[i].Deref();
        const plat::VARTYPE type = v.Type();
        // Objects and arrays are kept only as "<object>" and "<array>" text.
        if ((type & plat::VT_ARRAY) || type == plat::VT_DISPATCH || type == plat::VT_UNKNOWN)
            slot->args[i] = plat::Variant(LoggedText(v));
        else
            slot->args[i] = v;
    }
}

int TActSession::LastError() const { return state_->lastError; }
void TActSession::SetLastError(int code) { state_->lastError = code; }

}  // namespace act
