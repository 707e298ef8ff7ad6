#include "platform/files/Files.h"

#include "platform/core/Home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <filesystem>

namespace plat {
namespace {

QString join(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    return folder.endsWith(PathDelim) ? folder + name : folder + PathDelim + name;
}

// The entry of `folder` ("" for the current folder) named `name`: the exact name when it
// exists, else the first that matches ignoring case; "" when there is none.
// Of several such entries (a case-sensitive file system may hold "a.ini" and "A.INI"), the
// first by name. The folder's names are read as they come, without a file's status or a sorted
// list: a control looks for its missing files this way on every record.
QString matchEntry(const QString& folder, const QString& name) {
    if (QFileInfo::exists(join(folder, name)))
        return name;
    DIR* dir = opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!dir)
        return {};
    QString found;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const QString entryName = QFile::decodeName(entry->d_name);
        if (entryName.compare(name, Qt::CaseInsensitive) == 0 && (found.isEmpty() || entryName < found))
            found = entryName;
    }
    closedir(dir);
    return found;
}

// `path` with its leading components replaced by the existing entries they name ignoring
// case, as far as such entries exist; the rest is kept as written.
QString resolveNoCase(const QString& path) {
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const QStringList parts = QDir::cleanPath(path).split(PathDelim, Qt::SkipEmptyParts);
    const QString root = path.startsWith(PathDelim) ? QString(PathDelim) : QString();
    // The leading components that exist as written are kept: found from the end, since a
    // missing file's folder most often exists.
    qsizetype i = std::max<qsizetype>(parts.size() - 1, 0);
    while (i > 0 && !QFileInfo::exists(root + parts.first(i).join(PathDelim)))
        --i;
    QString current = root + parts.first(i).join(PathDelim);
    for (; i < parts.size(); ++i) {
        const QString match = matchEntry(current, parts[i]);
        if (match.isEmpty())
            break;
        current = join(current, match);
    }
    for (; i < parts.size(); ++i)
        current = join(current, parts[i]);
    return path.endsWith(PathDelim) ? IncludeTrailingPathDelimiter(current) : current;
}

// The position of the extension's dot in `fileName`, or -1.
qsizetype extensionDot(const QString& fileName) {
    const qsizetype i = std::max(fileName.lastIndexOf('.'), fileName.lastIndexOf(PathDelim));
    return i >= 0 && fileName[i] == '.' ? i : -1;
}

bool sameFile(const QString& a, const QString& b) {
    std::error_code ec;
    return std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), ec);
}

bool writeCopy(const QString& source, const QString& target) {
    QFile in(source);
    QSaveFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    qint64 n;
    while ((n = in.read(buffer, sizeof buffer)) > 0) {
        if (out.write(buffer, n) != n)
            break;
    }
    if (n != 0) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

}  // namespace

QString FindFileNoCase(const QString& path) {
    const QString resolved = resolveNoCase(path);
    return QFileInfo::exists(resolved) ? resolved : path;
}

QString NativePath(const QString& path) { return QString(path).replace('\\', PathDelim); }

QString IncludeTrailingPathDelimiter(const QString& path) {
    return path.endsWith(PathDelim) ? path : path + PathDelim;
}

QString ExcludeTrailingPathDelimiter(const QString& path) {
    return path.endsWith(PathDelim) ? path.chopped(1) : path;
}

QString ExtractFilePath(const QString& fileName) { return fileName.left(fileName.lastIndexOf(PathDelim) + 1); }

QString ExtractFileDir(const QString& fileName) {
    const qsizetype i = fileName.lastIndexOf(PathDelim);
    // A root separator, or the second of a doubled one, stays.
    if (i > 0 && fileName[i - 1] != PathDelim)
        return fileName.left(i);
    return fileName.left(i + 1);
}

QString ExtractFileName(const QString& fileName) { return fileName.mid(fileName.lastIndexOf(PathDelim) + 1); }

QString ExtractFileExt(const QString& fileName) {
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? QString() : fileName.mid(dot);
}

QString ChangeFileExt(const QString& fileName, const QString& extension) {
    const qsizetype dot = extensionDot(fileName);
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

QString ExpandFileName(const QString& fileName) {
    if (fileName.isEmpty())
        return {};
    const QString full = QDir::cleanPath(QDir::current().absoluteFilePath(fileName));
    return fileName.endsWith(PathDelim) ? IncludeTrailingPathDelimiter(full) : full;
}

bool ForceDirectories(const QString& path) { return !path.isEmpty() && QDir().mkpath(resolveNoCase(path)); }

bool FileExists(const QString& path) {
    const QFileInfo info(FindFileNoCase(path));
    return info.exists() && !info.isDir();
}

bool DirectoryExists(const QString& path) { return QFileInfo(FindFileNoCase(path)).isDir(); }

bool DeleteFile(const QString& path) {
    const QString found = FindFileNoCase(path);
    return FileExists(found) && QFile::remove(found);
}

bool CopyFile(const QString& source, const QString& target, bool failIfExists) {
    const QString from = FindFileNoCase(source);
    if (!FileExists(from))
        return false;
    const QString to = resolveNoCase(target);
    const QFileInfo existing(to);
    if (existing.exists()) {
        if (sameFile(from, to))
            return true;
        if (failIfExists || existing.isDir())
            return false;
    }
    return writeCopy(from, to);
}

bool RenameFile(const QString& oldName, const QString& newName) {
    const QString from = FindFileNoCase(oldName);
    if (!QFileInfo::exists(from))
        return false;
    // The new name is taken as written (a change of case renames), in the folder it names.
    const QString to = resolveNoCase(ExtractFilePath(newName)) + ExtractFileName(newName);
    const QString clash = FindFileNoCase(to);
    if (QFileInfo::exists(clash) && !sameFile(from, clash))
        return false;
    return from == to || QDir().rename(from, to);
}

QString GetTempFileName(const QString& folder, const QString& prefix, unsigned unique) {
    const QString dir = FindFileNoCase(folder);
    if (!DirectoryExists(dir))
        return {};
    QString head = prefix.left(3);
    for (QChar& c : head) {
        if (c == PathDelim || c == '\\' || c.unicode() < 0x20)
            c = '_';
    }
    const auto name = [&](unsigned number) {
        return IncludeTrailingPathDelimiter(dir) + head + QString::number(number, 16).toUpper() + ".TMP";
    };
    if (unique != 0)
        return name(unique & 0xFFFF);
    const unsigned start = QRandomGenerator::global()->bounded(0xFFFFu);
    for (unsigned i = 0; i < 0xFFFF; ++i) {
        const QString candidate = name((start + i) % 0xFFFF + 1);
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return candidate;
        const QFileInfo taken(candidate);
        if (!taken.exists() && !taken.isSymLink())
            return {};  // not a clash: the folder cannot take the file
    }
    return {};
}

}  // namespace plat
