// The engine object of each DAO version, its workspaces, and the library's server exports.
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComServer.h"
#include "platform/jet/JetInstall.h"
#include "platform/jet/engine/Objects.h"
#include "platform/jet/engine/isam/DbaseSource.h"
#include "platform/jet/engine/isam/ExcelWorkbook.h"
#include "platform/jet/engine/isam/HtmlTables.h"
#include "platform/jet/engine/isam/TextSource.h"
#include "platform/jet/engine/isam/UnavailableFormats.h"
#include "platform/jet/engine/odbc/OdbcSource.h"

using namespace dao;

namespace plat::jet {
namespace {

// Every engine object and class factory made here is tied to this module; DllCanUnloadNow asks it
// whether the library can go, and DllRegisterServer registers its file name.
TComModule Module;

// The outside file formats the engine reads, served from the library's load on.
const struct TIsamFormats {
    // This is built as a static object when the library loads, so each type word is registered
    // before DllGetClassObject can hand out an engine. The word a connect text names then picks
    // the reader that TDatabaseCore::OpenExternal uses.
    TIsamFormats() {
        RegisterExternalBackend("Text", OpenTextSource);
        // Each family's readers take the files of every version its type words name.
        for (const char* type : {"dBase III", "dBase IV", "dBase 5.0"})
            RegisterExternalBackend(type, OpenDbaseSource);
        for (const char* type : {"Excel 3.0", "Excel 4.0", "Excel 5.0", "Excel 8.0", "Excel 12.0", "Excel 12.0 Xml",
                                 "Excel 12.0 Macro"})
            RegisterExternalBackend(type, OpenExcelWorkbook);
        RegisterExternalBackend("HTML Import", OpenHtmlTables);
        // These type words are registered too, each with what UnavailableFormat makes for its name
        // rather than with a reader of the format.
        RegisterExternalBackend("Paradox 5.X", UnavailableFormat("Paradox 5.X"));
        RegisterExternalBackend("Lotus WK4", UnavailableFormat("Lotus WK4"));
        RegisterExternalBackend("Exchange 4.0", UnavailableFormat("Exchange 4.0"));
        RegisterExternalBackend("ODBC", OpenOdbcSource);
    }
} IsamFormats;

// Keeps the databases opened through it and a stack of transaction levels over them. Collections
// and close callbacks reach it through weak pointers, so they never keep it alive.
class TWorkspace final : public Workspace, public std::enable_shared_from_this<TWorkspace> {
public:
    TWorkspace(ContextPtr context, QString engineVersion, QString name, QString user, int32_t type)
        : context_(std::move(context)),
          engineVersion_(std::move(engineVersion)),
          name_(std::move(name)),
          user_(std::move(user)),
          type_(type) {}

    QString Name() const override { return name_; }
    QString UserName() const override { return user_; }
    int32_t Type() const override { return type_; }
    int32_t DefaultCursorDriver() const override { return cursorDriver_; }
    void SetDefaultCursorDriver(int32_t driver) override { cursorDriver_ = driver; }

    // The collection reads databases_ each time it is used, so it shows databases opened or closed
    // later. Once the workspace is gone it is empty.
    std::shared_ptr<Databases> WorkspaceDatabases() const override {
        return std::make_shared<TCollection<Database>>(context_, [self = weak_from_this()] {
            const auto workspace = self.lock();
            return workspace ? workspace->databases_ : QList<DatabasePtr>();
        });
    }

    DatabasePtr OpenDatabase(const QString& name, const Variant& options, bool readOnly,
                             const QString& connect) override {
        // An ODBC workspace, or a connect text that names no Access database, opens an outside
        // source, and options are not read. For example, connect "Text;" in a Jet workspace goes
        // to OpenExternal.
        if (type_ == dbUseODBC || !TConnect::Parse(connect).IsAccess())
            return add(TDatabaseCore::OpenExternal(context_, name, connect, readOnly));
        bool exclusive = false;
        try {
            // options may be a reference, so it is followed first. Empty or Null means shared. A
            // value that cannot be followed or made a Boolean raises errInvalidArgument instead of
            // its own error.
            const Variant& v = options.Deref();
            exclusive = !VarIsEmpty(v) && !VarIsNull(v) && v.ToBool();
        } catch (const plat::Exception&) {
            context_->Raise(errInvalidArgument);
        }
        return add(TDatabaseCore::OpenAccess(context_, name, exclusive, readOnly, connect));
    }

    // Takes only ODBC connect texts, and the connection it opens is always read only: the options
    // and read-only arguments are not used.
    DatabasePtr OpenConnection(const QString& name, const Variant&, bool, const QString& connect) override {
        if (!TConnect::Parse(connect).IsOdbc())
            context_->Raise(errInvalidArgument);
        return add(TDatabaseCore::OpenExternal(context_, name, connect, true));
    }

    // The file gets the engine's version string (for example "3.5") as its format, which
    // CreateAccess checks.
    DatabasePtr CreateDatabase(const QString& name, const QString& locale, int32_t options) override {
        if (type_ == dbUseODBC)
            context_->Raise(errNotSupported);
        return add(TDatabaseCore::CreateAccess(context_, name, locale, options, engineVersion_));
    }

    // A transaction spans the databases open when it begins; savepoints let them nest.
    void BeginTrans() override {
        // Every database open now begins a savepoint, and the level records them weakly, so a
        // database closed or freed inside the transaction is skipped when the level ends.
        QList<std::weak_ptr<TDatabaseCore>> cores;
        for (const DatabasePtr& db : databases_) {
            const CorePtr& core = std::static_pointer_cast<TDatabase>(db)->Core();
            core->BeginTrans();
            cores << core;
        }
        transactions_ << cores;
    }

    // The commit options are not used.
    void CommitTrans(int32_t) override { endTransaction(true); }

    void Rollback() override { endTransaction(false); }

    // Transactions still open are rolled back.
    void Close() override {
        // Each pass removes one level, even when its rollback raises, so the loop ends. Closing
        // works on a copy, because the callback given in add removes closed databases from
        // databases_.
        while (!transactions_.isEmpty())
            context_->Ignoring([&] { endTransaction(false); });
        for (const DatabasePtr& db : QList<DatabasePtr>(databases_))
            db->Close();
    }

    // Called from Idle with dbRefreshCache: each open database drops its cached tables, names and
    // prepared statements.
    void RefreshCaches() {
        for (const DatabasePtr& db : databases_)
            std::static_pointer_cast<TDatabase>(db)->Core()->SchemaChanged();
    }

private:
    // Wraps the core in a TDatabase whose close callback removes it from databases_ by pointer
    // identity. The callback holds the workspace weakly and does nothing once the workspace is
    // gone.
    DatabasePtr add(const CorePtr& core) {
        const std::weak_ptr<TWorkspace> self = weak_from_this();
        auto db = std::make_shared<TDatabase>(core, [self](const TDatabase* closed) {
            if (const auto workspace = self.lock())
                workspace->databases_.removeIf([closed](const DatabasePtr& d) { return d.get() == closed; });
        });
        databases_ << db;
        // The workspace's transactions take in a database opened while they are open.
        for (QList<std::weak_ptr<TDatabaseCore>>& level : transactions_) {
            core->BeginTrans();
            level << core;
        }
        return db;
    }

    // Every database of the level ends it; once one has failed (a commit refused by a source
    // rolls its database back), the others roll back, and the first failure is raised.
    void endTransaction(bool commit) {
        // errNoTransaction is raised when no level is open, for a commit and a rollback alike.
        if (transactions_.isEmpty())
            context_->Raise(errNoTransaction);
        // The level is taken off before any database is ended, so a failure still closes it, and
        // Close can loop until none is left.
        const QList<std::weak_ptr<TDatabaseCore>> cores = transactions_.takeLast();
        std::exception_ptr failure;
        for (const std::weak_ptr<TDatabaseCore>& weak : cores) {
            const CorePtr core = weak.lock();
            if (!core || !core->IsOpen())
                continue;
            // After the first failure the rest roll back, with their errors ignored. For example,
            // with databases A, B and C, if B's commit is refused then A stays committed at this
            // level, B was rolled back by its core, C is rolled back, and B's error is raised.
            if (failure) {
                context_->Ignoring([&] { core->Rollback(); });
                continue;
            }
            try {
                commit ? core->CommitTrans() : core->Rollback();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    }

    ContextPtr context_;
    QString engineVersion_, name_, user_;
    int32_t type_;
    int32_t cursorDriver_ = -1;
    QList<DatabasePtr> databases_;
    // One entry per open level, outermost first, each listing the cores that began a savepoint for
    // it.
    QList<QList<std::weak_ptr<TDatabaseCore>>> transactions_;
};

// One is made for each class object requested, and each has the version of its class, its own
// error context and its own workspaces.
class TDBEngine final : public TComObject<DBEngine> {
public:
    explicit TDBEngine(QString version) : TComObject(&Module), version_(std::move(version)) {}

    // An engine of version "3.5" reports "3.51"; every other version is reported as given.
    QString Version() const override { return version_ == "3.5" ? QStringLiteral("3.51") : version_; }
    QString SystemDB() const override { return systemDB_; }
    void SetSystemDB(const QString& path) override { systemDB_ = path; }
    QString DefaultUser() const override { return defaultUser_; }
    void SetDefaultUser(const QString& user) override { defaultUser_ = user; }
    void SetDefaultPassword(const QString&) override {}  // no user-level security
    int32_t DefaultType() const override { return defaultType_; }
    void SetDefaultType(int32_t type) override { defaultType_ = type; }
    int16_t LoginTimeout() const override { return loginTimeout_; }
    void SetLoginTimeout(int16_t seconds) override { loginTimeout_ = seconds; }

    // The collection shares the engine's list and context by pointer, so it stays usable after the
    // engine is released, and what it appends reaches the engine. An append fails with
    // errCannotAppend for the same workspace or for a name equal ignoring case.
    std::shared_ptr<Workspaces> EngineWorkspaces() const override {
        const ContextPtr context = context_;
        const auto workspaces = workspaces_;
        return std::make_shared<TCollection<Workspace>>(
            context_, [workspaces] { return *workspaces; },
            [workspaces, context](const WorkspacePtr& workspace) {
                for (const WorkspacePtr& w : *workspaces)
                    if (w == workspace || w->Name().compare(workspace->Name(), Qt::CaseInsensitive) == 0)
                        context->Raise(errCannotAppend);
                workspaces->append(workspace);
            });
    }

    QList<DaoErrorRecord> Errors() const override { return context_->Errors(); }
    void ClearErrors() override { context_->ClearErrors(); }

    // Only Jet and ODBC types are accepted. The workspace is not added to the engine's list; only
    // appending it through EngineWorkspaces does that.
    WorkspacePtr CreateWorkspace(const QString& name, const QString& user, const QString&, int32_t type) override {
        if (type != dbUseJet && type != dbUseODBC)
            context_->Raise(errInvalidArgument);
        return std::make_shared<TWorkspace>(context_, version_, name, user, type);
    }

    // Made the first time it is needed, with the default user and type of that moment, so later
    // changes to them leave it as it is. It is put first in the list.
    WorkspacePtr DefaultWorkspace() override {
        if (!defaultWorkspace_) {
            defaultWorkspace_ = CreateWorkspace("#Default Workspace#", defaultUser_, {}, defaultType_);
            workspaces_->prepend(defaultWorkspace_);
        }
        return defaultWorkspace_;
    }

    DatabasePtr OpenDatabase(const QString& name, const Variant& options, bool readOnly,
                             const QString& connect) override {
        return DefaultWorkspace()->OpenDatabase(name, options, readOnly, connect);
    }

    DatabasePtr CreateDatabase(const QString& name, const QString& locale, int32_t options) override {
        return DefaultWorkspace()->CreateDatabase(name, locale, options);
    }

    void CompactDatabase(const QString& source, const QString& target, const QString& locale, int32_t options,
                         const QString& password) override {
        TDatabaseCore::Compact(context_, source, target, locale, options, password);
    }

    // Only dbRefreshCache is acted on; the other action bits are ignored.
    void Idle(int32_t action) override {
        if (action & dbRefreshCache)
            for (const WorkspacePtr& w : *workspaces_)
                std::static_pointer_cast<TWorkspace>(w)->RefreshCaches();
    }

protected:
    bool Serves(const IID& iid) const override { return iid == IID_DBEngine; }

private:
    QString version_;
    ContextPtr context_ = std::make_shared<TEngineContext>();
    QString systemDB_;
    QString defaultUser_ = QStringLiteral("admin");
    int32_t defaultType_ = dbUseJet;
    int16_t loginTimeout_ = 20;
    // Shared with the Workspaces collections handed out.
    std::shared_ptr<QList<WorkspacePtr>> workspaces_ = std::make_shared<QList<WorkspacePtr>>();
    WorkspacePtr defaultWorkspace_;
};

}  // namespace
}  // namespace plat::jet

using namespace plat;

// Looks the CLSID up among the engine classes and makes a new factory. That factory makes engines
// of that class's version. Exceptions become HRESULTs, and the factory pointer lets go of its own
// reference once QueryInterface has added the caller's.
STDAPI DllGetClassObject(const CLSID& clsid, const IID& iid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    try {
        for (const TJetEngineClass& cls : JetEngineClasses()) {
            if (cls.Clsid != clsid)
                continue;
            const ComPtr<IClassFactory> factory(new TClassFactory(
                [version = cls.Version]() -> IUnknown* { return new jet::TDBEngine(version); }, &jet::Module));
            return factory->QueryInterface(iid, ppv);
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    } catch (...) {
        return HResultFromCurrentException();
    }
}

STDAPI DllCanUnloadNow() { return jet::Module.CanUnloadNow(); }

// Registers each class in turn. Any failure returns SELFREG_E_CLASS, and classes registered before
// it stay registered.
STDAPI DllRegisterServer() {
    try {
        for (const TJetEngineClass& cls : JetEngineClasses())
            RegisterInprocServer(cls.Clsid, cls.ProgId, cls.ProgId, ModuleFileName(&jet::Module));
        return S_OK;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

// Undoes each class's registration in the same order. Any failure returns SELFREG_E_CLASS, and the
// classes already done stay unregistered.
STDAPI DllUnregisterServer() {
    try {
        for (const TJetEngineClass& cls : JetEngineClasses())
            UnregisterInprocServer(cls.Clsid, cls.ProgId);
        return S_OK;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}
