#include "platform/registry/Hive.h"

#include "platform/core/Home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace plat {
namespace {

// How long a change waits for another process to finish its own.
constexpr int kLockWaitMs = 10000;

// Type names in the file, in the order of RegData's alternatives.
const char* const kTypeNames[] = {"string", "integer", "binary"};

template <class Items>
auto FindNamed(Items& items, const QString& name) {
    return std::find_if(items.begin(), items.end(), [&](const auto& item) {
        return item.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

template <class Items>
bool EraseNamed(Items& items, const QString& name) {
    const auto it = FindNamed(items, name);
    if (it == items.end())
        return false;
    items.erase(it);
    return true;
}

template <class Key>
Key* FindPath(Key* key, const QStringList& path) {
    for (const QString& part : path) {
        const auto it = FindNamed(key->subkeys, part);
        if (it == key->subkeys.end())
            return nullptr;
        key = &*it;
    }
    return key;
}

QString HivePath(HKEY root) { return BrindleHome() + "/registry/" + HiveName(root) + ".json"; }

// --- file format: a JSON object per key, values and subkeys in arrays to keep their order ---

QJsonObject KeyToJson(const RegKey& key) {
    QJsonObject json;
    QJsonArray values;
    for (const RegValue& value : key.values) {
        const QJsonValue data = std::visit(
            [](const auto& d) -> QJsonValue {
                if constexpr (std::is_same_v<std::decay_t<decltype(d)>, QByteArray>)
                    return QString::fromLatin1(d.toHex());
                else
                    return d;
            },
            value.data);
        values.append(QJsonObject{
            {"name", value.name}, {"type", kTypeNames[value.data.index()]}, {"value", data}});
    }
    QJsonArray subkeys;
    for (const RegKey& subkey : key.subkeys) {
        QJsonObject child = KeyToJson(subkey);
        child.insert("name", subkey.name);
        subkeys.append(child);
    }
    if (!values.isEmpty())
        json.insert("values", values);
    if (!subkeys.isEmpty())
        json.insert("subkeys", subkeys);
    return json;
}

std::optional<RegData> DataFromJson(const QString& type, const QJsonValue& json) {
    if (type == kTypeNames[0] && json.isString())
        return json.toString();
    if (type == kTypeNames[1] && json.isDouble()) {
        const double d = json.toDouble();
        if (d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX)
            return static_cast<int32_t>(d);
    }
    if (type == kTypeNames[2] && json.isString()) {
        const QString hex = json.toString();
        const bool valid = hex.size() % 2 == 0 && std::all_of(hex.begin(), hex.end(), [](QChar c) {
                               return c.isDigit() || (c.toLower() >= 'a' && c.toLower() <= 'f');
                           });
        if (valid)
            return QByteArray::fromHex(hex.toLatin1());
    }
    return std::nullopt;
}

// False for anything this store would not have written.
bool KeyFromJson(const QJsonObject& json, RegKey& key) {
    const QJsonValue values = json.value("values");
    const QJsonValue subkeys = json.value("subkeys");
    if (!(values.isArray() || values.isUndefined()) || !(subkeys.isArray() || subkeys.isUndefined()))
        return false;
    for (const QJsonValue& item : values.toArray()) {
        const QJsonObject value = item.toObject();
        const QJsonValue name = value.value("name");
        std::optional<RegData> data = DataFromJson(value.value("type").toString(), value.value("value"));
        if (!name.isString() || !data)
            return false;
        key.values.push_back({name.toString(), std::move(*data)});
    }
    for (const QJsonValue& item : subkeys.toArray()) {
        const QJsonObject subkey = item.toObject();
        const QJsonValue name = subkey.value("name");
        if (!name.isString())
            return false;
        key.subkeys.push_back({name.toString(), {}, {}});
        if (!KeyFromJson(subkey, key.subkeys.back()))
            return false;
    }
    return true;
}

std::shared_ptr<const RegKey> Parse(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    auto hive = std::make_shared<RegKey>();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !KeyFromJson(document.object(), *hive))
        return nullptr;
    return hive;
}

// --- the last parsed state of each hive file, shared by every TRegistry of the process ---

// A file's identity as the file system tells it: a save replaces the file (a new inode) and
// changes its modification time, so an unchanged stamp means unchanged bytes.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

std::optional<FileStamp> StampOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

struct Parsed {
    QByteArray bytes;
    std::shared_ptr<const RegKey> hive;  // null when the bytes are damaged
    std::optional<FileStamp> stamp;      // of the file the bytes were read from
};

std::mutex cacheMutex;
QHash<QString, Parsed> cache;

struct HiveState {
    std::shared_ptr<const RegKey> hive;  // null when the file cannot be used
    QString problem;
};

// Reads the file again only when its stamp changed, and parses it only when its bytes changed.
HiveState Load(const QString& path) {
    const std::optional<FileStamp> stamp = StampOf(path);
    if (stamp) {
        const std::lock_guard guard(cacheMutex);
        const auto it = cache.constFind(path);
        if (it != cache.cend() && it->hive && it->stamp == stamp)
            return {it->hive, {}};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists())
            return {std::make_shared<const RegKey>(), {}};
        return {nullptr, "cannot be read: " + file.errorString()};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {nullptr, "cannot be read: " + file.errorString()};
    const std::lock_guard guard(cacheMutex);
    Parsed& parsed = cache[path];
    if (!parsed.hive || parsed.bytes != bytes)
        parsed = {bytes, Parse(bytes), {}};
    parsed.stamp = stamp;
    if (!parsed.hive)
        return {nullptr, "is damaged"};
    return {parsed.hive, {}};
}

}  // namespace

TRegDataType DataType(const RegData& data) {
    constexpr TRegDataType types[] = {TRegDataType::rdString, TRegDataType::rdInteger, TRegDataType::rdBinary};
    return types[data.index()];
}

const RegValue* RegKey::Value(const QString& valueName) const {
    const auto it = FindNamed(values, valueName);
    return it == values.end() ? nullptr : &*it;
}

const RegKey* RegKey::Find(const QStringList& path) const { return FindPath(this, path); }

RegKey* RegKey::Find(const QStringList& path) { return FindPath(this, path); }

bool RegKey::SetValue(const QString& valueName, RegData data) {
    const auto it = FindNamed(values, valueName);
    if (it == values.end()) {
        values.push_back({valueName, std::move(data)});
        return true;
    }
    if (it->data == data)
        return false;
    it->data = std::move(data);
    return true;
}

bool RegKey::RemoveValue(const QString& valueName) { return EraseNamed(values, valueName); }

bool RegKey::RemoveSubKey(const QString& keyName) { return EraseNamed(subkeys, keyName); }

bool RegKey::CreatePath(const QStringList& path) {
    bool created = false;
    RegKey* key = this;
    for (const QString& part : path) {
        auto it = FindNamed(key->subkeys, part);
        if (it == key->subkeys.end()) {
            key->subkeys.push_back({part, {}, {}});
            it = std::prev(key->subkeys.end());
            created = true;
        }
        key = &*it;
    }
    return created;
}

QString HiveName(HKEY root) {
    switch (root) {
    case HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    }
    throw ERegistryException(QString("Unknown registry root key 0x%1").arg(root, 8, 16, QChar('0')));
}

std::shared_ptr<const RegKey> ReadHive(HKEY root) {
    HiveState state = Load(HivePath(root));
    return state.hive ? state.hive : std::make_shared<const RegKey>();
}

void ModifyHive(HKEY root, const std::function<bool(RegKey&)>& change) {
    const QString path = HivePath(root);
    QDir().mkpath(QFileInfo(path).path());
    QLockFile lock(path + ".lock");
    if (!lock.tryLock(kLockWaitMs))
        throw ERegistryException(QString("Cannot lock registry file '%1'").arg(path));
    const HiveState state = Load(path);
    if (!state.hive)
        throw ERegistryException(
            QString("Registry file '%1' %2; it is left unchanged").arg(path, state.problem));
    RegKey hive = *state.hive;
    if (!change(hive))
        return;
    QJsonObject json = KeyToJson(hive);
    json.insert("hive", HiveName(root));
    const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Indented);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ERegistryException(QString("Cannot save registry file '%1': %2").arg(path, file.errorString()));
}

}  // namespace plat
