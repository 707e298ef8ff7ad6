#include "platform/jet/engine/isam/FileUndo.h"

#include "platform/jet/engine/isam/TextFolder.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

namespace plat::jet {

TFileUndo::~TFileUndo() {
    for (const TCopies& copies : marks_.Abandon())
        restore(copies);
}

void TFileUndo::BeforeChange(const QStringList& files) {
    if (!marks_.NeedsMark())
        return;
    TCopies copies;
    try {
        for (const QString& file : files)
            copies.append({file, copyOf(file)});
    } catch (...) {
        for (const auto& [file, copy] : copies)
            QFile::remove(copy);
        throw;
    }
    marks_.Add(copies);
}

QString TFileUndo::copyOf(const QString& file) const {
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
    if (!copied) {
        copy.remove();
        RaiseCannotWrite(context_, file);
    }
    return copy.fileName();
}

TFileUndo::TCopies TFileUndo::restore(const TCopies& copies) {
    TCopies failed;
    for (const auto& [file, copy] : copies)
        if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()) != 0)
            failed.append({file, copy});
    return failed;
}

void TFileUndo::EndTrans(int level, bool commit) {
    const std::optional<TCopies> copies = marks_.End(level, commit);
    if (!copies)
        return;
    if (commit) {
        for (const auto& [file, copy] : *copies)
            QFile::remove(copy);
        return;
    }
    if (const TCopies failed = restore(*copies); !failed.isEmpty())
        context_.Raise(errCannotOpenFile,
                       QStringLiteral("The database engine could not put back the file '%1' as it was before the "
                                      "transaction. Its earlier contents are kept in '%2'.")
                           .arg(failed.first().first, failed.first().second));
}

}  // namespace plat::jet
