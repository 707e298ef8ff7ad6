#include "platform/jet/engine/isam/FileUndo.h"

#include "platform/jet/engine/isam/TextFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QTemporaryFile>
#include <cstdio>

namespace plat::jet {
namespace {

// The copies of one file by level, and how many writers have changed it in the open transaction.
struct TSharedFile {
    TUndoMarks<QString> Copies;
    int Writers = 0;
};

// Every file changed inside a transaction, by absolute path, whichever writer changed it.
struct TRegistry {
    QMutex Lock;
    QHash<QString, TSharedFile> Files;
};

TRegistry& registry() {
    static TRegistry shared;
    return shared;
}

// One name for the file however its folder is spelled (relative, with "..", through a link).
QString keyOf(const QString& file) {
    const QFileInfo info(file);
    const QString folder = QDir(info.absolutePath()).canonicalPath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + '/' + info.fileName();
}

// A copy of the file beside it; empty when it could not be made.
QString copyOf(const QString& file) {
    const QFileInfo info(file);
    QTemporaryFile copy(info.absolutePath() + "/." + info.fileName() + ".XXXXXX.undo");
    copy.setAutoRemove(false);
    QFile original(file);
    bool copied = copy.open() && original.open(QIODevice::ReadOnly);
    while (copied && !original.atEnd()) {
        const QByteArray chunk = original.read(1 << 20);
        copied = !chunk.isEmpty() && copy.write(chunk) == chunk.size();
    }
    copied = copied && copy.flush() && copy.setPermissions(original.permissions());
    if (copied)
        return copy.fileName();
    copy.remove();
    return {};
}

bool putBack(const QString& file, const QString& copy) {
    return std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()) == 0;
}

// A writer is done with its files (the registry locked). A file no other writer has changed
// loses the copies still held: when the writer is dropped with levels open they are put back,
// innermost level first (one that would not go back stays), else deleted.
void leave(QStringList& files, bool restore) {
    TRegistry& shared = registry();
    for (const QString& file : std::as_const(files)) {
        const auto entry = shared.Files.find(file);
        if (entry == shared.Files.end() || --entry->Writers > 0)
            continue;
        for (const QString& copy : entry->Copies.Abandon()) {
            if (restore)
                putBack(file, copy);
            else
                QFile::remove(copy);
        }
        shared.Files.erase(entry);
    }
    files.clear();
}

}  // namespace

TFileUndo::~TFileUndo() {
    if (files_.isEmpty())
        return;
    const QMutexLocker locker(&registry().Lock);
    leave(files_, true);
}

void TFileUndo::BeforeChange(const QStringList& files) {
    if (level_ == 0)
        return;
    TRegistry& shared = registry();
    const QMutexLocker locker(&shared.Lock);
    QStringList keys;
    for (const QString& file : files) {
        keys << keyOf(file);
        if (!files_.contains(keys.last())) {
            files_ << keys.last();
            ++shared.Files[keys.last()].Writers;
        }
    }
    // Every copy is taken before any is kept: the files stay undoable together or not at all.
    QList<std::pair<QString, QString>> taken;  // file, copy
    for (const QString& key : std::as_const(keys)) {
        TUndoMarks<QString>& copies = shared.Files[key].Copies;
        copies.Begin(level_);
        if (!copies.NeedsMark())
            continue;
        const QString copy = copyOf(key);
        if (copy.isEmpty()) {
            for (const auto& [file, made] : taken)
                QFile::remove(made);
            RaiseCannotWrite(context_, key);
        }
        taken.append({key, copy});
    }
    for (const auto& [key, copy] : taken)
        shared.Files[key].Copies.Add(copy);
}

void TFileUndo::EndTrans(int level, bool commit) {
    level_ = level - 1;
    TRegistry& shared = registry();
    const QMutexLocker locker(&shared.Lock);
    std::pair<QString, QString> failed;  // the first file that would not go back, its copy
    for (const QString& file : std::as_const(files_)) {
        const std::optional<QString> copy = shared.Files[file].Copies.End(level, commit);
        if (!copy)
            continue;
        if (commit)
            QFile::remove(*copy);
        else if (!putBack(file, *copy) && failed.first.isEmpty())
            failed = {file, *copy};
    }
    if (level_ == 0)
        leave(files_, false);
    if (!failed.first.isEmpty())
        context_.Raise(errCannotOpenFile,
                       QStringLiteral("The database engine could not put back the file '%1' as it was before the "
                                      "transaction. Its earlier contents are kept in '%2'.")
                           .arg(failed.first, failed.second));
}

}  // namespace plat::jet
