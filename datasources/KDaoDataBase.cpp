/*
 * Wraps a data-access engine session. It finds which engine versions can be created, keeps one
 * engine and workspace for the chosen version, and opens an Access file, an ISAM file or an ODBC
 * source into the database handle that the schema, link and transaction methods work on.
 * Properties that shape the engine re-create the workspace, and most settings are refused while
 * connected. connect asks for login values, re-creates the workspace, opens the database by its
 * type and then reads the table and query names; disconnect closes the attached tables first. The
 * helpers at the top build, read, mask and strip "key=value" connect texts with braced values.
 */
#include "datasources/KDaoDataBase.h"

#include "datasources/INIFiles_X.h"
#include "datasources/KDaoForms.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComServer.h"
#include "platform/db/Fields.h"
#include "platform/db/KADaoTable.h"
#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "platform/ui/UiServices.h"

#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>
#include <utility>

namespace {

constexpr Qt::CaseSensitivity ci = Qt::CaseInsensitive;

[[noreturn]] void raise(const QString& text) { throw db::EDatabaseError(text); }

// The engine versions in the order they are tried, with the class-name suffix of each and the
// registry key of the engine's settings.
struct EngineVersion {
    const char* version;
    const char* classSuffix;
    const char* key;
};
// Tried in this order: the constructor takes the first version that can be created, and
// createDBEngine falls forward from a requested version to the later ones.
constexpr EngineVersion EngineVersions[] = {
    {"3.5", "35", "SOFTWARE\\Microsoft\\JET\\3.5"},
    {"3.6", "36", "SOFTWARE\\Microsoft\\JET\\4.0"},
    {"12.0", "120", "SOFTWARE\\Microsoft\\Office\\12.0\\Access Connectivity Engine"},
};

QString engineClass(const EngineVersion& v, bool privateEngine) {
    // E.g. version "3.6" gives "DAO.DBEngine.36", or "DAO.PrivateDBEngine.36" with the private
    // engine.
    return QString::fromLatin1(privateEngine ? "DAO.PrivateDBEngine." : "DAO.DBEngine.") +
           QString::fromLatin1(v.classSuffix);
}

// The engine object of the class, or nothing when it is not registered or cannot be created.
plat::ComPtr<dao::DBEngine> createEngine(const QString& className) {
    try {
        // A failure to look up or create the class yields an empty pointer, so detectDaoVersions
        // simply leaves that version out.
        void* object = nullptr;
        if (plat::SUCCEEDED(plat::CoCreateInstance(plat::CLSIDFromProgID(className), dao::IID_DBEngine, &object)) && object)
            return plat::ComPtr<dao::DBEngine>::Attach(static_cast<dao::DBEngine*>(object));
    } catch (const plat::Exception&) {
    }
    return {};
}

QStringList keyNames(plat::HKEY root, const QString& key) {
    plat::TRegistry reg(root);
    // A key that cannot be opened gives an empty list rather than an error.
    return reg.OpenKeyReadOnly('\\' + key) ? reg.GetKeyNames() : QStringList();
}

QString readString(plat::HKEY root, const QString& key, const QString& name) {
    plat::TRegistry reg(root);
    return reg.OpenKeyReadOnly('\\' + key) ? reg.ReadString(name) : QString();
}

// Runs a step whose failure does not matter.
template <class F>
void quietly(F&& step) {
    try {
        // Only platform exceptions are swallowed; anything else still leaves the step.
        step();
    } catch (const plat::Exception&) {
    }
}

struct ConnectPair {
    qsizetype keyFrom;  // where the pair starts (blanks before its key included)
    QString key;
    qsizetype valueFrom;
    qsizetype valueTo;
    QString value;
};

// The "key=value" pairs of a connect text; segments without "=" (the leading type) are skipped.
QList<ConnectPair> connectPairs(const QString& text) {
    // A value runs to the next ";". A value opening with "{" runs to its closing "}", where "}}"
    // stands for one "}", and any text after the brace up to ";" is appended. E.g.
    // "ODBC;UID=bob;PWD={a;b}" gives UID "bob" (valueFrom 9, valueTo 12) and PWD "a;b", and "ODBC"
    // is skipped.
    QList<ConnectPair> pairs;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype eq = i;
        while (eq < n && text[eq] != '=' && text[eq] != ';')
            ++eq;
        if (eq >= n || text[eq] == ';') {
            i = eq + 1;
            continue;
        }
        // keyFrom is the segment start just after the previous ";", so removing from it also takes
        // the blanks before the key.
        ConnectPair pair{i, text.mid(i, eq - i).trimmed(), eq + 1, eq + 1, {}};
        qsizetype j = eq + 1;
        if (j < n && text[j] == '{') {
            for (++j; j < n; ++j) {
                if (text[j] == '}') {
                    if (j + 1 < n && text[j + 1] == '}') {
                        pair.value += '}';
                        ++j;
                        continue;
                    }
                    ++j;
                    break;
                }
                pair.value += text[j];
            }
        }
        while (j < n && text[j] != ';')
            pair.value += text[j++];
        // valueTo is the position of the closing ";" or the end of the text, so the span covers
        // the braces as written.
        pair.valueTo = j;
        pairs.append(pair);
        i = j + 1;
    }
    return pairs;
}

// A connect text for a linked table: "%s" stands for the database, except inside a braced
// value (a password may hold it).
QString linkConnect(const QString& connect, const QString& database) {
    // Braces are tracked so that "%s" is replaced only outside a braced value; "{" opens one only
    // right after "=", and inside it "}}" is copied whole while a lone "}" closes it. E.g.
    // ";DATABASE=%s;PWD={a%s}" with database "x;y" gives ";DATABASE={x;y};PWD={a%s}".
    QString text;
    bool braced = false;
    for (qsizetype i = 0; i < connect.size(); ++i) {
        const QChar c = connect[i];
        if (braced) {
            if (c == '}' && i + 1 < connect.size() && connect[i + 1] == '}') {
                text += QLatin1String("}}");
                ++i;
                continue;
            }
            braced = c != '}';
        } else if (c == '{' && i > 0 && connect[i - 1] == '=') {
            braced = true;
        } else if (c == '%' && i + 1 < connect.size() && connect[i + 1] == 's') {
            text += ConnectValue(database);
            ++i;
            continue;
        }
        text += c;
    }
    return text;
}

const QHash<int, QString>& languageNames() {
    // Keyed by the collating order the database reports; -1 is what DatabaseLanguage looks up when
    // that order cannot be read.
    static const QHash<int, QString> names = {
        {1024, "Neutral"},
        {1025, "Arabic"},
        {1028, "Traditional Chinese"},
        {1029, "Czech"},
        {1030, "Norwegian or Danish"},
        {1032, "Greek"},
        {1033, "General (English, French, German, Portuguese, Italian, and Modern Spanish)"},
        {1034, "Spanish"},
        {1037, "Hebrew"},
        {1038, "Hungarian"},
        {1039, "Icelandic"},
        {1041, "Japanese"},
        {1042, "Korean"},
        {1043, "Dutch"},
        {1045, "Polish"},
        {1049, "Bulgarian or Russian"},
        {1053, "Swedish or Finnish"},
        {1054, "Thai"},
        {1055, "Turkish"},
        {1060, "Slovenian"},
        {2052, "Simplified Chinese"},
        {-1, "Undefined or unknown"},
    };
    return names;
}

// The folder of the library this code lives in.
QString libraryFolder() { return plat::ExtractFilePath(plat::ModuleFileName(reinterpret_cast<const void*>(&ConnectValue))); }

}  // namespace

// ---- connect texts --------------------------------------------------------------------------

QString ConnectValue(const QString& value) {
    // A value is braced only when it holds ";", "}" or "%" or opens with "{", and each "}" is
    // doubled: "a;b" becomes "{a;b}", "x}y" becomes "{x}}y}", and "bob" stays as it is. Bracing a
    // "%" keeps linkConnect from taking it for the database marker.
    if (!value.contains(';') && !value.contains('}') && !value.contains('%') && !value.startsWith('{'))
        return value;
    return '{' + QString(value).replace('}', QLatin1String("}}")) + '}';
}

QString FormatConnect(const QString& format, const QStringList& values) {
    // Each "%s" takes the next value in turn, and once the values run out the rest stay as a
    // literal "%s"; e.g. "%s;UID=%s" with {"ODBC", "bob"} gives "ODBC;UID=bob". Values go in as
    // given, so callers pass them through ConnectValue first.
    QString text;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next < values.size()) {
            text += values[next++];
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

QString ConnectTextValue(const QString& connect, const QString& key, bool* found) {
    // The first pair whose key matches, ignoring letter case, wins; found tells an empty value
    // apart from a missing key.
    for (const ConnectPair& pair : connectPairs(connect)) {
        if (pair.key.compare(key, ci) == 0) {
            if (found)
                *found = true;
            return pair.value;
        }
    }
    if (found)
        *found = false;
    return {};
}

QString MaskPasswords(const QString& connect) {
    QString text = connect;
    const QList<ConnectPair> pairs = connectPairs(connect);
    // Pairs are replaced from the last one back, so the offsets of earlier pairs stay valid as
    // lengths change; "PWD" and "PASSWORD" keys are both masked, in any letter case.
    for (auto pair = pairs.crbegin(); pair != pairs.crend(); ++pair)
        if (pair->key.compare(QLatin1String("PWD"), ci) == 0 || pair->key.compare(QLatin1String("PASSWORD"), ci) == 0)
            text.replace(pair->valueFrom, pair->valueTo - pair->valueFrom, QStringLiteral("*****"));
    return text;
}

QString WithoutPasswords(const QString& connect) {
    QString text = connect;
    const QList<ConnectPair> pairs = connectPairs(connect);
    // E.g. "ODBC;UID=bob;PWD=x;DSN=y" gives "ODBC;UID=bob;DSN=y"; a password pair at the very end
    // keeps the ";" before it, so "ODBC;PWD=x" gives "ODBC;".
    for (auto pair = pairs.crbegin(); pair != pairs.crend(); ++pair)
        if (pair->key.compare(QLatin1String("PWD"), ci) == 0 || pair->key.compare(QLatin1String("PASSWORD"), ci) == 0) {
            // The pair goes with the separator after it, so that no empty item is left.
            const qsizetype end = pair->valueTo < text.size() ? pair->valueTo + 1 : pair->valueTo;
            text.remove(pair->keyFrom, end - pair->keyFrom);
        }
    return text;
}

// ---- construction -----------------------------------------------------------------------------

TKADaoDatabase::TKADaoDatabase(bool loading) : loading_(loading) {
    // No workspace is opened here: workspace() makes one on first use, or Loaded does once loading
    // ends. Finding no version at all raises before anything else is set up.
    detectDaoVersions();
    if (daoVersions_.isEmpty())
        raise(QStringLiteral("Cannot find DAO on your system!"));
    // The first detected version in table order becomes the starting one.
    version_ = daoVersions_.first();
    createDBEngine(version_);
    dao::DBEngine& e = engine();
    systemDatabase_ = systemDatabaseName();
    // When the registry names no system database, the engine's own setting is left untouched.
    if (!systemDatabase_.isEmpty())
        e.SetSystemDB(systemDatabase_);
    e.SetDefaultUser(userName_);
    e.SetDefaultPassword(QString());
    e.SetDefaultType(engineType_);
    versionDetails_ = e.Version();
    fillDatabaseTypes();
    fillOdbcLists();
}

TKADaoDatabase::~TKADaoDatabase() {
    // Nothing may leave a destructor: the disconnect handlers are the caller's and the close
    // is the engine's, so every failure is dropped here.
    try {
        if (connected_)
            disconnect();
        if (workspace_)
            workspace_->Close();
    } catch (...) {
    }
}

void TKADaoDatabase::Loaded() {
    // While loading, properties skipped their workspace re-creation; it is done once here, and a
    // failure is dropped so that the next workspace() call raises it.
    loading_ = false;
    if (!connected_)
        quietly([this] { RecreateWorkspace(); });
}

void TKADaoDatabase::detectDaoVersions() {
    // Each version is tried by creating an engine and dropping it again, so a class that is
    // registered but cannot be created is not listed.
    plat::TRegistry classes(plat::HKEY_CLASSES_ROOT);
    for (const EngineVersion& v : EngineVersions) {
        const QString className = engineClass(v, privateEngine_);
        if (classes.KeyExists('\\' + className) && createEngine(className))
            daoVersions_.append(QString::fromLatin1(v.version));
    }
}

void TKADaoDatabase::createDBEngine(const QString& version) {
    // usesDynaDao_ is set on every call; DetectMdbVersion reads it before moving past version 3.5.
    usesDynaDao_ = true;
    const auto first = std::find_if(std::begin(EngineVersions), std::end(EngineVersions),
                                    [&](const EngineVersion& v) { return version == QLatin1String(v.version); });
    // A version the component does not know gives no engine: the next engine call says so.
    if (first == std::end(EngineVersions))
        return;
    // The requested version and every later one in the table are tried in order, and the first
    // engine that can be created wins and becomes version_. E.g. "3.5" asked for, with only the
    // 3.6 class working, gives "3.6". If all fail, the call raises.
    for (auto v = first; v != std::end(EngineVersions); ++v) {
        if (auto created = createEngine(engineClass(*v, privateEngine_))) {
            engine_ = created;
            version_ = QString::fromLatin1(v->version);
            return;
        }
    }
    raise(QStringLiteral("You does not have Microsoft DAO installed ot it is an OLD Version!"));
}

dao::DBEngine& TKADaoDatabase::engine() const {
    if (!engine_)
        raise(QStringLiteral("DAO engine is not available for version %1").arg(version_));
    return *engine_.get();
}

dao::Workspace& TKADaoDatabase::workspace() {
    // The workspace is made on first use; RecreateWorkspace returns without one while suspended_,
    // and the second check turns that into an error.
    if (!workspace_)
        RecreateWorkspace();
    if (!workspace_)
        raise(QStringLiteral("DAO workspace is not available"));
    return *workspace_;
}

dao::Database& TKADaoDatabase::database() const {
    if (!coreDatabase_)
        raise(QStringLiteral("Database is not connected!"));
    return *coreDatabase_;
}

void TKADaoDatabase::RecreateWorkspace() {
    // While suspended_ nothing is re-created; login and createDatabaseFile clear it before they
    // need a workspace.
    if (suspended_)
        return;
    if (workspace_) {
        quietly([this] { workspace_->Close(); });
        workspace_.reset();
    }
    // The engine itself is re-created too, so a changed version, private-engine choice or system
    // database takes effect.
    engine_.reset();
    createDBEngine(version_);
    dao::DBEngine& e = engine();
    e.SetSystemDB(systemDatabase_);
    versionDetails_ = e.Version();
    e.SetDefaultUser(userName_);
    e.SetDefaultPassword(password_);
    workspace_ = e.CreateWorkspace(workspaceName_, userName_, password_, engineType_);
    e.EngineWorkspaces()->Append(workspace_);
    // The cursor driver applies only to an ODBC workspace.
    if (engineType_ == dao::dbUseODBC)
        workspace_->SetDefaultCursorDriver(defaultCursorDriver_);
    // The name the workspace reports is kept, and later re-creations reuse it.
    workspaceName_ = workspace_->Name();
}

// ---- registry ---------------------------------------------------------------------------------

QString TKADaoDatabase::engineKey(const QString& leaf) const {
    // An unknown version_ gives an empty key, which each caller treats as having no settings at
    // all.
    for (const EngineVersion& v : EngineVersions)
        if (version_ == QLatin1String(v.version))
            return QString::fromLatin1(v.key) + '\\' + leaf;
    return {};
}

QString TKADaoDatabase::systemDatabaseName() const {
    const QString key = engineKey(QStringLiteral("Engines"));
    return key.isEmpty() ? QString() : readString(plat::HKEY_LOCAL_MACHINE, key, QStringLiteral("SystemDB"));
}

void TKADaoDatabase::fillDatabaseTypes() {
    const QString key = engineKey(QStringLiteral("ISAM Formats"));
    // E.g. registry formats {"Excel 8.0", "Text"} give {"Access", "ODBC", "Excel 8.0", "Text"}:
    // the two built-in types always lead.
    databaseTypes_ = key.isEmpty() ? QStringList() : keyNames(plat::HKEY_LOCAL_MACHINE, key);
    databaseTypes_.prepend(QStringLiteral("ODBC"));
    databaseTypes_.prepend(QStringLiteral("Access"));
}

// The drivers and the user and system data sources unixODBC knows, and the database file
// ("DBQ") of each source that names one, user sources first.
void TKADaoDatabase::fillOdbcLists() {
    odbcDrivers_.clear();
    userDSNs_.clear();
    systemDSNs_.clear();
    dsnFiles_.clear();
    SQLHENV environment = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment)))
        return;
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLWCHAR name[512];
    SQLWCHAR description[1024];
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    // The reported length is what the whole text needs, and it can exceed the buffer when the text
    // is cut. It is clamped so that a long name is read only as far as the buffer holds.
    const auto text = [](const SQLWCHAR* chars, SQLSMALLINT length, qsizetype capacity) {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(chars),
                                  std::clamp<qsizetype>(length, 0, capacity - 1));
    };
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;
         SQL_SUCCEEDED(SQLDriversW(environment, direction, name, SQLSMALLINT(std::size(name)), &nameLength, description,
                                   SQLSMALLINT(std::size(description)), &descriptionLength));
         direction = SQL_FETCH_NEXT)
        odbcDrivers_ << text(name, nameLength, std::size(name));
    const struct {
        SQLUSMALLINT first;
        QStringList* names;
        UWORD mode;
    } groups[] = {{SQL_FETCH_FIRST_USER, &userDSNs_, ODBC_USER_DSN},
                  {SQL_FETCH_FIRST_SYSTEM, &systemDSNs_, ODBC_SYSTEM_DSN}};
    for (const auto& group : groups)
        for (SQLUSMALLINT direction = group.first;
             SQL_SUCCEEDED(SQLDataSourcesW(environment, direction, name, SQLSMALLINT(std::size(name)), &nameLength,
                                           description, SQLSMALLINT(std::size(description)), &descriptionLength));
             direction = SQL_FETCH_NEXT)
            *group.names << text(name, nameLength, std::size(name));
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    const auto wide = [](const QString& s) { return reinterpret_cast<LPCWSTR>(s.utf16()); };
    const QString key = QStringLiteral("DBQ"), none, file = QStringLiteral("odbc.ini");
    for (const auto& group : groups) {
        // The config mode decides whether the profile read finds the source in the user or the
        // system odbc.ini; afterwards the mode goes back to both.
        SQLSetConfigMode(group.mode);
        for (const QString& source : *group.names) {
            const int length = SQLGetPrivateProfileStringW(wide(source), wide(key), wide(none), description,
                                                           int(std::size(description)), wide(file));
            // A source without a DBQ entry reads nothing (length 0) and is left out; the others go
            // in as "source=file".
            if (length > 0)
                dsnFiles_.append(source + '=' + text(description, SQLSMALLINT(length), std::size(description)));
        }
    }
    SQLSetConfigMode(ODBC_BOTH_DSN);
}

QString TKADaoDatabase::GetISAMFilter(const QString& format) const {
    const QString key = engineKey(QStringLiteral("ISAM Formats"));
    if (key.isEmpty())
        return {};
    plat::TRegistry reg(plat::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly('\\' + key + '\\' + format))
        return {};
    const QString exportFilter = reg.ReadString(QStringLiteral("ExportFilter"));
    // The export filter is preferred; the import filter is used only when the export one is empty
    // or missing.
    return exportFilter.isEmpty() ? reg.ReadString(QStringLiteral("ImportFilter")) : exportFilter;
}

QString TKADaoDatabase::GetOneTablePerFile(const QString& format) const {
    const QString key = engineKey(QStringLiteral("ISAM Formats"));
    plat::TRegistry reg(plat::HKEY_LOCAL_MACHINE);
    if (key.isEmpty() || !reg.OpenKeyReadOnly('\\' + key + '\\' + format) ||
        reg.GetDataType(QStringLiteral("OneTablePerFile")) != plat::TRegDataType::rdBinary)
        return {};
    // Up to eight bytes are read with the first byte lowest: bytes 01 00 00 00 give 1, returned as
    // "1", which ChooseDatabase takes as one table per file. A missing or non-binary value gives
    // an empty text.
    const QByteArray data = reg.ReadBinaryData(QStringLiteral("OneTablePerFile"));
    quint64 number = 0;
    for (qsizetype i = qMin<qsizetype>(data.size(), 8) - 1; i >= 0; --i)
        number = number * 256 + static_cast<uint8_t>(data[i]);
    return QString::number(number);
}

// ---- properties -------------------------------------------------------------------------------

void TKADaoDatabase::refuseWhileConnected(const char* text) const {
    // Every setter that calls this first leaves all of its state untouched when it raises.
    if (connected_)
        raise(QString::fromLatin1(text));
}

// Sets a property that shapes the engine or the workspace: unless the stored values are being
// set, the workspace is re-created; when that fails, the old value is put back, the workspace
// re-created again and the first failure raised.
template <class T>
void TKADaoDatabase::recreateWith(T& field, T value) {
    // While loading the value is only stored; Loaded re-creates the workspace once at the end.
    T old = std::exchange(field, std::move(value));
    if (loading_)
        return;
    try {
        RecreateWorkspace();
    } catch (const plat::Exception&) {
        // The first failure is set aside, because the second re-creation may throw its own error,
        // which is dropped.
        const std::exception_ptr failure = std::current_exception();
        field = std::move(old);
        quietly([this] { RecreateWorkspace(); });
        std::rethrow_exception(failure);
    }
}

void TKADaoDatabase::SetExclusive(bool value) {
    refuseWhileConnected("TKADaoDatabase.F_Set_Exclusive: Cannot change Exclusive mode while Database is connected!");
    // Exclusive is read only when a database is opened, so no re-creation is needed.
    exclusive_ = value;
}

void TKADaoDatabase::SetDatabaseType(const QString& value) {
    refuseWhileConnected("TKADaoDatabase.F_Set_DatabaseType: Cannot set Database Type while Database is connected!");
    databaseType_ = value;
    // The database name is cleared along with the type, so the type must be set before Database.
    database_.clear();
}

void TKADaoDatabase::SetDatabase(const QString& value) {
    refuseWhileConnected("TKADaoDatabase.F_Set_Database: Cannot set Database while Database is connected!");
    database_ = value;
}

void TKADaoDatabase::SetDatabaseParameters(const QString& value) {
    refuseWhileConnected(
        "TKADaoDatabase.F_Set_DatabaseParameters: Cannot set DatabaseParameters while Database is connected!");
    databaseParameters_ = value;
}

void TKADaoDatabase::SetReadOnly(bool value) {
    refuseWhileConnected("TKADaoDatabase.F_Set_ReadOnly: Cannot change mode while Database is connected!");
    readOnly_ = value;
    // Only turning read-only on reaches the attached tables; turning it off leaves them as they
    // are.
    if (value)
        for (db::TKADaoTable* table : attachedDataSets_)
            table->SetReadOnly(true);
}

void TKADaoDatabase::SetLoginPrompt(bool value) {
    refuseWhileConnected("TKADaoDatabase.F_Set_LoginPrompt: Cannot change LoginPrompt while Database is connected!");
    loginPrompt_ = value;
}

void TKADaoDatabase::SetUserName(const QString& value) {
    refuseWhileConnected("TKADaoDatabase.F_Set_UserName: Cannot change User Name while Database is connected!");
    userName_ = value;
    // Unlike recreateWith, a failed re-creation is dropped and the new name is kept; the next
    // workspace() call raises the failure.
    if (!loading_)
        quietly([this] { RecreateWorkspace(); });
}

void TKADaoDatabase::SetPassword(const QString& value) {
    refuseWhileConnected("TKADaoDatabase.F_Set_Password: Cannot change Password while Database is connected!");
    password_ = value;
    if (!loading_)
        quietly([this] { RecreateWorkspace(); });
}

void TKADaoDatabase::SetDatabasePassword(const QString& value) {
    refuseWhileConnected(
        "TKADaoDatabase.F_Set_DatabasePassword: Cannot change Database Password while Database is connected!");
    databasePassword_ = value;
}

void TKADaoDatabase::SetSystemDatabase(const QString& value) {
    refuseWhileConnected("TKADaoDatabase.F_Set_SystemDatabase: Cannot set SystemDatabase while Database is connected!");
    // Empty text stands for the system database that the engine's registry names.
    recreateWith(systemDatabase_, value.isEmpty() ? systemDatabaseName() : value);
}

void TKADaoDatabase::SetShowSystemObjects(bool value) {
    // This may be set while connected; the name lists are then read again with the new filter.
    showSystemObjects_ = value;
    if (connected_)
        RefreshDefinitions();
}

void TKADaoDatabase::SetEngineType(int value) {
    refuseWhileConnected("TKADaoDatabase.F_Set_EngineType: Cannot set EngineType Type while Database is connected!");
    recreateWith(engineType_, value);
}

void TKADaoDatabase::SetPrivateEngine(bool value) {
    refuseWhileConnected("TKADaoDatabase.F_Set_EngineType: Cannot set PrivateEngine Type while Database is connected!");
    recreateWith(privateEngine_, value);
}

void TKADaoDatabase::SetTrackTransactions(bool value) {
    refuseWhileConnected("Cannot set TrackTransactions property when Database is connected!");
    trackTransactions_ = value;
}

void TKADaoDatabase::SetVersion(const QString& value) {
    refuseWhileConnected("TKADaoDatabase.F_Set_DaoVersion: Cannot set Dao Version while Database is connected!");
    const qsizetype dot = value.indexOf('.');
    // Only one digit after the dot is kept: "3.60" becomes "3.6" and "12.05" becomes "12.0"; a
    // text without a dot is taken whole.
    recreateWith(version_, dot < 0 ? value : value.left(dot + 2));
    // The ISAM types are read again for the new version, since each version has its own registry
    // key.
    fillDatabaseTypes();
    if (engine_)
        versionDetails_ = engine_->Version();
}

void TKADaoDatabase::SetWorkspace(const QString& value) {
    refuseWhileConnected("TKADaoDatabase.F_Set_Workspace: Cannot set Workspace while Database is connected!");
    recreateWith(workspaceName_, value);
}

QString TKADaoDatabase::VersionInfo() const {
    // Judged by the version text the engine reports, not by version_.
    if (versionDetails_.startsWith(QLatin1String("3.5")))
        return QStringLiteral("(In Access'97 mode)");
    if (versionDetails_.startsWith(QLatin1String("3.6")))
        return QStringLiteral("(In Access'2000 mode)");
    if (versionDetails_.startsWith(QLatin1String("12.0")))
        return QStringLiteral("(In Access'2007 mode)");
    return {};
}

QString TKADaoDatabase::DatabaseLanguage() const {
    if (!connected_ || !coreDatabase_)
        return {};
    // The code stays -1 when the collating order cannot be read, which maps to "Undefined or
    // unknown"; a code not in the table gives an empty text.
    int code = -1;
    quietly([&] { code = coreDatabase_->CollatingOrder(); });
    return languageNames().value(code);
}

// ---- connecting -------------------------------------------------------------------------------

void TKADaoDatabase::SetConnected(bool value) {
    // Setting the current state again does nothing, and no handler runs.
    if (value == connected_)
        return;
    if (value)
        connect();
    else
        disconnect();
}

void TKADaoDatabase::DetectMdbVersion() {
    // The file is looked up ignoring letter case; a file that cannot be opened or holds under 160
    // bytes leaves version_ as it is.
    QFile file(plat::FindFileNoCase(database_));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray head = file.read(160);
    if (head.size() < 160)
        return;
    // The choice starts at 3.5 when that engine is present; otherwise version_ keeps its value for
    // the checks below.
    if (daoVersions_.contains(QStringLiteral("3.5")))
        version_ = QStringLiteral("3.5");
    // Only a header whose bytes 156-157 read "4." moves on from there: 3.5 becomes 3.6, and "ACE"
    // at bytes 13-15 makes it 12.0 whatever came before. version_ is only set here; the
    // re-creation in login right after brings in the matching engine.
    if (!usesDynaDao_ || head.mid(156, 2) != "4.")
        return;
    if (version_ == QLatin1String("3.5"))
        version_ = QStringLiteral("3.6");
    if (head.mid(13, 3) == "ACE")
        version_ = QStringLiteral("12.0");
}

void TKADaoDatabase::connect() {
    if (database_.isEmpty())
        raise(QStringLiteral("TKADaoDatabase.F_Set_Active: Database property is not defined!"));
    if (databaseType_.isEmpty())
        raise(QStringLiteral("TKADaoDatabase.F_Set_Active: DatabaseType property is not defined!"));
    if (OnBeforeConnect)
        OnBeforeConnect(*this);
    bool loginSupplied = false;
    // A cancelled login returns without raising: OnAfterConnect does not run and the database
    // stays disconnected.
    if (!login(loginSupplied))
        return;
    try {
        openDatabase(loginSupplied);
        // A timeout of 60 is left to the engine and not set.
        if (queryTimeout_ != 60)
            database().SetQueryTimeout(static_cast<int16_t>(queryTimeout_));
        // ODBC databases are not asked for a version; only the other types are.
        if (databaseType_ != QLatin1String("ODBC"))
            databaseVersionInfo_ = database().Version();
        quietly([this] { connectString_ = coreDatabase_->Connect(); });
        RefreshDefinitions();
        // connected_ is set only after the names are read. Idle runs after it, and a failure there
        // is caught below like any other, which undoes the connection.
        connected_ = true;
        Idle();
    } catch (const plat::Exception&) {
        // A failure leaves no half-open database: the names are cleared, the handle is closed and
        // dropped, and the error is raised again.
        connected_ = false;
        tableNames_.clear();
        queryDefNames_.clear();
        if (coreDatabase_)
            quietly([this] { coreDatabase_->Close(); });
        coreDatabase_.reset();
        throw;
    }
    // OnAfterConnect runs outside the try, so a failure in it reaches the caller but leaves the
    // database connected.
    if (OnAfterConnect)
        OnAfterConnect(*this);
}

// The login values of one attempt: from the OnLogin handler, the login form or LoginParams.
// Returns whether the caller supplied them; `cancelled` tells that the user cancelled the form.
bool TKADaoDatabase::askLogin(bool& cancelled) {
    cancelled = false;
    if (OnLogin) {
        // The handler sees the current values as "NAME=value" lines, and whatever it leaves under
        // the three names replaces them; this branch always counts as supplied.
        plat::TStringList values;
        values.Add("USER NAME=" + userName_);
        values.Add("PASSWORD=" + password_);
        values.Add("DBPASSWORD=" + databasePassword_);
        OnLogin(*this, values);
        userName_ = values.Values(QStringLiteral("USER NAME"));
        password_ = values.Values(QStringLiteral("PASSWORD"));
        databasePassword_ = values.Values(QStringLiteral("DBPASSWORD"));
        return true;
    }
    // The form is shown only with LoginPrompt on and no LoginParams. The database text is masked
    // because it may be a connect text that holds a password.
    if (loginPrompt_ && LoginParams.Count() == 0) {
        TDaoLoginForm form;
        if (saveUserName_)
            form.UserName->setText(userName_);
        form.DatabaseName->setText(MaskPasswords(database_));
        if (plat::Ui().ShowModal(form) == plat::mrOk) {
            userName_ = form.UserName->text();
            password_ = form.Password->text();
            databasePassword_ = form.DatabasePassword->text();
            return true;
        }
        plat::Ui().MessageDlg(
            QStringLiteral("If You not enter Username and Password You may not gain access to your data!"),
            plat::mtWarning, plat::mbOK);
        // A cancelled form clears all three values, so a half-entered login is not used.
        userName_.clear();
        password_.clear();
        databasePassword_.clear();
        cancelled = true;
        return false;
    }
    bool supplied = false;
    // With neither the handler nor the form, each name present in LoginParams overwrites its
    // value; the login counts as supplied when at least one of the names is there.
    const std::pair<const char*, QString*> names[] = {
        {"USER NAME", &userName_}, {"PASSWORD", &password_}, {"DBPASSWORD", &databasePassword_}};
    for (const auto& [name, field] : names) {
        if (LoginParams.IndexOfName(QString::fromLatin1(name)) >= 0) {
            *field = LoginParams.Values(QString::fromLatin1(name));
            supplied = true;
        }
    }
    return supplied;
}

// Asks for the login values and re-creates the workspace with them. With LoginPrompt a failure
// is shown and the values asked again, until they stop changing; false when the user cancelled.
bool TKADaoDatabase::login(bool& supplied) {
    QStringList failedValues;
    for (;;) {
        bool cancelled = false;
        supplied = askLogin(cancelled);
        try {
            // suspended_ is cleared so that the re-creation below is not skipped.
            suspended_ = false;
            // For Access files with auto-detection on, the engine version is matched to the file's
            // header before the workspace is made.
            if (mdbVersionAutoDetect_ && databaseType_.compare(QLatin1String("Access"), ci) == 0)
                DetectMdbVersion();
            RecreateWorkspace();
            return true;
        } catch (const plat::Exception& e) {
            const QStringList values = {userName_, password_, databasePassword_};
            // Without LoginPrompt the first failure is raised. With it, a failure with the same
            // three values as the last failed try is raised, so the loop ends once the user stops
            // changing them; e.g. entering password "a" twice raises on the second try.
            if (!loginPrompt_ || (!cancelled && values == failedValues))
                throw;
            // A cancelled form ends with false only when the re-creation with the cleared values
            // fails; when that succeeds, the loop returns true.
            if (cancelled)
                return false;
            failedValues = values;
            plat::Ui().MessageDlg(e.Message(), plat::mtError, plat::mbOK);
        }
    }
}

void TKADaoDatabase::openDatabase(bool loginSupplied) {
    // Type names are compared ignoring letter case; every type other than Access and ODBC is
    // opened as an ISAM format.
    if (databaseType_.compare(QLatin1String("Access"), ci) == 0)
        openAccess();
    else if (databaseType_.compare(QLatin1String("ODBC"), ci) == 0)
        openODBC(loginSupplied);
    else
        openISAM();
}

void TKADaoDatabase::openAccess() {
    QString file = database_;
    // With SmartOpen, a missing file is looked for under the same file name in this library's
    // folder.
    if (smartOpen_ && !plat::FileExists(file)) {
        const QString beside = libraryFolder() + plat::ExtractFileName(file);
        if (plat::FileExists(beside))
            file = beside;
    }
    if (!plat::FileExists(file))
        raise("Cannot find Database:\r\n" + file);
    // Access files open only in a Jet workspace.
    if (engineType_ != dao::dbUseJet)
        raise(QStringLiteral(
            "TKADaoDatabase.F_Set_Active: ODBC direct workspaces\r\nare NOT supported for MS Access Databases!"));
    // The login goes in with the database password, not the user password; e.g. user "bob" and
    // database password "x;y" give ";UID=bob;PWD={x;y};" followed by the parameters.
    const QString connect = FormatConnect(QStringLiteral(";UID=%s;PWD=%s;%s"),
                                          {ConnectValue(userName_), ConnectValue(databasePassword_), databaseParameters_});
    coreDatabase_ = workspace().OpenDatabase(file, plat::Variant(exclusive_), readOnly_, connect);
}

void TKADaoDatabase::openISAM() {
    if (engineType_ != dao::dbUseJet)
        raise(QStringLiteral("TKADaoDatabase.F_Set_Active: ODBC direct workspaces NOT supported!"));
    // The user and password go in only when both are given; otherwise the text is just the type
    // and the parameters, e.g. "dBase 5.0;" with no parameters.
    const QString connect =
        !password_.isEmpty() && !userName_.isEmpty()
            ? FormatConnect(QStringLiteral("%s;UID=%s;PWD=%s;%s"),
                            {databaseType_, ConnectValue(userName_), ConnectValue(password_), databaseParameters_})
            : FormatConnect(QStringLiteral("%s;%s"), {databaseType_, databaseParameters_});
    coreDatabase_ = workspace().OpenDatabase(database_, plat::Variant(exclusive_), readOnly_, connect);
}

// A data source opens with the login kept in the saved-login store, unless the caller supplied
// one for this attempt; the login the opened connection reports is stored back. A Database
// text that is itself a connect text carries its own login and leaves the store alone.
void TKADaoDatabase::openODBC(bool loginSupplied) {
    // A Database text starting with "odbc;" in any letter case is taken as a full connect text;
    // anything else is a data source name.
    const bool dataSource = !database_.startsWith(QLatin1String("odbc;"), ci);
    QString password = password_;
    if (dataSource && !loginSupplied) {
        quietly([&] {
            const TIniFile_X store;
            // The stored user replaces userName_ itself and defaults to "Admin"; the stored
            // password is used only for this open and leaves password_ unchanged.
            userName_ = store.ReadString(database_, QStringLiteral("UN"), QStringLiteral("Admin"));
            password = store.ReadString(database_, QStringLiteral("UP"), QString());
        });
    }
    // E.g. type "ODBC", source "Sales", stored user "Admin" and no password give
    // "ODBC;UID=Admin;PWD=;DSN=Sales;".
    const QString connect =
        dataSource ? FormatConnect(QStringLiteral("%s;UID=%s;PWD=%s;DSN=%s;%s"),
                                   {databaseType_, ConnectValue(userName_), ConnectValue(password),
                                    ConnectValue(database_), databaseParameters_})
                   : FormatConnect(QStringLiteral("%s;%s"), {database_, databaseParameters_});
    const plat::Variant noDriverPrompt(static_cast<int32_t>(dao::dbDriverNoPrompt));
    // A Jet workspace opens a database; any other engine type opens a connection.
    coreDatabase_ = engineType_ == dao::dbUseJet
                        ? workspace().OpenDatabase(database_, noDriverPrompt, readOnly_, connect)
                        : workspace().OpenConnection(database_, noDriverPrompt, readOnly_, connect);
    if (!dataSource)
        return;
    // The login the connection reports is kept; a key it does not report keeps its stored value.
    quietly([this] {
        const QString reported = coreDatabase_->Connect();
        TIniFile_X store;
        // The connection's UID is stored under "UN" and its PWD under "UP".
        for (const auto& [key, item] : {std::pair{"UN", "UID"}, {"UP", "PWD"}}) {
            bool found = false;
            const QString value = ConnectTextValue(reported, QLatin1String(item), &found);
            if (found)
                store.WriteString(database_, QLatin1String(key), value);
        }
    });
}

void TKADaoDatabase::disconnect() {
    // The handler runs while the database is still open.
    if (OnBeforeDisconnect)
        OnBeforeDisconnect(*this);
    tableNames_.clear();
    queryDefNames_.clear();
    // Attached tables are closed before the database handle is.
    CloseDatasets();
    if (coreDatabase_)
        quietly([this] { coreDatabase_->Close(); });
    coreDatabase_.reset();
    // Kept transaction positions are dropped along with the connection.
    transactionPositions_.clear();
    connected_ = false;
    if (OnAfterDisconnect)
        OnAfterDisconnect(*this);
}

void TKADaoDatabase::RefreshDefinitions() {
    tableNames_.clear();
    queryDefNames_.clear();
    // Table definitions are read only in a Jet workspace; query definitions are read in both.
    const bool jet = engineType_ == dao::dbUseJet;
    if (coreDatabase_) {
        // Each collection is refreshed before it is read. Every step fails quietly, and a failing
        // read leaves its list with what it had gathered so far.
        if (jet)
            quietly([this] { coreDatabase_->DbTableDefs()->Refresh(); });
        quietly([this] { coreDatabase_->DbQueryDefs()->Refresh(); });
    }
    if (engine_)
        quietly([this] { engine_->EngineWorkspaces()->Refresh(); });
    if (workspace_)
        quietly([this] { workspace_->WorkspaceDatabases()->Refresh(); });
    if (!coreDatabase_)
        return;
    if (jet) {
        quietly([this] {
            const auto tables = coreDatabase_->DbTableDefs();
            for (int i = 0, count = tables->Count(); i < count; ++i) {
                const dao::TableDefPtr table = tables->Item(i);
                // System tables are listed only with ShowSystemObjects on, judged by their
                // attribute flag.
                if (showSystemObjects_ || (table->Attributes() & dao::dbSystemObject) == 0)
                    tableNames_.append(table->Name());
            }
        });
    }
    quietly([this] {
        const auto queries = coreDatabase_->DbQueryDefs();
        for (int i = 0; i < queries->Count(); ++i)
            queryDefNames_.append(queries->Item(i)->Name());
    });
}

void TKADaoDatabase::Idle() {
    // Locks are freed first, then the cache is refreshed; both calls raise when no engine exists.
    engine().Idle(dao::dbFreeLocks);
    engine().Idle(dao::dbRefreshCache);
}

// ---- attached tables --------------------------------------------------------------------------

void TKADaoDatabase::AttachDataSet(db::TKADaoTable* table) {
    // Null and an already attached table are ignored, so each table is listed once.
    if (table && !attachedDataSets_.contains(table))
        attachedDataSets_.append(table);
}

void TKADaoDatabase::DetachDataSet(db::TKADaoTable* table) { attachedDataSets_.removeAll(table); }

void TKADaoDatabase::CloseDatasets() {
    // Closing a table detaches it: walk a copy.
    const QList<db::TKADaoTable*> tables = attachedDataSets_;
    for (db::TKADaoTable* table : tables)
        quietly([table] {
            // SetClosedByDatabase is set before Close, and each table's failure is dropped so that
            // the rest still close.
            table->SetClosedByDatabase(true);
            table->Close();
        });
    // The list is emptied even when tables did not detach themselves.
    attachedDataSets_.clear();
}

void TKADaoDatabase::RefreshDatasets() {
    // Idle runs first, and a failing requery is dropped so the other tables are still re-read.
    Idle();
    const QList<db::TKADaoTable*> tables = attachedDataSets_;
    for (db::TKADaoTable* table : tables)
        quietly([table] { table->Requery(); });
}

// ---- choosers ---------------------------------------------------------------------------------

bool TKADaoDatabase::ChooseDatabase() {
    // The type must be set first, since it decides which chooser is shown.
    if (databaseType_.isEmpty())
        raise(QStringLiteral("Please select database type!"));
    refuseWhileConnected("TKADaoDatabase.F_Set_Database: Cannot set Database while Database is connected!");
    QString chosen;
    if (databaseType_.compare(QLatin1String("ODBC"), ci) == 0) {
        // The lists are read again so that newly added sources appear.
        fillOdbcLists();
        TOdbcSourceChooser chooser(systemDSNs_, userDSNs_, database_);
        // Cancel or an empty choice returns false and leaves Database unchanged.
        if (plat::Ui().ShowModal(chooser) != plat::mrOk || chooser.Chosen().isEmpty())
            return false;
        chosen = chooser.Chosen();
    } else {
        const QString title = "Choose " + databaseType_ + " Database:";
        const QString folder = database_.isEmpty() ? libraryFolder() : plat::ExtractFilePath(database_);
        QStringList filters;
        if (databaseType_.compare(QLatin1String("Access"), ci) == 0) {
            // .accdb files are offered only with the 12.0 engine.
            if (version_ == QLatin1String("12.0"))
                filters << QStringLiteral("Microsoft Access 12 (*.accdb)|*.accdb");
            filters << QStringLiteral("Microsoft Access (*.mdb)|*.mdb");
        } else if (GetOneTablePerFile(databaseType_) == QLatin1String("1")) {
            chosen = database_.isEmpty() ? folder : database_;
            if (!plat::Ui().ChooseFolder(title, chosen))
                return false;
        } else {
            const QString filter = GetISAMFilter(databaseType_);
            // The filter's first parenthesised part becomes the pattern: "Text Files (*.txt)"
            // gives "Text Files (*.txt)|*.txt". A filter without one adds no entry, leaving only
            // "All files".
            const auto pattern = QRegularExpression(QStringLiteral("\\(([^()]+)\\)")).match(filter);
            if (pattern.hasMatch())
                filters << filter + '|' + pattern.captured(1);
        }
        if (chosen.isEmpty()) {
            filters << QStringLiteral("All files (*.*)|*.*");
            plat::TFileDialogOptions options{.Title = title,
                                             .Filter = filters.join('|'),
                                             .InitialDir = folder,
                                             .DefaultExt = QStringLiteral("mdb"),
                                             .FileName = plat::ExtractFileName(database_)};
            if (!plat::Ui().OpenFile(options))
                return false;
            chosen = options.FileName;
        }
    }
    // SetDatabase raises while connected, just as the check above does.
    SetDatabase(chosen);
    return true;
}

dao::DaoErrorRecord TKADaoDatabase::LastDaoError() const {
    if (!engine_)
        return {};
    // Only the first error record is returned; with no engine or no errors the record is empty.
    const QList<dao::DaoErrorRecord> errors = engine_->Errors();
    return errors.isEmpty() ? dao::DaoErrorRecord{} : errors.first();
}

// ---- transactions -----------------------------------------------------------------------------

void TKADaoDatabase::BeginTrans() {
    if (!connected_)
        raise(QStringLiteral("TKADaoDatabase.BeginTrans: Cannot start transactions while Database is NOT connected!"));
    // The engine transaction starts before anything is recorded; without TrackTransactions no
    // positions are kept.
    workspace().BeginTrans();
    if (!trackTransactions_)
        return;
    plat::TStringList positions;
    for (db::TKADaoTable* table : attachedDataSets_)
        positions.Add(table->TableName() + '=' + QString::number(table->RecNo()));  // -1 when empty
    transactionPositions_.append(positions.CommaText());
}

void TKADaoDatabase::CommitTrans() {
    if (!connected_)
        raise(QStringLiteral("TKADaoDatabase.CommitTrans: Cannot commit transactions while Database is NOT connected!"));
    workspace().CommitTrans(dao::dbForceOSFlush);
    // The innermost level's positions are dropped; if the engine commit fails, it raises before
    // that.
    if (!transactionPositions_.isEmpty())
        transactionPositions_.removeLast();
}

void TKADaoDatabase::RollbackTrans() {
    if (!connected_)
        raise(QStringLiteral("TKADaoDatabase.RollbackTrans: Cannot rollback transactions while Database is NOT connected!"));
    workspace().Rollback();
    if (transactionPositions_.isEmpty())
        return;
    plat::TStringList positions;
    positions.SetCommaText(transactionPositions_.takeLast());
    // The kept rows are in the order the tables were attached; a table attached since then
    // has no kept row and is only re-read.
    const QList<db::TKADaoTable*> tables = attachedDataSets_;
    for (int i = 0; i < tables.size(); ++i) {
        db::TKADaoTable* table = tables[i];
        if (!table->Active())
            continue;
        // A kept row is used only when the table at the same place has the same name. E.g.
        // "Contacts=5" on a table left with 3 records sets row 3; rows 0 and -1 only re-read the
        // table.
        const bool kept = i < positions.Count() && positions.Names(i) == table->TableName();
        const int row = kept ? positions.ValueFromIndex(i).toInt() : -1;
        quietly([table, row] {
            table->Requery();
            if (row > 0 && !table->IsEmpty())
                table->SetRecNo(std::min(row, table->RecordCount()));
        });
    }
}

// ---- schema -----------------------------------------------------------------------------------

void TKADaoDatabase::createDatabaseFile(const QString& fileName, const QString& locale, const QString& version,
                                        bool encrypt) {
    // suspended_ is cleared so that workspace() can make a workspace.
    suspended_ = false;
    // The file formats each engine version can write.
    static const QHash<QString, QHash<QString, int>> formats = {
        {"3.5", {{"", dao::dbVersion30}}},  // "" stands for every requested version
        {"3.6", {{"30", dao::dbVersion30}, {"40", dao::dbVersion40}}},
        {"12.0", {{"30", dao::dbVersion30}, {"40", dao::dbVersion40}, {"120", dao::dbVersion120}}},
    };
    const QHash<QString, int> offered = formats.value(version_);
    // The requested format is looked up for the current engine, falling back to the "" entry. With
    // 3.5 any request gives the 30 format; with 3.6 a request for "120" finds neither, and nothing
    // is created.
    int options = offered.value(version, offered.value(QString()));
    if (options == 0)
        return;  // a format this engine cannot write: nothing is created
    if (encrypt)
        options |= dao::dbEncrypt;
    // The new file is closed at once; creating it connects nothing.
    workspace().CreateDatabase(fileName, locale, options)->Close();
}

void TKADaoDatabase::CreateAccessDatabaseEx(const QString& fileName, const QString& langId, const QString& codePage,
                                            const QString& country, const QString& password, const QString& version,
                                            bool encrypt) {
    // The three values become ";LANGID=...;CP=...;COUNTRY=...", each braced when needed, and go on
    // as the locale text.
    const QString locale = FormatConnect(QStringLiteral(";LANGID=%s;CP=%s;COUNTRY=%s"),
                                         {ConnectValue(langId), ConnectValue(codePage), ConnectValue(country)});
    CreateAccessDatabase(fileName, locale, password, version, encrypt);
}

void TKADaoDatabase::CreateAccessDatabase(const QString& fileName, const QString& locale, const QString& password,
                                          const QString& version, bool encrypt) {
    // A password is appended to the locale as ";PWD=", braced when needed; an empty one adds
    // nothing.
    createDatabaseFile(fileName, password.isEmpty() ? locale : locale + ";PWD=" + ConnectValue(password), version,
                       encrypt);
}

void TKADaoDatabase::CreateDatabase(const QString& fileName) {
    // The file format follows the engine, e.g. 3.6 writes the 40 format; an unknown version gives
    // no format, and nothing is created.
    static const QHash<QString, QString> formatOf = {{"3.5", "30"}, {"3.6", "40"}, {"12.0", "120"}};
    createDatabaseFile(fileName, dao::dbLangGeneral, formatOf.value(version_), false);
}

dao::TableDefPtr TKADaoDatabase::tableDef(const QString& name) const { return database().DbTableDefs()->Item(name); }

// Creates and appends the fields, then the primary index of the fields flagged for it and the
// single-field indexes.
void TKADaoDatabase::appendFields(const dao::TableDefPtr& table, const QStringList& names, const QList<int>& types,
                                  const QList<int>& sizes, const QList<int>& indexFlags) {
    // Databases whose type name contains "paradox" get a primary index named after the table; all
    // others get "PrimaryKey".
    const QString primaryName =
        databaseType_.toLower().contains(QLatin1String("paradox")) ? table->Name() : QStringLiteral("PrimaryKey");
    dao::IndexPtr primary;
    for (qsizetype i = 0; i < types.size(); ++i) {
        // An auto-increment field is created as a long integer and then given the auto-increment
        // attribute.
        const bool autoIncrement = types[i] == AutoIncrementType;
        // The loop follows the types list; a missing name reads as empty and a missing size as 0.
        const dao::FieldPtr field = table->CreateField(
            names.value(i), static_cast<int16_t>(autoIncrement ? dao::dbLong : types[i]), sizes.value(i));
        if (autoIncrement)
            field->SetAttributes(field->Attributes() | dao::dbAutoIncrField);
        table->TableFields()->Append(field);
        // Every field flagged as primary key joins one primary, unique index in list order, which
        // is appended after all the fields.
        if (indexFlags.value(i) > 0 && (indexFlags.value(i) & PrimaryKeyFlag)) {
            if (!primary) {
                primary = table->CreateIndex(primaryName);
                primary->SetPrimary(true);
                primary->SetUnique(true);
            }
            primary->IndexFields()->Append(primary->CreateField(names.value(i)));
        }
    }
    if (primary)
        table->TableIndexes()->Append(primary);
    // Each field flagged as unique or plain index gets its own index, named after the field.
    for (qsizetype i = 0; i < types.size(); ++i) {
        const int flags = indexFlags.value(i);
        if (!(flags & (UniqueIndexFlag | IndexFlag)))
            continue;
        const dao::IndexPtr index = table->CreateIndex(names.value(i));
        index->SetUnique(flags & UniqueIndexFlag);
        index->IndexFields()->Append(index->CreateField(names.value(i)));
        table->TableIndexes()->Append(index);
    }
}

void TKADaoDatabase::setRequired(const QString& tableName, const QStringList& names, const QList<int>& required) {
    const auto fields = tableDef(tableName)->TableFields();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (required.value(i) == 1)
            fields->Item(names[i])->SetRequired(true);
}

bool TKADaoDatabase::CreateTable(const QString& tableName, const QStringList& names, const QList<int>& types,
                                 const QList<int>& sizes, const QList<int>& indexFlags, const QList<int>& required) {
    if (!connected_)
        raise(QStringLiteral("TKADaoDatabase.CreateTable: Cannot create table while Database is NOT connected!"));
    if (tableName.isEmpty())
        raise(QStringLiteral("TKADaoDatabase.CreateTable: TableName parameter is empty!"));
    // The table def gets its fields and indexes before it is appended; Required is set only once
    // the table is in the database.
    const dao::TableDefPtr table = database().CreateTableDef(tableName);
    appendFields(table, names, types, sizes, indexFlags);
    database().DbTableDefs()->Append(table);
    RefreshDefinitions();
    setRequired(tableName, names, required);
    RefreshDefinitions();
    // Returns true whenever it returns; every failure raises.
    return true;
}

bool TKADaoDatabase::AddFieldsToTable(const QString& tableName, const QStringList& names, const QList<int>& types,
                                      const QList<int>& sizes, const QList<int>& indexFlags,
                                      const QList<int>& required) {
    if (!connected_)
        raise(QStringLiteral(
            "TKADaoDatabase.AddFieldsToTable: Cannot add fields to table while Database is NOT connected!"));
    if (tableName.isEmpty())
        raise(QStringLiteral("TKADaoDatabase.AddFieldsToTable: TableName parameter is empty!"));
    // A field that fails must not leave the table half changed (without its primary key, or
    // with some of the fields): the whole change runs in one transaction.
    dao::Workspace& ws = workspace();
    ws.BeginTrans();
    try {
        const dao::TableDefPtr table = tableDef(tableName);
        // When any new field is flagged as primary key, the existing primary index is dropped
        // first so that the new one takes its place.
        if (std::any_of(indexFlags.begin(), indexFlags.end(), [](int f) { return f > 0 && (f & PrimaryKeyFlag); }))
            DeletePrimaryIndex(table);
        appendFields(table, names, types, sizes, indexFlags);
        RefreshDefinitions();
        setRequired(tableName, names, required);
        ws.CommitTrans();
    } catch (const plat::Exception&) {
        quietly([&] { ws.Rollback(); });
        // The definitions are read again after the rollback so that the name lists match the
        // restored table.
        RefreshDefinitions();
        throw;
    }
    RefreshDefinitions();
    return true;
}

// Deletes the indexes that hold the field (with `firstFieldOnly`, those whose first field has
// exactly that name). Indexes that cannot be read are left as they are.
void TKADaoDatabase::deleteIndexesOf(const QString& tableName, const QString& fieldName, bool firstFieldOnly) {
    const dao::TableDefPtr table = tableDef(tableName);
    // Index names are gathered first and deleted afterwards, so the collection is not changed
    // while it is walked.
    QStringList doomed;
    quietly([&] {
        const auto indexes = table->TableIndexes();
        for (int i = 0; i < indexes->Count(); ++i) {
            const dao::IndexPtr index = indexes->Item(i);
            const auto fields = index->IndexFields();
            const int checked = firstFieldOnly ? qMin(1, fields->Count()) : fields->Count();
            for (int f = 0; f < checked; ++f) {
                const QString name = fields->Item(f)->Name();
                // The first-field test needs the exact name; the all-fields test ignores letter
                // case.
                if (firstFieldOnly ? name == fieldName : name.compare(fieldName, ci) == 0) {
                    doomed.append(index->Name());
                    break;
                }
            }
        }
    });
    for (const QString& index : doomed)
        table->TableIndexes()->Delete(index);
}

void TKADaoDatabase::DeleteField(const QString& tableName, const QString& fieldName) {
    RefreshDefinitions();
    // Indexes that hold the field are deleted before the field itself.
    deleteIndexesOf(tableName, fieldName, false);
    tableDef(tableName)->TableFields()->Delete(fieldName);
    RefreshDefinitions();
}

void TKADaoDatabase::DeleteIndexOfField(const QString& tableName, const QString& fieldName) {
    RefreshDefinitions();
    deleteIndexesOf(tableName, fieldName, true);
    RefreshDefinitions();
}

void TKADaoDatabase::DeleteIndex(const QString& tableName, const QString& indexName) {
    RefreshDefinitions();
    tableDef(tableName)->TableIndexes()->Delete(indexName);
    RefreshDefinitions();
}

bool TKADaoDatabase::HasPrimaryIndex(const dao::TableDefPtr& table) const {
    const auto indexes = table->TableIndexes();
    for (int i = 0; i < indexes->Count(); ++i)
        if (indexes->Item(i)->Primary())
            return true;
    return false;
}

void TKADaoDatabase::DeletePrimaryIndex(const dao::TableDefPtr& table) {
    const auto indexes = table->TableIndexes();
    for (int i = 0; i < indexes->Count(); ++i) {
        // Only the first primary index found is deleted.
        if (indexes->Item(i)->Primary()) {
            indexes->Delete(indexes->Item(i)->Name());
            return;
        }
    }
}

void TKADaoDatabase::CreateLinkedTable(const QString& database, const QString& newTableName,
                                       const QString& sourceTableName, const QString& connect, int attributes) {
    // this-> is needed because the database parameter hides the method of that name.
    const dao::TableDefPtr table = this->database().CreateTableDef(newTableName);
    // Each "%s" outside braces in the connect text becomes the database, braced when needed.
    table->SetConnect(linkConnect(connect, database));
    // Zero leaves the table def's attributes as they are.
    if (attributes != 0)
        table->SetAttributes(attributes);
    table->SetSourceTableName(sourceTableName);
    this->database().DbTableDefs()->Append(table);
}

void TKADaoDatabase::RefreshLink(const QString& database, const QString& tableName, const QString& connect) {
    const dao::TableDefPtr table = tableDef(tableName);
    // The new connect text is set before the link is refreshed.
    table->SetConnect(linkConnect(connect, database));
    table->RefreshLink();
}

bool TKADaoDatabase::CreateQueryDef(const QString& name, const QString& sql) {
    // Returns true whenever it returns; a failure raises.
    database().CreateQueryDef(name, sql);
    RefreshDefinitions();
    return true;
}

void TKADaoDatabase::SetQueryDefSQL(const QString& name, const QString& sql) {
    RefreshDefinitions();
    database().DbQueryDefs()->Item(name)->SetSQL(sql);
    RefreshDefinitions();
}

QString TKADaoDatabase::GetQueryDefSQL(const QString& name) {
    QString sql;
    // An empty text comes back when the query is missing or cannot be read.
    quietly([&] { sql = database().DbQueryDefs()->Item(name)->SQL(); });
    return sql;
}

void TKADaoDatabase::DeleteQueryDef(const QString& name) {
    RefreshDefinitions();
    database().DbQueryDefs()->Delete(name);
    RefreshDefinitions();
}

void TKADaoDatabase::DeleteTable(const QString& name) {
    RefreshDefinitions();
    database().DbTableDefs()->Delete(name);
    RefreshDefinitions();
}

void TKADaoDatabase::RenameTable(const QString& oldName, const QString& newName) {
    RefreshDefinitions();
    // The table is renamed by setting its definition's name.
    tableDef(oldName)->SetName(newName);
    RefreshDefinitions();
}
