#include "platform/scheduler/RunLock.h"

#include "platform/core/Home.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plat::sched {

TRunLock::TRunLock(const QString& profilePath) {
    // One profile, however its path is spelled: names of the system's files ignore case.
    const QString key = QFileInfo(profilePath).absoluteFilePath().toCaseFolded();
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    file_ = BrindleHome() + QStringLiteral("/scheduler/runs/") + QString::fromLatin1(digest) + QStringLiteral(".lock");
}

TRunLock::~TRunLock() { Unlock(); }

bool TRunLock::TryLock() {
    if (fd_ >= 0)
        return true;
    QDir().mkpath(QFileInfo(file_).path());
    const int fd = ::open(QFile::encodeName(file_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void TRunLock::Unlock() {
    if (fd_ < 0)
        return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace plat::sched
